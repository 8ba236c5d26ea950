/*
 * Runs the radio link through one engine holder, aprs. TncEvents forwards the engine's connection
 * events to the aprs_ handlers and its GPS reports to the fix handler. A connect takes a guard
 * from BeginConnect, creates the engine object and opens the serial port or the AGW socket. For
 * the serial TNC it then sends the settings file and, with the GPS option, the GPS command lines;
 * a disconnect reverses these steps. Each failure path clears the LinkState flags, releases the
 * object and writes a failure text to the status panel.
 */
#include "TncLink.h"

#include "core/RuntimeError.h"
#include "core/Settings.h"
#include "core/TextFile.h"
#include "map/GpsFix.h"
#include "map/frmGpsPanel.h"
#include "links/AprsIsLogin.h"
#include "links/LinkFailure.h"
#include "links/commDialog.h"
#include "core/StatusBarPanels.h"
#include "map/LinkState.h"
#include "map/OwnFix.h"
#include "CaughtFailure.h"

// ---------------------------------------------------------------- events

TncEvents::TncEvents(TncLink& link, GpsFixHandler& fixes, ReportTargets targets)
    : ReportSink(ReportSourceRow(kSourceRF), std::move(targets)), link_(link), fixes_(fixes) {}

void TncEvents::SocketConnected() { link_.aprs_SocketConnected(); }
void TncEvents::SocketConnectionClosed() { link_.aprs_SocketConnectionClosed(); }
void TncEvents::SocketConnectionError() { link_.aprs_SocketConnectionError(); }
void TncEvents::SerialConnectionError() { link_.aprs_SerialConnectionError(); }

void TncEvents::ReportGpsData(double dLat, double dLon, double dAlt, double dCourse,
                              double dSpeed, int, int, int, short nFix) {
  // Ignored unless the dialog's GPS option is on; the time fields are not used.
  if (vars::commDialog.bTncGps) fixes_.HandleGpsFix(dLat, dLon, dAlt, dCourse, dSpeed, nFix, true);
}

// ---------------------------------------------------------------- link

namespace {

// The radio link the dialog chose.
LinkKind TncKind() { return vars::commDialog.bConnectSocket ? LinkKind::AgwEngine : LinkKind::SerialTnc; }

}  // namespace

TncLink::TncLink(LinkState& links, OwnFix& fix, GpsFixHandler& fixes, ReportTargets targets,
                 StatusBarPanels& panels, QWidget& window)
    : links_(links),
      fix_(fix),
      window_(window),
      events_(std::make_unique<TncEvents>(*this, fixes, std::move(targets))),
      aprs(events_.get(), [&panels](const QString& text) { panels.SetPanelText(1, text); }) {
  ShowDialog = [this] {
    commDialog dialog(links_, &window_);
    dialog.exec();
  };
  // An engine that ended or stopped answering fails the link that uses it
  // as the link's own connection error does.
  aprs.OnServerLost([this](const kcommon::Cause& cause) {
    // agw_ picks which handler ends the link, since the held object serves only one kind of link.
    if (agw_)
      aprs_SocketConnectionError(cause);
    else
      aprs_SerialConnectionError(cause);
  });
}

TncLink::~TncLink() = default;

void TncLink::Status(const QString& text) { aprs.SetStatus(text); }

void TncLink::ToggleTncConnection() {
  // An empty guard means a connect or disconnect is already running; the guard is held until this
  // call returns.
  auto attempt = aprs.BeginConnect();
  if (!attempt) return;
  try {
    if (!links_.bSerialConnected() && !links_.bSocketConnected()) {
      ShowDialog();
      // A dialog that leaves lSerialBaud at 0 ends here without connecting.
      if (vars::commDialog.lSerialBaud == 0) return;
      if (vars::commDialog.bConnectSocket)
        DoConnectAgw();
      else
        DoConnectSerial();
    } else {
      Disconnect();
    }
  } catch (...) {
    kcommon::LogCaughtFailure("connecting or disconnecting the TNC");
    links_.SetSerialConnected(false);
    links_.SetSocketConnected(false);
    // The cause is read inside the handler, before Release.
    const kcommon::Cause cause = CurrentCause();
    aprs.Release();
    Status(LinkFailedText(window_, TncKind(), QStringLiteral("TNC connection failed"), cause));
  }
}

