#pragma once
// The stations heard and what the map shows of them, per source: the store,
// the PHG ranges and range circles, the track pushpins and lines.

#include <MapControl.h>

#include <QHash>
#include <QString>

#include "map/Tracks.h"
#include "stations/StationStore.h"

class StationStores {
 public:
  StationStores() = default;
  StationStores(const StationStores&) = delete;
  StationStores& operator=(const StationStores&) = delete;

  // Per-source stores: source -> call as received -> value.
  StationStore Stations;
  QHash<QString, QHash<QString, double>> PhgRanges;
  QHash<QString, QHash<QString, mapctl::Shape>> RangeCircles;
  // Per source: call upper-cased and trimmed -> breadcrumbs / track lines,
  // oldest first.
  TrackPinTables TrackPins;
  TrackLineTables TrackLines;
};
