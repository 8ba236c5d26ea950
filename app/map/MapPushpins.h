#pragma once
// Station pushpins on the map: their names, symbols and notes, and showing a
// station or the own station at its position.

#include <QString>

#include "stations/StationStore.h"

namespace mapctl {
class MapControl;
}

// Symbol numbers with a fixed use.
inline constexpr short kOwnStationSymbol = 111;
inline constexpr short kGpsPositionSymbol = 200;
inline constexpr short kGpsNoFixSymbol = 70;

// call & "(r)", "(t)", "(f)" for "RF", "TCP", "FL"; the bare call for an empty
// source; call & "(" & source & ")" for any other source.
QString StationPushpinName(const QString& source, const QString& call);

// StationPushpinName & "*": the name every breadcrumb of the station shares.
QString TrackPointName(const QString& source, const QString& call);

// The pushpin symbol number of an engine symbol name (exact, case-sensitive);
// 1 for a name not in the table.
short SymbolNumber(const QString& symbolName);

// Sets the note of the station's pushpin to its information text; does
// nothing when the station has no pushpin. Map failures pass to the caller.
void UpdateStationPushpinNote(mapctl::MapControl& mpCtrl, const StationStore& stations,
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
