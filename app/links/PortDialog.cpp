/*
 * Base dialog for serial-port links: a Connect and Cancel toolbar, an editable port list, a baud
 * list, and a layout that subclasses extend through Body(). Toolbar clicks, the keyboard buttons
 * and the Return and Escape keys all end in HandleCommand, which each subclass overrides, so every
 * way of closing runs the subclass's own code.
 */
#include "links/PortDialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

#include "core/DialogCommands.h"
#include "core/MessageBox.h"
#include "links/SerialPorts.h"

const QStringList& GpsBaudList() {
  // Dialogs store the selected position in this list as well as its number, so reordering or
  // inserting entries shifts the stored positions.
  static const QStringList list = {"1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"};
  return list;
}

const QStringList& WxBaudList() {
  static const QStringList list = {"1200", "2400", "4800", "9600", "19200"};
  return list;
}

PortDialog::PortDialog(const QString& caption, const QStringList& bauds, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(caption);
  setModal(true);
  Toolbar1 = AddCommandToolbar(this, {"Connect", "Cancel"},
                               [this](const QString& key) { HandleCommand(key); });
  cboPort = new QComboBox(this);
  cboPort->setObjectName(QStringLiteral("cboPort"));
  cboPort->setEditable(true);
  // A typed port name is used as it stands and not added to the list.
  cboPort->setInsertPolicy(QComboBox::NoInsert);
  cboPort->addItems(AvailableSerialPorts());
  // Starts with no selection and empty text, so only the subclass's load step fills in a port.
  cboPort->setCurrentIndex(-1);
  cboPort->setEditText(QString());
  cboBaud = new QComboBox(this);
  cboBaud->setObjectName(QStringLiteral("cboBaud"));
  cboBaud->addItems(bauds);
  AddKeyboardButtons(this, OK, Cancel, [this] { HandleCommand(QStringLiteral("Connect")); },
                     [this] { HandleCommand(QStringLiteral("Cancel")); });
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Port"), cboPort);
  form->addRow(QStringLiteral("Baud"), cboBaud);
  body_ = new QVBoxLayout(this);
  body_->setMenuBar(Toolbar1);
  body_->addLayout(form);
}

QString LinkDialogKeyCommand(const QKeyEvent* e) {
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) return QStringLiteral("Connect");
  if (e->key() == Qt::Key_Escape) return QStringLiteral("Cancel");
  return QString();
}

void PortDialog::keyPressEvent(QKeyEvent* e) {
  const QString command = LinkDialogKeyCommand(e);
  // Return, Enter and Escape never reach QDialog's default handling, so Escape runs the subclass's
  // Cancel instead of a plain reject.
  if (command.isEmpty())
    QDialog::keyPressEvent(e);
  else
    HandleCommand(command);
}

void PortDialog::Message(const QString& text) { ShowMessage(this, text); }

void PortDialog::SetPosition(QComboBox* box, int index) {
  // A stored position outside the list, such as one from a longer list, clears the selection
  // instead of picking a wrong baud.
  box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1);
}
