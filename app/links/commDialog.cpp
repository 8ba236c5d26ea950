/*
 * Builds the TNC connection dialog, fills it from vars::commDialog, and on Connect validates the
 * input and writes the choices back before accepting. The accepted signal then stores the Comm
 * settings group. The connection-type box switches between the serial controls and the socket
 * controls, which share grid cells, and it also gates the GPS pass-through controls. Free
 * functions turn the stored GPS list positions into a sentence text and a number of seconds for
 * other code.
 */
#include "commDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

#include "core/DialogCommands.h"
#include "core/DialogVars.h"
#include "core/MessageBox.h"
#include "core/Settings.h"
#include "links/AprsIsLogin.h"
#include "links/PortDialog.h"
#include "links/SerialPorts.h"
#include "map/LinkState.h"

namespace {

const QStringList kBauds = {"1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"};

// Positions map to seconds as follows: 0 none, 1 one second, 2 to 10 the same number, 11 to 19
// twenty to one hundred in steps of ten, and 20 to 23 from 150 to 300 in steps of fifty, for 24
// entries; TncGpsUpdateRate must keep the same order.
QStringList UpdateRates() {
  QStringList rates = {QStringLiteral("No Update"), QStringLiteral("Every Second")};
  for (int s = 2; s <= 10; ++s) rates << QStringLiteral("Every %1 Seconds").arg(s);
  for (int s = 20; s <= 100; s += 10) rates << QStringLiteral("Every %1 Seconds").arg(s);
  for (int s = 150; s <= 300; s += 50) rates << QStringLiteral("Every %1 Seconds").arg(s);
  return rates;
}

// A stored position outside the list leaves the box with no selection instead of a wrong entry.
void SetPosition(QComboBox* box, int index) {
  box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1);
}

}  // namespace

const QStringList& TncGpsSentences() {
  static const QStringList sentences = {QStringLiteral("$GPGGA"), QStringLiteral("$GPRMC"),
                                        QStringLiteral("$GPGLL")};
  return sentences;
}

QString TncGpsSentence() {
  const commDialogVars& d = vars::commDialog;
  // sGpsSentence is written only when a serial Connect had GPS pass-through checked; otherwise the
  // stored position decides.
  if (!d.sGpsSentence.isEmpty()) return d.sGpsSentence;
  return TncGpsSentences().value(d.iSentenceIndex);
}

// Traces: 5 gives 5, 11 gives 20, 19 gives 100, 20 gives 150, and 23 or any larger position gives
// 300; zero or a negative position gives 0, matching "No Update".
qint16 TncGpsUpdateRate(int i) {
  if (i <= 0) return 0;
  if (i <= 10) return qint16(i);
  if (i <= 19) return qint16((i - 10) * 10 + 10);
  return qint16((std::min(i, 23) - 20) * 50 + 150);
}