void TncLink::Disconnect() {
  // Each close step returns false when aprs.Call fails, and the disconnect then stops where it is.
  auto close = [this](auto member) { return aprs.Call([member](kbus::Aprsparser& o) { (o.*member)(); }); };
  // With no serial link up, the link to close is the AGW socket.
  if (!links_.bSerialConnected()) {
    if (!close(&kbus::Aprsparser::CloseSocket)) return;
    aprs.Release();
    links_.SetSocketConnected(false);
    Status(QStringLiteral("TNC disconnected"));
    return;
  }
  // With the GPS option on, the TNC is sent "LTM 0" and the own fix, speed and course are cleared.
  if (vars::commDialog.bTncGps) {
    if (!close(&kbus::Aprsparser::EnterCommandMode)) return;
    if (!Write(QStringLiteral("LTM 0"))) return;
    fix_.SetValidFix(false);
    AppSettings.Set(QStringLiteral("Speed"), QString());
    AppSettings.Set(QStringLiteral("Course"), QString());
  }
  // The restore file goes out before the port closes; a release during it stops the disconnect.
  if (!RestoreTncSettings()) return;
  if (!close(&kbus::Aprsparser::CloseSerialTnc)) return;
  aprs.Release();
  links_.SetSerialConnected(false);
  Status(QStringLiteral("TNC disconnected"));
}

void TncLink::Close() {
  try {
    // Only a held object with a link up is disconnected; the release and the cleared flags follow
    // even when Disconnect throws.
    if (aprs && (links_.bSerialConnected() || links_.bSocketConnected())) Disconnect();
  } catch (...) {
    kcommon::LogCaughtFailure("closing the TNC link");
  }
  aprs.Release();
  links_.SetSerialConnected(false);
  links_.SetSocketConnected(false);
}

void TncLink::ConnectSerialTnc() {
  auto attempt = aprs.BeginConnect();
  if (attempt) DoConnectSerial();
}

void TncLink::ConnectAgwEngine() {
  auto attempt = aprs.BeginConnect();
  if (attempt) DoConnectAgw();
}

void TncLink::DoConnectSerial() {
  const commDialogVars& d = vars::commDialog;
  try {
    // A replaced object takes its link with it.
    links_.SetSocketConnected(false);
    aprs.Create();
    agw_ = false;
    const QString port = d.sSerialPort;
    // The baud is lLastBaudRate, not the lSerialBaud that the toggle checks.
    const qint32 baud = d.lLastBaudRate;
    if (!aprs.Call([&](kbus::Aprsparser& o) { o.OpenSerialTnc(port, baud, kbus::CallerCode()); }))
      return;
    // The flag is set as soon as the port opens; a later step that returns false leaves it as it
    // is.
    links_.SetSerialConnected(true);
    if (!SendTncSettings()) return;
    if (d.bTncGps) {
      if (!aprs.Call([](kbus::Aprsparser& o) { o.EnterCommandMode(); })) return;
      const qint16 rate = TncGpsUpdateRate(d.iUpdateRateIndex);
      for (const QString& line :
           {QStringLiteral("GBAUD 4800"), QStringLiteral("GPSTEXT ") + TncGpsSentence(),
            QStringLiteral("LTMH OFF")}) {
        if (!Write(line)) return;
      }
      // GpsFixInterval takes the rate before the LTM line with that rate is sent.
      GpsFixInterval = rate;
      if (!Write(QStringLiteral("LTM ") + QString::number(rate))) return;
    }
    // Example: "Connected to port /dev/ttyS0 at 9600bps".
    Status(QStringLiteral("Connected to port %1 at %2bps").arg(port).arg(baud));
  } catch (...) {
    kcommon::LogCaughtFailure("connecting the serial TNC");
    links_.SetSerialConnected(false);
    const kcommon::Cause cause = CurrentCause();
    aprs.Release();
    Status(LinkFailedText(window_, LinkKind::SerialTnc, QStringLiteral("TNC connection failed"), cause));
  }
}

