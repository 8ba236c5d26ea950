#pragma once
// The APRS-IS link: one engine object `aprstcp` whose events reach the TCP
// report handlers and the connection-error handler here. Connects to the
// primary server of the server dialog, logs in with the passcode of
// "igatepw.txt" and beacons the own position on this link, and after a lost
// connection reconnects (after a short pause, never inside the event) to the
// primary server and, once the configured attempts are used, to the backup
// server. A refused reconnect to the primary uses up one attempt and the next
// follows after the pause; a refused backup ends the chain. Sets the server
// and login flags of the LinkState and writes status-bar panel 2. A login
// without a passcode ("pass -1") is receive only: the status says so, and the
// first transmission in that state tells the operator once why it is not
// relayed.

#include <QString>
#include <QElapsedTimer>
#include <QTimer>
#include <functional>
#include <memory>

#include "bus/Proxies.h"
#include "core/EngineLink.h"
#include "stations/ReportSink.h"

class AprsIsLink;
class LinkState;
class QWidget;
class StatusBarPanels;
namespace mapctl {
class MapControl;
}

class AprsIsEvents : public ReportSink {
 public:
  AprsIsEvents(AprsIsLink& link, ReportTargets targets);
  void ServerConnectionError() override;

 private:
  AprsIsLink& link_;
};

class AprsIsLink : public QObject {
  Q_OBJECT
  LinkState& links_;
  mapctl::MapControl& map_;                // shows the hourglass while connecting
  QWidget& window_;                       // likewise; owns the dialog and the boxes
  std::unique_ptr<AprsIsEvents> events_;  // outlives aprstcp

 public:
  using Holder = EngineLink<kbus::Aprsparser, talvero::IAprsparserEvents>;

  // The reports go to `targets` (the raw lines with the passcode hidden);
  // the link's status goes to panel 2.
  AprsIsLink(LinkState& links, ReportTargets targets, mapctl::MapControl& map,
             StatusBarPanels& panels, QWidget& window);
  ~AprsIsLink();

  Holder aprstcp;
  // Losses counted since the last ConnectServer.
  qint32 ReconnectCount = 0;
  // Pause between a lost connection and the reconnect.
  int ReconnectPauseMs = 2000;
  // A connection that brings no line for this long is lost (servers send a
  // comment line at least every 20 s); an engine that does not answer then
  // is named as the cause instead of the server.
  int SilenceLimitMs = 120000;

  // Disconnects when connected, else shows the dialog and connects unless
  // it was cancelled. Refused while a connect is running.
  void mnuConnectServer_Click();
  // Connects to the primary server with the dialog's values (also the
  // auto-connect at start-up). Refused while one is running.
  void ConnectServer();
  // Exit: stops a queued reconnect, closes the server connection when it is
  // up and drops the object. Never throws.
  void Close();
  // A lost connection: marks the link down and queues the reconnect.
  void aprstcp_ServerConnectionError();
  // The same with its cause (the engine ended or gave up the link, the
  // server fell silent).
  void Lost(const kcommon::Cause& cause);
  // A line came from the server: the link is alive; a login verdict
  // ("# logresp <call> unverified, ...") is read.
  void Heard(const QString& line);
  // True while a reconnect waits for its pause to end.
  bool ReconnectPending() const { return reconnect_.isActive(); }
  // The current connection logged in without a passcode, or the server did
  // not accept it.
  bool ReceiveOnly() const { return receiveOnly_ || passcodeRefused_; }
  // A line went out over APRS-IS: while receive only, tells the operator
  // (once a run, in a box that does not wait) why the servers drop it.
  void Transmitted();

  // Shows the server dialog modally. Tests replace it.
  std::function<void()> ShowDialog;

 signals:
  // The login went out on a connection that beacons and the own position is
  // complete: the own position is due on this link.
  void beaconDue();

 private:
  // Opens the server, logs in and beacons. False when it stopped (failed
  // or an event released the object).
  bool Open(const QString& server, qint32 port, const QString& connectedText, const QString& filter,
            bool beacon);
  void ReconnectAprsServer();
  // Inside a catch block: the link failed with the error's cause.
  void Failed();
  void SilenceLimitReached();
  void Status(const QString& text);

  QTimer reconnect_;
  QTimer silence_;
  QElapsedTimer heard_;  // since the server's last line
  QString connectedText_;  // the status of the current connection
  bool receiveOnly_ = false;
  bool passcodeRefused_ = false;
  bool receiveOnlyTold_ = false;
};
