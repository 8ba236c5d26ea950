/*
 * Builds the APRS server connection dialog, with editable history combos for server, port and
 * filter and a backup-server group enabled by the Reconnect box. Form_Load fills the combos from
 * ServerHistory, PortHistory and FilterHistory and puts the values from vars::frmTcp into their
 * edit fields. The port fields and the attempt count are checked through eventFilter when focus
 * leaves them and checked again on Connect. Connect writes the results to vars::frmTcp, adds the
 * typed texts to the histories, clears bCancel and accepts, and the accepted signal stores the
 * Server settings group. Every other way out leaves bCancel true.
 */
#include "links/frmTcp.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>

#include "core/DialogCommands.h"
#include "core/DialogVars.h"
#include "core/MessageBox.h"
#include "core/RuntimeError.h"
#include "core/Settings.h"
#include "core/SettingsConvert.h"
#include "links/AprsIsLogin.h"

namespace {

// Created without a parent; adding it to a layout installed on the dialog gives it one.
QComboBox* TextCombo(const char* name) {
  auto* c = new QComboBox;
  c->setObjectName(QLatin1String(name));
  c->setEditable(true);
  c->setInsertPolicy(QComboBox::NoInsert);
  return c;
}

QCheckBox* Check(const char* name, const QString& caption) {
  auto* c = new QCheckBox(caption);
  c->setObjectName(QLatin1String(name));
  return c;
}

void AddRow(QGridLayout* grid, int row, const QString& label, QWidget* box) {
  grid->addWidget(new QLabel(label), row, 0);
  grid->addWidget(box, row, 1);
}

// Lists each history key, then clears the edit text so that no entry is shown until Form_Load sets
// a stored value.
void Fill(QComboBox* box, const StringTable& history) {
  for (const QString& key : history.Keys()) box->addItem(key);
  box->setEditText(QString());
}

// The text serves as both key and value, and Fill lists the keys.
void Remember(StringTable& history, const QString& text) { history.Set(text, text); }

// A range filter around the own position ("e.g. filter r/43.65/-79.38/100"),
// or "" when the position is not known.
QString ExampleFilter() {
  bool latOk = false, lonOk = false;
  const double lat = AppSettings.Item(QStringLiteral("Lat")).trimmed().toDouble(&latOk);
  const double lon = AppSettings.Item(QStringLiteral("Lon")).trimmed().toDouble(&lonOk);
  // A missing, non-numeric or out-of-range coordinate gives an empty example, and the filter boxes
  // then show no placeholder.
  if (!latOk || !lonOk || std::abs(lat) > 90 || std::abs(lon) > 180) return {};
  // For example, Lat "43.6532" and Lon "-79.3832" give "e.g. filter r/43.65/-79.38/100".
  return QStringLiteral("e.g. filter r/%1/%2/100").arg(lat, 0, 'f', 2).arg(lon, 0, 'f', 2);
}

// A whole number of 16 bits, or nullopt.
std::optional<qint16> Integer(const QString& text) {
  try {
    // ToInteger signals bad text by throwing RuntimeError, which is turned into nullopt here.
    return ToInteger(text);
  } catch (const RuntimeError&) {
    return std::nullopt;
  }
}

}  // namespace