void TncLink::DoConnectAgw() {
  const commDialogVars& d = vars::commDialog;
  try {
    links_.SetSocketConnected(false);
    const QString address = d.sSocketAddress;
    const qint16 port = EnginePort(d.iSocketPort);
    aprs.Create();
    // Set after Create so that OnServerLost routes a lost engine to the socket handler.
    agw_ = true;
    // The connected or failed event may come inside the call: the text of
    // the attempt goes first.
    aprs.Call([&](kbus::Aprsparser& o) { o.OpenSocket(address, port, kbus::CallerCode()); },
              QStringLiteral("Connecting to AGW Packet Engine"));
  } catch (...) {
    kcommon::LogCaughtFailure("connecting to the AGW Packet Engine");
    links_.SetSocketConnected(false);
    const kcommon::Cause cause = CurrentCause();
    aprs.Release();
    Status(LinkFailedText(window_, LinkKind::AgwEngine, QStringLiteral("TNC connection failed"), cause));
  }
}

bool TncLink::Write(const QString& line) {
  return aprs.Call([&line](kbus::Aprsparser& o) { o.WriteToSerialTnc(line); });
}

bool TncLink::SendTncSettings() { return SendCommandFile(kTncSettingsFile); }
bool TncLink::RestoreTncSettings() { return SendCommandFile(kTncRestoreFile); }

bool TncLink::SendCommandFile(const QString& name) {
  // The generation is read first to show later whether the object was released or replaced while
  // the file went out.
  const quint64 held = aprs.Generation();
  try {
    const QStringList lines = SplitFileLines(ReadTextFile(ProgramFolderPath(name)));
    if (!aprs.Call([](kbus::Aprsparser& o) { o.EnterCommandMode(); })) return false;
    for (const QString& line : lines)
      if (!Write(line)) return false;
  } catch (...) {
    kcommon::LogCaughtFailure("sending a command file to the TNC");
    // Silent: the rest of the file stays unsent.
  }
  // True only when the same object is still held, whether or not the file could be read.
  return aprs.Holds() && aprs.Generation() == held;
}

void TncLink::aprs_SocketConnected() {
  // The flag is set here, by the engine's event, not by DoConnectAgw.
  links_.SetSocketConnected(true);
  Status(QStringLiteral("Connected to AGW Packet Engine"));
}

void TncLink::aprs_SocketConnectionClosed() {
  links_.SetSocketConnected(false);
  Status(QStringLiteral("AGW connection unexpectedly closed"));
  aprs.Release();
}

void TncLink::aprs_SocketConnectionError(const kcommon::Cause& cause) {
  // Read before the flag is cleared, to tell a lost link from one that never came up.
  const bool wasUp = links_.bSocketConnected();
  links_.SetSocketConnected(false);
  // A given cause wins; otherwise CLOSED when the socket had been up, and NOCONNECT when it had
  // not.
  const kcommon::Cause why = !cause.Empty() ? cause
                            : wasUp         ? kcommon::Cause{"CLOSED", "connection lost"}
                                            : kcommon::Cause{"NOCONNECT", "no connection"};
  Status(FailureText(LinkKind::AgwEngine, QStringLiteral("AGW connection failed"), why));
  aprs.Release();
}

void TncLink::aprs_SerialConnectionError(const kcommon::Cause& cause) {
  links_.SetSerialConnected(false);
  if (vars::commDialog.bTncGps) {
    // No more fixes come through the TNC.
    fix_.SetValidFix(false);
    AppSettings.Set(QStringLiteral("Speed"), QString());
    AppSettings.Set(QStringLiteral("Course"), QString());
  }
  Status(FailureText(LinkKind::SerialTnc, QStringLiteral("TNC connection failed"),
                     cause.Empty() ? SerialPortLost() : cause));
  aprs.Release();
}
