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
  using PhgRangeTables = QHash<QString, QHash<QString, double>>;
  using RangeCircleTables = QHash<QString, QHash<QString, mapctl::Shape>>;

  StationStores() = default;
  StationStores(const StationStores&) = delete;
  StationStores& operator=(const StationStores&) = delete;

  // Per-source stores: source -> call as received -> value.
  StationStore& Stations() { return Stations_; }
  const StationStore& Stations() const { return Stations_; }
  PhgRangeTables& PhgRanges() { return PhgRanges_; }
  const PhgRangeTables& PhgRanges() const { return PhgRanges_; }
  RangeCircleTables& RangeCircles() { return RangeCircles_; }
  const RangeCircleTables& RangeCircles() const { return RangeCircles_; }
  // Per source: call upper-cased and trimmed -> breadcrumbs / track lines,
  // oldest first.
  TrackPinTables& TrackPins() { return TrackPins_; }
  const TrackPinTables& TrackPins() const { return TrackPins_; }
  TrackLineTables& TrackLines() { return TrackLines_; }
  const TrackLineTables& TrackLines() const { return TrackLines_; }

 private:
  StationStore Stations_;
  PhgRangeTables PhgRanges_;
  RangeCircleTables RangeCircles_;
  TrackPinTables TrackPins_;
  TrackLineTables TrackLines_;
};