frmTcp::frmTcp(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("frmTcp"));
  setWindowTitle(QStringLiteral("Connect APRS Server"));
  // This runs only on accept, after HandleCommand has written vars::frmTcp and cleared bCancel.
  connect(this, &QDialog::accepted, this, [] { StoreConfirmedSettings(SettingsGroup::Server); });

  Toolbar1 = AddCommandToolbar(this, {"Connect", "Cancel"},
                               [this](const QString& key) { HandleCommand(key); });

  cboServer = TextCombo("cboServer");
  cboPort = TextCombo("cboPort");
  cboFilter = TextCombo("cboFilter");
  chkServerBeacon = Check("chkServerBeacon", QStringLiteral("Send position when connected"));
  chkAdd = Check("chkAdd", QStringLiteral("Create map symbol for each report"));
  chkAuto = Check("chkAuto", QStringLiteral("Connect upon startup"));
  chkReconnect = Check("chkReconnect", QStringLiteral("Reconnect"));
  txtNumber = new QLineEdit;
  txtNumber->setObjectName(QStringLiteral("txtNumber"));
  txtNumber->setMaximumWidth(60);
  Frame1 = new QGroupBox(QStringLiteral("Backup Server"));
  Frame1->setObjectName(QStringLiteral("Frame1"));
  cboBackupServer = TextCombo("cboBackupServer");
  cboBackupPort = TextCombo("cboBackupPort");
  cboBackupFilter = TextCombo("cboBackupFilter");
  // The filter goes to the server as typed: a whole command. The example is
  // only shown, never sent.
  const QString example = ExampleFilter();
  // The placeholder shows only while the edit text is empty.
  for (QComboBox* box : {cboFilter, cboBackupFilter}) box->lineEdit()->setPlaceholderText(example);
  lblFilterNote = new QLabel(QStringLiteral("Port 14580 sends only what the filter asks for; "
                                            "with an empty filter next to nothing arrives."));
  lblFilterNote->setObjectName(QStringLiteral("lblFilterNote"));
  lblFilterNote->setWordWrap(true);
  chkBackupBeacon = Check("chkBackupBeacon", QStringLiteral("Send position when connected"));
  OK = new QPushButton(QStringLiteral("Connect"));
  OK->setObjectName(QStringLiteral("OK"));
  // As the default button, OK answers Enter.
  OK->setDefault(true);
  Cancel = new QPushButton(QStringLiteral("Cancel"));
  Cancel->setObjectName(QStringLiteral("Cancel"));
  connect(OK, &QPushButton::clicked, this, [this] { HandleCommand(QStringLiteral("Connect")); });
  connect(Cancel, &QPushButton::clicked, this, [this] { HandleCommand(QStringLiteral("Cancel")); });
  connect(chkReconnect, &QCheckBox::clicked, this, [this] { chkReconnect_Click(); });

  auto* primary = new QGridLayout;
  AddRow(primary, 0, QStringLiteral("Server"), cboServer);
  AddRow(primary, 1, QStringLiteral("Port"), cboPort);
  AddRow(primary, 2, QStringLiteral("Filter"), cboFilter);
  primary->addWidget(lblFilterNote, 3, 1);
  auto* attempts = new QHBoxLayout;
  attempts->addWidget(chkReconnect);
  attempts->addWidget(txtNumber);
  attempts->addWidget(new QLabel(QStringLiteral("times before attempting backup server")));
  attempts->addStretch();
  auto* backup = new QGridLayout(Frame1);
  AddRow(backup, 0, QStringLiteral("Server"), cboBackupServer);
  AddRow(backup, 1, QStringLiteral("Port"), cboBackupPort);
  AddRow(backup, 2, QStringLiteral("Filter"), cboBackupFilter);
  backup->addWidget(chkBackupBeacon, 3, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OK);
  buttons->addWidget(Cancel);

  auto* layout = new QVBoxLayout(this);
  layout->setMenuBar(Toolbar1);
  layout->addLayout(primary);
  layout->addWidget(chkServerBeacon);
  layout->addWidget(chkAdd);
  layout->addWidget(chkAuto);
  layout->addLayout(attempts);
  layout->addWidget(Frame1);
  layout->addLayout(buttons);

  // These fields are watched for focus-out so that eventFilter can check them as the user leaves
  // each one.
  for (QWidget* box : {static_cast<QWidget*>(cboPort->lineEdit()), static_cast<QWidget*>(cboBackupPort->lineEdit()),
                       static_cast<QWidget*>(txtNumber)})
    box->installEventFilter(this);

  Form_Load();
}

void frmTcp::Form_Load() {
  const frmTcpVars& v = vars::frmTcp;
  Fill(cboServer, ServerHistory);
  Fill(cboBackupServer, ServerHistory);
  Fill(cboPort, PortHistory);
  Fill(cboBackupPort, PortHistory);
  Fill(cboFilter, FilterHistory);
  Fill(cboBackupFilter, FilterHistory);
  if (!v.sServerAddress.isEmpty()) cboServer->setEditText(v.sServerAddress);
  // A negative port means none is stored; Connect writes -1 for an empty backup port.
  if (v.iServerPort >= 0) cboPort->setEditText(QString::number(v.iServerPort));
  if (!v.sServerFilter.isEmpty()) cboFilter->setEditText(v.sServerFilter);
  chkServerBeacon->setChecked(v.bServerBeacon);
  chkAdd->setChecked(v.bAddTCPSymbol);
  chkReconnect->setChecked(v.bReconnectServer);
  // Backup fields are filled only when reconnect is stored; otherwise chkReconnect_Click fills
  // them when the box is checked.
  if (v.bReconnectServer) FillBackupBoxes();
  EnableBackupBoxes(v.bReconnectServer);
  chkAuto->setChecked(v.bAutoTCP);
  // Only a successful Connect clears this, so closing the window also counts as a cancel.
  vars::frmTcp.bCancel = true;
}

void frmTcp::FillBackupBoxes() {
  const frmTcpVars& v = vars::frmTcp;
  if (v.iReconnectAttempt >= 0) txtNumber->setText(QString::number(v.iReconnectAttempt));
  cboBackupServer->setEditText(v.sBackupServer.trimmed());
  if (v.iBackupPort >= 0) cboBackupPort->setEditText(QString::number(v.iBackupPort));
  cboBackupFilter->setEditText(v.sBackupFilter.trimmed());
  chkBackupBeacon->setChecked(v.bBackupBeacon);
}

void frmTcp::EnableBackupBoxes(bool on) {
  for (QWidget* w : {static_cast<QWidget*>(txtNumber), static_cast<QWidget*>(cboBackupServer),
                     static_cast<QWidget*>(cboBackupPort), static_cast<QWidget*>(cboBackupFilter),
                     static_cast<QWidget*>(chkBackupBeacon)})
    w->setEnabled(on);
}

void frmTcp::chkReconnect_Click() {
  const bool on = chkReconnect->isChecked();
  EnableBackupBoxes(on);
  if (on) FillBackupBoxes();
}

