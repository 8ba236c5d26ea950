#pragma once
// The own station under the "My" root: one node with the position data in
// "MyPosition", one with the weather data in "MyWeather", and what derives
// from the own settings (own pushpin, call panel, beacon intervals and
// counts, own PHG range and circle).

#include <QString>

class MapDocumentState;
class StationTreeView;
class StatusBarPanels;
class BeaconState;
namespace mapctl {
class MapControl;
}

// Rebuilds the own pushpin, both own nodes with their details, status-bar
// panel 5, the beacon intervals (counts zeroed), the own PHG range and, when
// shown, the own range circle. Ends silently at the first failing step.
// When the call changed, the pushpin of the former call is removed.
void AddMyStationNode(StationTreeView& tvStationList, mapctl::MapControl& mpCtrl,
                      StatusBarPanels& sbStatusBar, BeaconState& beacons, MapDocumentState& doc);

// Rewrites the latitude, longitude and altitude details after a GPS fix.
void UpdateMyPositionNodes(StationTreeView& tvStationList);

// Rewrites the nine weather details after a weather-station update.
void UpdateMyWeatherNodes(StationTreeView& tvStationList);

// A stored value times a factor, as a decimal text without trailing zeros in
// the user's number format (rain 25 gives 0.25, pressure 10132 gives 1013.2).
// Raises a run-time error for a value that is not a number.
QString ScaledSetting(const QString& stored, double factor);
