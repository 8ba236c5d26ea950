#include "links/AprsIsLink.h"

#include <QMessageBox>
#include <cstdio>
#include <limits>

#include "bus/Client.h"
#include "core/RuntimeError.h"
#include "core/MessageBox.h"
#include "core/TextFile.h"

#include "core/DialogVars.h"
#include "core/Settings.h"
#include "links/AprsIsLogin.h"
#include "links/LinkFailure.h"
#include <MapControl.h>

#include "core/StatusBarPanels.h"
#include "map/LinkState.h"
#include "links/frmTcp.h"
#include "CaughtFailure.h"

// ---------------------------------------------------------------- events

AprsIsEvents::AprsIsEvents(AprsIsLink& link, ReportTargets targets)
    : ReportSink(ReportSourceRow(kSourceTCP), std::move(targets)), link_(link) {}

void AprsIsEvents::ServerConnectionError() { link_.aprstcp_ServerConnectionError(); }

// ---------------------------------------------------------------- link

namespace {

// Every line the server sends is heard by the link first.
ReportTargets ServerTargets(ReportTargets t, AprsIsLink& link) {
  t.rawData = [show = std::move(t.rawData), &link](const QString& line) {
    link.Heard(line);
    // A server that echoes the login line must not show the passcode.
    if (show) show(line.contains(QLatin1String(" pass ")) ? HidePasscode(line) : line);
  };
  return t;
}

bool OwnPositionComplete() {
  for (const char* key : {"Call", "Lat", "Lon"})
    if (AppSettings.Item(QLatin1String(key)).isEmpty()) return false;
  return true;
}

// The hourglass on the window and the map while a connect runs.
class BusyPointers {
 public:
  BusyPointers(mapctl::MapControl& map, QWidget& window) : map_(map), window_(window) {
    mapPointer_ = map.mousePointer();
    map.setMousePointer(mapctl::kPointerHourglass);
    window.setCursor(Qt::WaitCursor);
  }
  ~BusyPointers() {
    map_.setMousePointer(mapPointer_);
    window_.unsetCursor();
  }

 private:
  mapctl::MapControl& map_;
  QWidget& window_;
  int mapPointer_ = 0;
};

}  // namespace

AprsIsLink::AprsIsLink(LinkState& links, ReportTargets targets, mapctl::MapControl& map,
                       StatusBarPanels& panels, QWidget& window)
    : links_(links),
      map_(map),
      window_(window),
      events_(std::make_unique<AprsIsEvents>(*this, ServerTargets(std::move(targets), *this))),
      aprstcp(events_.get(), [&panels](const QString& text) { panels.SetPanelText(2, text); }) {
  ShowDialog = [this] {
    frmTcp dialog(&window_);
    dialog.exec();
  };
  reconnect_.setSingleShot(true);
  QObject::connect(&reconnect_, &QTimer::timeout, [this] { ReconnectAprsServer(); });
  // An engine that ended or stopped answering fails the link as a lost
  // connection does: it reconnects through a fresh engine.
  aprstcp.OnServerLost([this](const kcommon::Cause& cause) { Lost(cause); });
  silence_.setSingleShot(true);
  QObject::connect(&silence_, &QTimer::timeout, [this] { SilenceLimitReached(); });
}

AprsIsLink::~AprsIsLink() = default;

void AprsIsLink::Status(const QString& text) { aprstcp.SetStatus(text); }

void AprsIsLink::Failed() {
  const kcommon::Cause cause = CurrentCause();
  silence_.stop();
  aprstcp.Release();
  links_.SetServerConnected(false);
  Status(LinkFailedText(window_, LinkKind::AprsServer, QStringLiteral("APRS server connection failed"),
                        cause));
}

