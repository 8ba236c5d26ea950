#pragma once
// The GPS receiver link: a Device object of the GPS reader server, opened on
// the port of the "Connect GPS" dialog (or at start-up with the stored one).
// Sets the GPS flag of the LinkState and writes status-bar panel 3; the fixes go
// to the GPS fix display.

#include <functional>
#include <memory>

#include "bus/Proxies.h"
#include "core/EngineLink.h"
#include "links/PortDialog.h"

class QCheckBox;
class QWidget;
class GpsFixHandler;
class GpsLink;
class OwnFix;
class StatusBarPanels;
namespace mapctl {
class MapControl;
}
class LinkState;

class frmGps : public PortDialog {
  Q_OBJECT
 public:
  // `links` tells whether the TNC holds a port the GPS would take.
  explicit frmGps(const LinkState& links, QWidget* parent = nullptr);
  QCheckBox* chkTracking = nullptr;
  QCheckBox* chkAutoGPS = nullptr;
  void Form_Load();
  void HandleCommand(const QString& key) override;

 private:
  const LinkState& links_;
};

class GpsEvents : public talvero::IDeviceEvents {
 public:
  GpsEvents(GpsLink& link, GpsFixHandler& fixes) : link_(link), fixes_(fixes) {}
  void PositionFix(double dLat, double dLon, double dAlt, double dCourse, double dSpeed,
                   int iHour, int iMin, int iSec, short nFix) override;
  void ConnectionError() override;

 private:
  GpsLink& link_;
  GpsFixHandler& fixes_;
};

class GpsLink {
  LinkState& links_;
  OwnFix& fix_;
  mapctl::MapControl& map_;
  QWidget& window_;                    // owns the dialog
  std::unique_ptr<GpsEvents> events_;  // outlives gps

 public:
  using Holder = EngineLink<kbus::Device, talvero::IDeviceEvents>;

  GpsLink(LinkState& links, OwnFix& fix, GpsFixHandler& fixes, mapctl::MapControl& map,
          StatusBarPanels& panels, QWidget& window);
  ~GpsLink();

  Holder gps;

  // Disconnects when linked, else shows the dialog and connects.
  void mnuConnectGps_Click();
  // Opens the link when the dialog was confirmed (or at start-up). Refused
  // while a connect or disconnect of this link is running.
  void ConnectGps();
  // Closes the port and releases the object (shutdown). Errors are ignored.
  void Close();
  // `cause`, when given, says why (the reader ended, did not answer, gave
  // up the link).
  void gps_ConnectionError(const kcommon::Cause& cause = {});

  // Shows the dialog modally. Tests replace it.
  std::function<void()> ShowDialog;

 private:
  void DoConnectGps();
  void Ended(const QString& status);
  void RemoveMePushpin();
};
