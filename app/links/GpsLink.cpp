/*
 * Connects the GPS receiver through a dialog, a link object and an events sink. The dialog writes
 * port, baud and options into vars::frmGps and sets bConnect only on Connect; DoConnectGps reads
 * those values and opens the port through the gps holder. The reader's events go to GpsEvents,
 * which passes fixes to the fix handler and errors back to the link. Every way down (disconnect,
 * open failure, connection error) ends in Ended, which releases the object, clears the GPS flag
 * and the own fix, and writes the status text.
 */
#include "links/GpsLink.h"

#include <MapControl.h>

#include <QCheckBox>
#include <QComboBox>
#include <QVBoxLayout>

#include "core/Settings.h"
#include "map/GpsFix.h"
#include "map/frmGpsPanel.h"
#include "links/LinkFailure.h"
#include "links/SerialPorts.h"
#include "core/StatusBarPanels.h"
#include "map/LinkState.h"
#include "map/OwnFix.h"
#include "CaughtFailure.h"

// ---------------------------------------------------------------- dialog

frmGps::frmGps(const LinkState& links, QWidget* parent)
    : PortDialog(QStringLiteral("Connect GPS"), GpsBaudList(), parent), links_(links) {
  setObjectName(QStringLiteral("frmGps"));
  // Settings are stored only when the dialog is accepted, not on Cancel.
  connect(this, &QDialog::accepted, this, [] { StoreConfirmedSettings(SettingsGroup::Gps); });
  chkTracking = new QCheckBox(QStringLiteral("Track GPS"), this);
  chkTracking->setObjectName(QStringLiteral("chkTracking"));
  chkAutoGPS = new QCheckBox(QStringLiteral("Connect upon startup"), this);
  chkAutoGPS->setObjectName(QStringLiteral("chkAutoGPS"));
  Body()->addWidget(chkTracking);
  Body()->addWidget(chkAutoGPS);
  Form_Load();
}

void frmGps::Form_Load() {
  frmGpsVars& d = vars::frmGps;
  // An empty stored port leaves the edit text empty, as PortDialog set it.
  if (!d.sGPSPort.isEmpty()) cboPort->setEditText(d.sGPSPort);
  SetPosition(cboBaud, d.iGPSBaud);
  chkTracking->setChecked(d.bTrackGpsPosition);
  chkAutoGPS->setChecked(d.bAutoGPS);
  // Cleared on opening, so a dialog closed without Connect never leads DoConnectGps to open a
  // port.
  d.bConnect = false;
}

void frmGps::HandleCommand(const QString& key) {
  frmGpsVars& d = vars::frmGps;
  if (key == QLatin1String("Connect")) {
    const QString port = cboPort->currentText();
    if (port.isEmpty() || cboBaud->currentText().isEmpty()) {
      Message(QStringLiteral("You must select port and baud rate!"));
      return;
    }
    // One device under two names is still one device.
    if (links_.bSerialConnected() &&
        CanonicalSerialPort(port) == CanonicalSerialPort(vars::commDialog.sSerialPort)) {
      Message(QStringLiteral("You are already connected to TNC on ") + port + QStringLiteral("!"));
      return;
    }
    d.sGPSPort = port;
    // The baud is stored twice: its position in the list, for the next Form_Load, and its number,
    // for opening the port.
    d.iGPSBaud = qint16(cboBaud->currentIndex());
    d.lGPSBaud = cboBaud->currentText().toInt();
    d.bTrackGpsPosition = chkTracking->isChecked();
    d.bAutoGPS = chkAutoGPS->isChecked();
    d.bConnect = true;
    accept();
  } else if (key == QLatin1String("Cancel")) {
    d.bConnect = false;
    reject();
  }
}

// ---------------------------------------------------------------- events

void GpsEvents::PositionFix(double dLat, double dLon, double dAlt, double dCourse, double dSpeed,
                            int, int, int, short nFix) {
  fixes_.HandleGpsFix(dLat, dLon, dAlt, dCourse, dSpeed, nFix, false);
}

void GpsEvents::ConnectionError() { link_.gps_ConnectionError(); }

// ---------------------------------------------------------------- link

