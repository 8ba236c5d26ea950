#pragma once
// Showing a station or the own station at its position on the map; the
// pushpins' names, symbols and notes are in stations/StationPushpins.h.

#include <QString>

#include "stations/StationPushpins.h"
#include "stations/StationStore.h"

namespace mapctl {
class MapControl;
class MapDocument;
class Pushpin;
}  // namespace mapctl

// When the station's record has "Lat" and "Lon", places (adding with its name
// shown) or moves its pushpin there and sets its note; a null pushpin when the
// record has no position. A value that is not a number or a failing map call
// raises a run-time error.
mapctl::Pushpin PlaceStationPushpin(mapctl::MapDocument& map, const StationStore& stations,
                                    const QString& source, const QString& call);

// The map steps of "View Position" of a station: when its record has "Lat"
// and "Lon", places (adding with its name shown) or moves its pushpin there,
// sets note and symbol, centres the map on it and returns true; returns false
// when the record has no position. A value that is not a number or a failing
// map call raises a run-time error.
bool ShowStationPosition(mapctl::MapControl& mpCtrl, const StationStore& stations,
                         const QString& source, const QString& call);

// The map steps of "View Position" of the own station: places or moves the
// pushpin named by the call to (lat, lon) given as texts, symbol 111, centres
// the map on it and shows its name. Raises a run-time error when a text is
// not a number or a map call fails.
void ShowMyPosition(mapctl::MapControl& mpCtrl, const QString& latText, const QString& lonText,
                    const QString& call);

// Places or moves the own pushpin `name` to (lat, lon), with the symbol and
// its name shown, in the top layer: over every station, its label never left out.
mapctl::Pushpin PlaceOwnPushpin(mapctl::MapDocument& map, double lat, double lon,
                                const QString& name, short symbol = kOwnStationSymbol);
