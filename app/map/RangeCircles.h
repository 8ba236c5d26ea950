#pragma once
// PHG range circles: the range estimate, a station's circle and the own
// station's circle. Ranges are in miles; a circle is drawn in the map's
// distance unit, the range converted to it, with the range as its radius.

#include <QString>

class MapDocumentState;
class StationStores;
class StationTreeView;
class WindowHooks;
namespace mapctl {
class Location;
class MapControl;
class Shape;
}

// sqrt(2 H sqrt((P / 10) (10^(G / 10) / 2))) miles for P watts, H feet, G dB.
double PhgRange(double powerWatts, double heightFeet, double gainDb);

// The range of a heard station's PHG report (whole numbers, -1 for a missing
// one): false when a value is negative, 2 H leaves 32 bits or the range is
// not above 0.
bool ReportedPhgRange(int power, int height, int gain, double& range);

// Miles in the map's distance unit (kilometres unless the unit is 0).
double MilesInMapUnit(const mapctl::MapControl& mpCtrl, double miles);
// "miles" or "kilometers", the unit the map measures in.
QString MapUnitName(const mapctl::MapControl& mpCtrl);

// Draws a red circle of the range (miles) around the location.
mapctl::Shape DrawRangeCircle(mapctl::MapControl& mpCtrl, const mapctl::Location& centre,
                              double rangeMiles);

// The range commands; source and call name a station as its tree node does.
// Showing one brings the map view up and unbolds the tree's current node.
void ShowSignalRange(mapctl::MapControl& mpCtrl, StationTreeView& tree, StationStores& stores,
                     WindowHooks& window, const QString& source, const QString& call);
void HideSignalRange(StationStores& stores, const QString& source, const QString& call);
void HideAllRangeCircles(StationStores& stores);
// Redraws the own circle from the settings and MyPhgRange.
void ShowMyRangeCircle(mapctl::MapControl& mpCtrl, MapDocumentState& doc);
void HideMyRange(MapDocumentState& doc);