void AprsIsLink::SilenceLimitReached() {
  if (!aprstcp || !links_.bServerConnected()) return;
  const int ms = SilenceLimitMs;
  // A line came since the timer started: the rest is waited out from it.
  const auto heardSince = [&] {
    if (!heard_.isValid() || heard_.elapsed() >= ms) return false;
    silence_.start(int(ms - heard_.elapsed()));
    return true;
  };
  if (heardSince()) return;
  // The lines come through the engine: one that does not answer is the
  // cause, not the server. One call, within the usual call limit; the
  // window keeps running meanwhile.
  const quint64 held = aprstcp.Generation();
  kcommon::Cause engine;
  try {
    if (!aprstcp.Call([](kbus::Aprsparser& o) { o.GetTimeZoneBias(); })) return;  // let go meanwhile
  } catch (...) {
    kcommon::LogCaughtFailure("asking the APRS engine after the server fell silent");
    engine = CurrentCause();
    if (engine.key != kbus::kCauseServerEnded) engine = {kbus::kCauseServerStuck, {}};
  }
  // The operator (or an event) may have closed or replaced the link while
  // the call ran.
  if (!aprstcp || aprstcp.Generation() != held || !links_.bServerConnected()) return;
  if (!engine.Empty()) {
    std::fprintf(stderr, "Kestrova: no line from the APRS server, and the APRS engine failed (%s)\n",
                 engine.key.c_str());
    Lost(engine);
    return;
  }
  if (heardSince()) return;  // a line came during the call
  const QString limit = ms % 60000 == 0 ? QStringLiteral("%1 minutes").arg(ms / 60000)
                                        : QStringLiteral("%1 s").arg(ms / 1000.0);
  std::fprintf(stderr, "Kestrova: no line from the APRS server for %s; the connection is taken as lost\n",
               qPrintable(limit));
  Lost({kCauseSilent, QStringLiteral("no data from the server for %1").arg(limit).toStdString()});
}

void AprsIsLink::mnuConnectServer_Click() {
  auto attempt = aprstcp.BeginConnect();
  if (!attempt) return;
  try {
    if (links_.bServerConnected()) {
      if (!aprstcp.Call([](kbus::Aprsparser& o) { o.CloseServer(); })) return;
      silence_.stop();
      aprstcp.Release();
      links_.SetServerConnected(false);
      Status(QStringLiteral("APRS server connection closed"));
      return;
    }
    ShowDialog();
    if (vars::frmTcp.bCancel) return;
    reconnect_.stop();
    const frmTcpVars& v = vars::frmTcp;
    Open(v.sServerAddress, v.iServerPort, {}, v.sServerFilter, v.bServerBeacon);
  } catch (...) {
    kcommon::LogCaughtFailure("connecting to the APRS server");
    Failed();
  }
}

void AprsIsLink::Close() {
  reconnect_.stop();
  try {
    if (aprstcp && links_.bServerConnected()) aprstcp.Call([](kbus::Aprsparser& o) { o.CloseServer(); });
  } catch (...) {
    kcommon::LogCaughtFailure("closing the APRS server link");
  }
  reconnect_.stop();
  silence_.stop();
  aprstcp.Release();
  links_.SetServerConnected(false);
}

void AprsIsLink::ConnectServer() {
  auto attempt = aprstcp.BeginConnect();
  if (!attempt) return;
  reconnect_.stop();
  const frmTcpVars& v = vars::frmTcp;
  Open(v.sServerAddress, v.iServerPort, {}, v.sServerFilter, v.bServerBeacon);
}

bool AprsIsLink::Open(const QString& server, qint32 port, const QString& connectedText,
                      const QString& filter, bool beacon) {
  const bool first = connectedText.isEmpty();
  const QString address = server + QLatin1Char(':') + QString::number(port);
  try {
    {
      const qint16 enginePort = EnginePort(port);
      BusyPointers busy(map_, window_);
      aprstcp.Create();
      // A lost-connection event may come inside the call: the text of the
      // attempt goes first, and the procedure stops when the object went.
      if (!aprstcp.Call(
              [&](kbus::Aprsparser& o) { o.OpenServer(server, enginePort, kbus::CallerCode()); },
              QStringLiteral("Connecting ") + address))
        return false;
      links_.SetServerConnected(true);
      if (first) ReconnectCount = 0;
      links_.SetLoginSent(false);
      heard_.start();
      silence_.start(SilenceLimitMs);
    }

    const QString call = AppSettings.Item(QStringLiteral("Call"));
    const QString passcode = call.isEmpty() ? QString() : GetServerPassword(call);
    receiveOnly_ = passcode == QLatin1String("-1");
    passcodeRefused_ = false;
    connectedText_ = first ? QStringLiteral("Connected to ") + address : connectedText;
    Status(connectedText_ + (receiveOnly_ ? QStringLiteral(" (receive only: no passcode)") : QString()));
    if (links_.bLoginSent() || !links_.bServerConnected() || call.isEmpty()) return true;
    links_.SetLoginSent(true);
    const QString line = LoginLine(call, passcode, filter);
    if (!aprstcp.Call([&line](kbus::Aprsparser& o) { o.WriteToServer(line); })) return false;
    if (beacon && OwnPositionComplete()) emit beaconDue();
    return true;
  } catch (...) {
    kcommon::LogCaughtFailure("logging in to the APRS server");
    Failed();
    return false;
  }
}