GpsLink::GpsLink(LinkState& links, OwnFix& fix, GpsFixHandler& fixes, mapctl::MapControl& map,
                 StatusBarPanels& panels, QWidget& window)
    : links_(links),
      fix_(fix),
      map_(map),
      window_(window),
      events_(std::make_unique<GpsEvents>(*this, fixes)),
      gps(events_.get(), [&panels](const QString& text) { panels.SetPanelText(3, text); }) {
  ShowDialog = [this] {
    frmGps dialog(links_, &window_);
    dialog.exec();
  };
  // A reader server that ended or stopped answering fails the link as its
  // port does.
  gps.OnServerLost([this](const kcommon::Cause& cause) { gps_ConnectionError(cause); });
}

GpsLink::~GpsLink() = default;

void GpsLink::RemoveMePushpin() {
  if (mapctl::MapDocument* map = map_.activeMap())
    if (mapctl::Pushpin me = map->findPushpin(QStringLiteral("Me"))) me.remove();
}

// The link is down: object, flags and the fix's speed and course go.
void GpsLink::Ended(const QString& status) {
  gps.Release();
  links_.SetGpsConnected(false);
  fix_.SetValidFix(false);
  AppSettings.Set(QStringLiteral("Speed"), QString());
  AppSettings.Set(QStringLiteral("Course"), QString());
  gps.SetStatus(status);
}

void GpsLink::mnuConnectGps_Click() {
  // The attempt object stays alive through the dialog and the connect, so a second click meanwhile
  // is refused.
  auto attempt = gps.BeginConnect();
  if (!attempt) return;
  if (!links_.bGpsConnected()) {
    ShowDialog();
    if (links_.bGpsConnected()) return;  // connected meanwhile
    DoConnectGps();
    return;
  }
  try {
    // When Call reports false the state is left as the call left it, and no status is written
    // here.
    if (!gps.Call([](kbus::Device& o) { o.CloseSerialPort(); })) return;
    Ended(QStringLiteral("GPS disconnected"));
    RemoveMePushpin();
  } catch (...) {
    kcommon::LogCaughtFailure("disconnecting the GPS receiver");
    Ended(QStringLiteral("GPS connection failed"));
  }
}

void GpsLink::ConnectGps() {
  auto attempt = gps.BeginConnect();
  if (attempt) DoConnectGps();
}

void GpsLink::DoConnectGps() {
  const frmGpsVars& d = vars::frmGps;
  if (!d.bConnect) return;
  try {
    GpsFixInterval = 1;
    gps.Create();
    const QString port = d.sGPSPort;
    const qint32 baud = d.lGPSBaud;
    // A fix or an error handled inside the call has the last word.
    if (!gps.Call([&](kbus::Device& o) { o.OpenSerialPort(port, baud, kbus::CallerCode()); },
                  QStringLiteral("Acquiring GPS...")))
      return;
    links_.SetGpsConnected(true);
  } catch (...) {
    kcommon::LogCaughtFailure("connecting the GPS receiver");
    // CurrentCause must run inside the catch block to see the exception being handled.
    const kcommon::Cause cause = CurrentCause();
    Ended(LinkFailedText(window_, LinkKind::Gps, QStringLiteral("GPS connection failed"), cause));
  }
}

void GpsLink::Close() {
  if (!gps) return;
  try {
    gps.Call([](kbus::Device& o) { o.CloseSerialPort(); });
  } catch (...) {
    kcommon::LogCaughtFailure("closing the GPS receiver");
  }
  // Release and the flag run even when closing threw; unlike Ended, the status and own fix stay as
  // they are.
  gps.Release();
  links_.SetGpsConnected(false);
}

void GpsLink::gps_ConnectionError(const kcommon::Cause& cause) {
  try {
    // A failing pushpin removal is only logged, so Ended still runs.
    RemoveMePushpin();
  } catch (...) {
    kcommon::LogCaughtFailure("removing the own pushpin after a GPS error");
  }
  // The reader's ConnectionError event brings no cause, so an empty one is read as a lost serial
  // port.
  Ended(FailureText(LinkKind::Gps, QStringLiteral("GPS connection error"),
                    cause.Empty() ? SerialPortLost() : cause));
}
