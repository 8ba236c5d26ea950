#pragma once
// How a station shows: its pushpin's name, symbol and note, and the tree
// colour of a moving station.

#include <QString>
#include <QtGlobal>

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


// Tree text colour of a moving station from "MobileColor", an RGB number with
// red in the lowest byte: 0 black, 1 red, 2 green, 3 yellow, 4 blue,
// 5 magenta, 6 cyan, 7 white; any other value black.
qint32 MobileColor();
