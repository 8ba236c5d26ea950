#pragma once
// The own position from GPS fixes: the GPS reader's PositionFix and the
// radio engine's ReportGpsData (a TNC passing its receiver's sentences on).
// Each fix is stored in the settings, the own pushpin follows it and the map
// re-centres when the fix leaves the middle of the view.

#include <QString>

class LinkState;
class OwnFix;
class QTimer;
class QWidget;
class StatusBarPanels;
namespace mapctl {
class MapControl;
}

// Latitude and longitude in degrees, altitude in feet, course in degrees,
// speed in knots; a value at or below -999 is missing; nFix 0 is no fix.
// fromTnc: the TNC's report (no status text; a lost fix changes no pushpin).
// A failing step ends the handling of the report silently. A fix that is not
// renewed within three fix intervals (at least 10 s) while its link is up
// counts as lost, as a report without a fix would. A fix at a new place
// tells the own fix's `moved` before the pushpin follows; every report ends
// with its `reported`.
class GpsFixHandler {
 public:
  // `owner` holds the timer that notices a lost fix.
  GpsFixHandler(LinkState& links, OwnFix& fix, mapctl::MapControl& mpCtrl,
                StatusBarPanels& sbStatusBar, QWidget& owner);

  void HandleGpsFix(double dLat, double dLon, double dAlt, double dCourse, double dSpeed,
                    short nFix, bool fromTnc);

 private:
  void WatchFix(bool fromTnc, bool live);

  LinkState& links_;
  OwnFix& fix_;
  mapctl::MapControl& mpCtrl_;
  StatusBarPanels& sbStatusBar_;
  QWidget& owner_;
};

// Tests shorten the time a fix lasts (0: as above).
void SetGpsFixTimeoutForTests(int ms);

// The own pushpin's name: the "Call" setting, or "Me" without one.
QString OwnPushpinName();