commDialog::commDialog(const LinkState& links, QWidget* parent) : QDialog(parent), links_(links) {
  setObjectName(QStringLiteral("commDialog"));
  setWindowTitle(QStringLiteral("Connect TNC"));
  setModal(true);
  // This runs only on accept, after HandleCommand has written vars::commDialog.
  connect(this, &QDialog::accepted, this, [] { StoreConfirmedSettings(SettingsGroup::Comm); });

  Toolbar1 = AddCommandToolbar(this, {"Connect", "Cancel"},
                               [this](const QString& key) { HandleCommand(key); });

  auto label = [this](const char* name, const char* text) {
    auto* l = new QLabel(QLatin1String(text), this);
    l->setObjectName(QLatin1String(name));
    return l;
  };
  auto combo = [this](const char* name, bool editable, const QStringList& items) {
    auto* c = new QComboBox(this);
    c->setObjectName(QLatin1String(name));
    c->setEditable(editable);
    c->addItems(items);
    return c;
  };
  Label5 = label("Label5", "Connect");
  cboConnect = combo("cboConnect", false, {"Serial port", "AGW packet engine"});
  lblSerialPort = label("lblSerialPort", "Port");
  // The box is editable so that ports not in the list can be typed; NoInsert keeps typed text out
  // of the list, and the box starts with no port selected.
  cboSerialPort = combo("cboSerialPort", true, AvailableSerialPorts());
  cboSerialPort->setInsertPolicy(QComboBox::NoInsert);
  cboSerialPort->setCurrentIndex(-1);
  cboSerialPort->setEditText(QString());
  lblBaud = label("lblBaud", "Baud");
  cboSerialBaud = combo("cboSerialBaud", false, kBauds);
  lblAddress = label("lblAddress", "Address");
  txtSocketAddress = new QLineEdit(this);
  txtSocketAddress->setObjectName(QStringLiteral("txtSocketAddress"));
  lblSocketPort = label("lblSocketPort", "Port");
  txtSocketPort = new QLineEdit(this);
  txtSocketPort->setObjectName(QStringLiteral("txtSocketPort"));

  Frame1 = new QGroupBox(QStringLiteral("GPS pass through TNC"), this);
  Frame1->setObjectName(QStringLiteral("Frame1"));
  chkTncGps = new QCheckBox(QStringLiteral("GPS connected"), Frame1);
  chkTncGps->setObjectName(QStringLiteral("chkTncGps"));
  cboSentence = combo("cboSentence", false, TncGpsSentences());
  // Moves the combo from the dialog into the group box, where the GPS layout places it.
  cboSentence->setParent(Frame1);
  cboUpdateRate = combo("cboUpdateRate", false, UpdateRates());
  cboUpdateRate->setParent(Frame1);
  auto* gps = new QVBoxLayout(Frame1);
  gps->addWidget(chkTncGps);
  gps->addWidget(cboSentence);
  gps->addWidget(cboUpdateRate);

  chkAuto = new QCheckBox(QStringLiteral("Connect upon startup"), this);
  chkAuto->setObjectName(QStringLiteral("chkAuto"));
  chkAdd = new QCheckBox(QStringLiteral("Create map symbol for each report"), this);
  chkAdd->setObjectName(QStringLiteral("chkAdd"));

  AddKeyboardButtons(this, OK, Cancel, [this] { HandleCommand(QStringLiteral("Connect")); },
                     [this] { HandleCommand(QStringLiteral("Cancel")); });

  auto* grid = new QGridLayout;
  grid->addWidget(Label5, 0, 0);
  grid->addWidget(cboConnect, 0, 1);
  grid->addWidget(lblSerialPort, 1, 0);
  grid->addWidget(cboSerialPort, 1, 1);
  grid->addWidget(lblBaud, 2, 0);
  grid->addWidget(cboSerialBaud, 2, 1);
  // The socket rows share cells with the serial rows; ShowControls keeps only one set visible.
  grid->addWidget(lblAddress, 1, 0);
  grid->addWidget(txtSocketAddress, 1, 1);
  grid->addWidget(lblSocketPort, 2, 0);
  grid->addWidget(txtSocketPort, 2, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setMenuBar(Toolbar1);
  layout->addLayout(grid);
  layout->addWidget(Frame1);
  layout->addWidget(chkAuto);
  layout->addWidget(chkAdd);

  // Setting the same index emits no change, so Form_Load also calls cboConnect_Click directly.
  connect(cboConnect, &QComboBox::currentIndexChanged, this, [this] { cboConnect_Click(); });
  connect(chkTncGps, &QCheckBox::toggled, this, [this] { chkTncGps_Click(); });
  connect(chkAuto, &QCheckBox::toggled, this, [this] { chkAuto_Click(); });
  Form_Load();
}

void commDialog::Form_Load() {
  const commDialogVars& d = vars::commDialog;
  cboConnect->setCurrentIndex(d.bConnectSocket ? 1 : 0);
  txtSocketAddress->setText(d.sSocketAddress.isEmpty() ? QStringLiteral("127.0.0.1")
                                                       : d.sSocketAddress);
  txtSocketPort->setText(d.iSocketPort == 0 ? QStringLiteral("8000")
                                            : QString::number(d.iSocketPort));
  if (!d.sSerialPort.isEmpty()) cboSerialPort->setEditText(d.sSerialPort);
  // The stored list position is shared with the GPS dialog (which saves
  // last); the TNC's own last rate picks the entry when it is in the list.
  const int lastBaud = cboSerialBaud->findText(QString::number(d.lLastBaudRate));
  // For example, a stored rate of 4800 selects position 2; a rate of 0 or one not in the list
  // falls back to iBaudListIndex.
  SetPosition(cboSerialBaud, lastBaud >= 0 ? lastBaud : d.iBaudListIndex);
  SetPosition(cboSentence, d.iSentenceIndex);
  SetPosition(cboUpdateRate, d.iUpdateRateIndex);
  // The controls are shown before the GPS check box is set, because chkTncGps_Click reads whether
  // that box is enabled.
  ShowControls();
  SetChecked(chkTncGps, d.bTncGps);
  // Called explicitly so that chkAuto reflects the stored auto-connect target even when the index
  // did not change.
  cboConnect_Click();
  chkTncGps_Click();
  SetChecked(chkAdd, d.bAddRFSymbol);
  // Only a confirmed Connect sets a non-zero rate, so any other way out reads as a cancel.
  vars::commDialog.lSerialBaud = 0;
}

void commDialog::ShowControls() {
  const bool serial = cboConnect->currentIndex() == 0;
  for (QWidget* w : {static_cast<QWidget*>(lblSerialPort), static_cast<QWidget*>(lblBaud),
                     static_cast<QWidget*>(cboSerialPort), static_cast<QWidget*>(cboSerialBaud)})
    w->setVisible(serial);
  for (QWidget* w :
       {static_cast<QWidget*>(lblAddress), static_cast<QWidget*>(lblSocketPort),
        static_cast<QWidget*>(txtSocketAddress), static_cast<QWidget*>(txtSocketPort)})
    w->setVisible(!serial);
  // GPS pass-through exists only for the serial TNC.
  chkTncGps->setEnabled(serial);
}

void commDialog::SetChecked(QCheckBox* box, bool on) { box->setChecked(on); }

void commDialog::cboConnect_Click() {
  ShowControls();
  chkTncGps_Click();
  const commDialogVars& d = vars::commDialog;
  const int pos = cboConnect->currentIndex();
  // For example, auto-connect stored for the serial port shows checked on "Serial port" and
  // unchecked on "AGW packet engine".
  const bool matches = d.bAutoConnect && ((pos == 1 && !d.bAutoSerialPort) ||
                                          (pos == 0 && d.bAutoSerialPort));
  SetChecked(chkAuto, matches);
}

void commDialog::chkTncGps_Click() {
  // Checking isEnabled keeps the GPS combos disabled in socket mode even while the box stays
  // checked.
  const bool on = chkTncGps->isEnabled() && chkTncGps->isChecked();
  cboSentence->setEnabled(on);
  cboUpdateRate->setEnabled(on);
}

void commDialog::chkAuto_Click() {
  commDialogVars& d = vars::commDialog;
  // Written to vars::commDialog as soon as the box changes, not at Connect.
  d.bAutoConnect = chkAuto->isChecked();
  if (d.bAutoConnect) d.bAutoSerialPort = cboConnect->currentIndex() == 0;
}

void commDialog::HandleCommand(const QString& key) {
  commDialogVars& d = vars::commDialog;
  if (key == QLatin1String("Connect") && cboConnect->currentIndex() == 1) {
    const QString address = txtSocketAddress->text(), portText = txtSocketPort->text();
    if (address.isEmpty() || portText.isEmpty()) {
      ShowMessage(this, QStringLiteral("You must enter a computer address and socket port number!"));
      return;
    }
    // An empty optional means the text is not a usable port number; the field is then selected for
    // retyping.
    const std::optional<int> port = PortNumber(portText);
    if (!port) {
      ShowMessage(this, QStringLiteral("The socket port must be a number from 1 to 65535!"));
      txtSocketPort->setFocus();
      txtSocketPort->selectAll();
      return;
    }
    // A socket connect also stores a non-zero rate, because a non-zero lSerialBaud is what marks a
    // confirmed dialog.
    d.lSerialBaud = 9600;
    d.bConnectSocket = true;
    d.sSocketAddress = address;
    d.iSocketPort = *port;
    d.bAutoConnect = chkAuto->isChecked();
    if (d.bAutoConnect) d.bAutoSerialPort = false;
    d.bAddRFSymbol = chkAdd->isChecked();
    accept();
  } else if (key == QLatin1String("Connect")) {
    const QString port = cboSerialPort->currentText();
    // Canonical names are compared so that two spellings of one port match; this is checked only
    // while the GPS link is connected.
    if (links_.bGpsConnected() && !port.isEmpty() &&
        CanonicalSerialPort(port) == CanonicalSerialPort(vars::frmGps.sGPSPort)) {
      ShowMessage(this, QStringLiteral("You are already connected to GPS on ") + port +
                        QStringLiteral("!"));
      return;
    }
    if (port.isEmpty() || cboSerialBaud->currentText().isEmpty()) {
      ShowMessage(this, QStringLiteral("You must select a serial port and baud rate!"));
      return;
    }
    d.bConnectSocket = false;
    d.sSerialPort = port;
    d.lSerialBaud = cboSerialBaud->currentText().toInt();
    d.lLastBaudRate = d.lSerialBaud;
    d.bTncGps = chkTncGps->isChecked();
    d.bAutoConnect = chkAuto->isChecked();
    if (d.bAutoConnect) d.bAutoSerialPort = true;
    // The GPS choices are stored only when pass-through is checked; otherwise the previous ones
    // stay.
    if (d.bTncGps) {
      d.iSentenceIndex = qint16(cboSentence->currentIndex());
      d.iUpdateRateIndex = qint16(cboUpdateRate->currentIndex());
      d.sGpsSentence = cboSentence->currentText();
    }
    d.bAddRFSymbol = chkAdd->isChecked();
    // This position is shared with the GPS dialog; Form_Load prefers lLastBaudRate when that rate
    // is in the list.
    d.iBaudListIndex = qint16(cboSerialBaud->currentIndex());
    accept();
  } else if (key == QLatin1String("Cancel")) {
    d.lSerialBaud = 0;
    reject();
  }
}

void commDialog::keyPressEvent(QKeyEvent* e) {
  const QString command = LinkDialogKeyCommand(e);
  // Keys that map to no command keep the default QDialog handling.
  if (command.isEmpty())
    QDialog::keyPressEvent(e);
  else
    HandleCommand(command);
}