void AprsIsLink::Transmitted() {
  if (!ReceiveOnly() || receiveOnlyTold_) return;
  receiveOnlyTold_ = true;
  const QString why =
      passcodeRefused_
          ? QStringLiteral("The APRS server did not accept the passcode of your call (\"unverified\"): "
                           "receive only. The servers do not relay what you send over APRS-IS.\n\n"
                           "Put the right passcode of your call into %1")
          : QStringLiteral("You are logged in to the APRS server without a passcode (\"pass -1\"): receive "
                           "only. The servers do not relay what you send over APRS-IS.\n\n"
                           "Put the passcode of your call into %1");
  ShowNote(&window_, QStringLiteral("ReceiveOnly"),
           (why + QStringLiteral(", one line with the call "
                                 "without SSID, a colon and the passcode (for example N0CALL:12345), "
                                 "then connect to the server again. Help > Contents says where the "
                                 "passcode comes from."))
               .arg(ProgramFolderPath(kPasscodeFile)),
           QMessageBox::Information);
}

void AprsIsLink::aprstcp_ServerConnectionError() {
  Lost({"CLOSED", "connection closed by the server or lost"});
}

void AprsIsLink::Heard(const QString& line) {
  if (!links_.bServerConnected()) return;
  heard_.start();  // cheaper than starting the timer again for every line
  // "# logresp <call> verified|unverified, server <name>"
  if (!line.startsWith(QLatin1String("# logresp "))) return;
  const QStringList words = line.mid(10).split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (words.size() < 2 || !words.at(1).startsWith(QLatin1String("unverified")) || receiveOnly_ ||
      passcodeRefused_)
    return;
  passcodeRefused_ = true;
  Status(connectedText_ + QStringLiteral(" (receive only: passcode not accepted)"));
}

void AprsIsLink::Lost(const kcommon::Cause& cause) {
  silence_.stop();
  links_.SetServerConnected(false);
  Status(FailureText(LinkKind::AprsServer, QStringLiteral("APRS server connection failed"), cause));
  aprstcp.Release();
  // The reconnect runs after the handler has returned, after a pause.
  if (vars::frmTcp.bReconnectServer) reconnect_.start(ReconnectPauseMs);
}

void AprsIsLink::ReconnectAprsServer() {
  const frmTcpVars& v = vars::frmTcp;
  if (!v.bReconnectServer || aprstcp.Holds()) return;
  auto attempt = aprstcp.BeginConnect();
  if (!attempt) {
    reconnect_.start(ReconnectPauseMs);  // a connect is running: try after it
    return;
  }
  if (ReconnectCount < std::numeric_limits<qint32>::max()) ++ReconnectCount;
  if (ReconnectCount <= v.iReconnectAttempt) {
    const QString address = v.sServerAddress + QLatin1Char(':') + QString::number(v.iServerPort);
    const bool opened =
        Open(v.sServerAddress, v.iServerPort,
             QStringLiteral("Connected to %1 [%2]").arg(address).arg(ReconnectCount),
             v.sServerFilter, v.bServerBeacon);
    // A primary that refuses uses up one attempt; the next one (at last the
    // backup) follows after the pause. A loss handled inside the attempt
    // has queued it already.
    if (!opened && !aprstcp.Holds() && !reconnect_.isActive() && vars::frmTcp.bReconnectServer)
      reconnect_.start(ReconnectPauseMs);
  } else if (!v.sBackupServer.isEmpty() && v.iBackupPort >= 0) {
    const QString address = v.sBackupServer + QLatin1Char(':') + QString::number(v.iBackupPort);
    Open(v.sBackupServer, v.iBackupPort, QStringLiteral("Connected to %1 [B]").arg(address),
         v.sBackupFilter, v.bBackupBeacon);
  }
}