// Always returns false, so the validators can return its result directly; it empties the offending
// field for retyping.
bool frmTcp::Reject(QWidget* box, const QString& message) {
  ShowMessage(this, message);
  if (auto* c = qobject_cast<QComboBox*>(box)) c->setEditText(QString());
  if (auto* e = qobject_cast<QLineEdit*>(box)) e->clear();
  return false;
}

bool frmTcp::cboPort_Validate() {
  switch (CheckPortText(cboPort->currentText())) {
    case PortTextFault::None: return true;
    case PortTextFault::NotPositive:
      return Reject(cboPort, QStringLiteral("Please enter a positive interger port number!"));
    case PortTextFault::NotAPort:
      return Reject(cboPort, QStringLiteral("Please enter an interger port number!"));
  }
  // This return covers a value outside the three listed outcomes.
  return true;
}

bool frmTcp::cboBackupPort_Validate() {
  switch (CheckPortText(cboBackupPort->currentText())) {
    case PortTextFault::None: return true;
    case PortTextFault::NotPositive:
      return Reject(cboBackupPort, QStringLiteral("Please enter a positive interger backup port number!"));
    case PortTextFault::NotAPort:
      return Reject(cboBackupPort, QStringLiteral("Please enter a positive backup port number!"));
  }
  return true;
}

bool frmTcp::txtNumber_Validate() {
  const QString text = txtNumber->text();
  // An empty count is allowed; Connect stores it as 0.
  if (text.trimmed().isEmpty()) return true;
  const std::optional<qint16> n = Integer(text);
  // For example, "3" passes, while "-1" or "abc" is rejected and the field is emptied.
  if (n && *n >= 0) return true;
  return Reject(txtNumber, QStringLiteral("Please enter a positive interger for number of attempts!"));
}

bool frmTcp::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut) {
    const Qt::FocusReason why = static_cast<QFocusEvent*>(event)->reason();
    // Only when the focus moves on within the dialog, not to a pop-up or a
    // message box.
    if (why != Qt::PopupFocusReason && why != Qt::ActiveWindowFocusReason && isVisible()) {
      if (watched == cboPort->lineEdit()) cboPort_Validate();
      else if (watched == cboBackupPort->lineEdit()) cboBackupPort_Validate();
      else if (watched == txtNumber) txtNumber_Validate();
    }
  }
  // The event is always passed on, so focus still moves even when a field was rejected.
  return QDialog::eventFilter(watched, event);
}

void frmTcp::HandleCommand(const QString& word) {
  frmTcpVars& v = vars::frmTcp;
  if (word == QLatin1String("Cancel")) {
    v.bCancel = true;
    reject();
    return;
  }
  // Other command words are ignored.
  if (word != QLatin1String("Connect")) return;

  if (cboServer->currentText().isEmpty() || cboPort->currentText().isEmpty()) {
    ShowMessage(this, QStringLiteral("You must enter a server address and port number!"));
    return;
  }
  // A port that is not one keeps the dialog open.
  if (!cboPort_Validate()) return;
  const bool reconnect = chkReconnect->isChecked();
  // The backup port is checked only when Reconnect is on; otherwise the backup fields are neither
  // read nor stored.
  if (reconnect && !cboBackupPort_Validate()) return;

  v.sServerAddress = cboServer->currentText();
  // The dereference relies on cboPort_Validate having accepted this same text just above.
  v.iServerPort = *PortNumber(cboPort->currentText());
  v.sServerFilter = cboFilter->currentText();
  v.bServerBeacon = chkServerBeacon->isChecked();
  if (reconnect) {
    v.sBackupServer = cboBackupServer->currentText().trimmed();
    const QString backupPort = cboBackupPort->currentText().trimmed();
    // An empty backup port is stored as -1, which FillBackupBoxes treats as none.
    v.iBackupPort = backupPort.isEmpty() ? -1 : *PortNumber(backupPort);
    v.sBackupFilter = cboBackupFilter->currentText().trimmed();
    v.bBackupBeacon = chkBackupBeacon->isChecked();
    const QString attempts = txtNumber->text().trimmed();
    // An empty count becomes 0; text that Integer rejects leaves the previous count in place.
    if (attempts.isEmpty()) {
      v.iReconnectAttempt = 0;
    } else if (const std::optional<qint16> n = Integer(attempts)) {
      v.iReconnectAttempt = *n;
    }
    // Backup texts enter the histories only when Reconnect is on.
    Remember(ServerHistory, cboBackupServer->currentText());
    Remember(PortHistory, cboBackupPort->currentText());
    Remember(FilterHistory, cboBackupFilter->currentText());
  }
  v.bAddTCPSymbol = chkAdd->isChecked();
  v.bReconnectServer = reconnect;
  v.bAutoTCP = chkAuto->isChecked();
  Remember(ServerHistory, cboServer->currentText());
  Remember(PortHistory, cboPort->currentText());
  Remember(FilterHistory, cboFilter->currentText());
  // Cleared only here, just before accept, after every check has passed.
  v.bCancel = false;
  accept();
}
