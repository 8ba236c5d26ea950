#pragma once
// The radio link: a serial TNC or the AGW Packet Engine, served by one engine
// object `aprs` whose events reach the RF report handlers and the connection
// handlers here (three AGW, one serial). Sets the serial and AGW flags of the
// LinkState and writes status-bar panel 1.

#include <QString>
#include <functional>
#include <memory>

#include "bus/Proxies.h"
#include "core/EngineLink.h"
#include "stations/ReportSink.h"

class GpsFixHandler;
class LinkState;
class OwnFix;
class QWidget;
class StatusBarPanels;
class TncLink;

// The radio object's events: reports go to the RF handlers, connection
// events to the link.
class TncEvents : public ReportSink {
 public:
  TncEvents(TncLink& link, GpsFixHandler& fixes, ReportTargets targets);
  void SocketConnected() override;
  void SocketConnectionClosed() override;
  void SocketConnectionError() override;
  void SerialConnectionError() override;
  // GPS sentences the TNC passes on (only while its GPS option is set).
  void ReportGpsData(double dLat, double dLon, double dAlt, double dCourse, double dSpeed,
                     int iHour, int iMin, int iSec, short nFix) override;

 private:
  TncLink& link_;
  GpsFixHandler& fixes_;
};

class TncLink {
  LinkState& links_;
  OwnFix& fix_;
  QWidget& window_;                    // owns the dialog
  std::unique_ptr<TncEvents> events_;  // outlives aprs

 public:
  using Holder = EngineLink<kbus::Aprsparser, talvero::IAprsparserEvents>;

  // The reports go to `targets`; the link's status goes to panel 1.
  TncLink(LinkState& links, OwnFix& fix, GpsFixHandler& fixes, ReportTargets targets,
          StatusBarPanels& panels, QWidget& window);
  ~TncLink();

  // The engine object of the radio link (none while idle).
  Holder aprs;
  TncEvents& Events() { return *events_; }

  // Connects when neither radio link is up (after the dialog), else
  // disconnects the one that is up. Refused while a connect or disconnect
  // of this link is running.
  void ToggleTncConnection();
  // Open the chosen link with the dialog's current values (also the
  // auto-connect at start-up). Refused while one is running.
  void ConnectSerialTnc();
  void ConnectAgwEngine();
  // Send "tncsettings.txt" / "originalsettings.txt" to the TNC. Failures are
  // silent. False when an event released the object meanwhile.
  bool SendTncSettings();
  bool RestoreTncSettings();
  // Exit: closes the link that is up as the operator's disconnect does (the
  // serial TNC gets its restore lines first), then drops the object. Never
  // throws.
  void Close();

  void aprs_SocketConnected();
  void aprs_SocketConnectionClosed();
  // `cause`, when given, says why (the engine ended, did not answer, gave
  // up the link); else the window's own reading of the event.
  void aprs_SocketConnectionError(const kcommon::Cause& cause = {});
  // The serial TNC's port failed: the link ends and the operator is told.
  void aprs_SerialConnectionError(const kcommon::Cause& cause = {});

  // Shows the link dialog modally; returns when it closed. Tests replace it.
  std::function<void()> ShowDialog;

 private:
  void DoConnectSerial();
  void DoConnectAgw();
  void Disconnect();
  bool SendCommandFile(const QString& name);
  bool Write(const QString& line);
  void Status(const QString& text);

  bool agw_ = false;  // the held object serves the AGW Packet Engine link
};

// The command files of the serial TNC.
inline const QString kTncSettingsFile = QStringLiteral("tncsettings.txt");
inline const QString kTncRestoreFile = QStringLiteral("originalsettings.txt");
