/*
 * Builds the modal "Load" dialog for the station-file source: a pause in milliseconds and two map
 * options. It reads these from vars::frmImport when built and writes them back on Load. ParseDelay
 * is the one rule for the delay box, used both by the focus-out check and by Load.
 */
#include "shell/frmImport.h"

#include <QCheckBox>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

#include "core/DialogCommands.h"
#include "core/DialogVars.h"
#include "core/MessageBox.h"

std::optional<qint16> ParseDelay(const QString& text) {
  const QString t = text.trimmed();
  // "" gives 0, " 250 " gives 250, and "-1", "40000" or "1.5" give nothing.
  if (t.isEmpty()) return qint16(0);
  bool ok = false;
  const int v = t.toInt(&ok);
  if (!ok || v < 0 || v > 32767) return std::nullopt;
  return qint16(v);
}

frmImport::frmImport(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("frmImport"));
  setWindowTitle(QStringLiteral("Load"));
  setModal(true);
  Toolbar1 = AddCommandToolbar(this, {"Load", "Cancel"},
                               [this](const QString& key) { HandleCommand(key); });
  auto* layout = new QVBoxLayout(this);
  layout->setMenuBar(Toolbar1);
  layout->addWidget(new QLabel(QStringLiteral("Delay in milliseconds"), this));
  txtDelay = new QLineEdit(this);
  txtDelay->setObjectName(QStringLiteral("txtDelay"));
  // The dialog watches the box's focus-out events in eventFilter below.
  txtDelay->installEventFilter(this);
  layout->addWidget(txtDelay);
  chkAdd = new QCheckBox(QStringLiteral("Create map symbol for each report"), this);
  chkAdd->setObjectName(QStringLiteral("chkAdd"));
  chkShow = new QCheckBox(QStringLiteral("Show map symbol names"), this);
  chkShow->setObjectName(QStringLiteral("chkShow"));
  layout->addWidget(chkAdd);
  layout->addWidget(chkShow);
  AddKeyboardButtons(this, OK, Cancel, [this] { HandleCommand(QStringLiteral("Load")); },
                     [this] { HandleCommand(QStringLiteral("Cancel")); });
  Form_Load();
}

void frmImport::Form_Load() {
  frmImportVars& v = vars::frmImport;
  // A stored -1, which marks a cancelled dialog, shows as 0 in the box.
  if (v.iFLDelay < 0) v.iFLDelay = 0;
  txtDelay->setText(QString::number(v.iFLDelay));
  chkAdd->setChecked(v.bFLAdd);
  chkShow->setChecked(v.bFLShow);
}

bool frmImport::txtDelay_Validate() {
  if (ParseDelay(txtDelay->text())) return true;
  ShowMessage(this, QStringLiteral("Enter a non negative number for delay!"));
  txtDelay->clear();
  return false;
}

void frmImport::HandleCommand(const QString& word) {
  frmImportVars& v = vars::frmImport;
  if (word == QLatin1String("Load")) {
    // A delay the box would refuse is complained about first; nothing closes.
    if (!txtDelay_Validate()) return;
    // Validation has just passed, so ParseDelay holds a value here, and the fallback to the stored
    // delay is not reached.
    v.iFLDelay = ParseDelay(txtDelay->text()).value_or(v.iFLDelay);
    v.bFLAdd = chkAdd->isChecked();
    v.bFLShow = chkShow->isChecked();
    accept();
  } else if (word == QLatin1String("Cancel")) {
    // -1 tells the caller the dialog was cancelled. QDialog::reject is named explicitly because
    // this class overrides reject to come back here.
    v.iFLDelay = -1;
    QDialog::reject();
  }
}

void frmImport::reject() { HandleCommand(QStringLiteral("Cancel")); }

void frmImport::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
    HandleCommand(QStringLiteral("Load"));
  else
    QDialog::keyPressEvent(e);  // Escape rejects
}

bool frmImport::eventFilter(QObject* watched, QEvent* event) {
  if (watched == txtDelay && event->type() == QEvent::FocusOut && isVisible()) {
    // Only when the operator moves on inside the dialog.
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    // Focus lost because the window went inactive or a pop-up opened is ignored, so no complaint
    // appears while the operator is away from the dialog.
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
      txtDelay_Validate();
  }
  return QDialog::eventFilter(watched, event);
}
