/*
 * Keeps the per-source breadcrumb and line tables in step with the map objects they hold.
 * AddTrackPoint handles a tracked station that moved far enough: it turns the live pushpin into a
 * breadcrumb and places a new live pushpin, plus a joining line if enabled. The removal functions
 * delete map objects and table entries for one call, one source, or all three sources. The style
 * functions turn settings list indexes into a line weight and arrows.
 */
#include "map/Tracks.h"

#include "core/DialogVars.h"
#include "core/Settings.h"
#include "core/SettingsConvert.h"
#include "map/MapPushpins.h"

#include <exception>
#include <iterator>
#include <optional>

namespace {

bool IsSource(const QString& source) { return BySource<int>::IsSource(source); }

// A missing list index gives -1, which TrackBeginArrow and TrackEndArrow read as no arrows.
int TrackLineStyle() { return ListIndex("TrackLineStyle").value_or(-1); }

// Deletes every object from the map, passing over a std::exception, then empties the list so that
// no entry outlives its map object.
template <class T>
void RemoveEach(QList<T>& objects) {
  for (T& object : objects) {
    try {
      object.remove();
    } catch (const std::exception&) {
      // already gone from the map
    }
  }
  objects.clear();
}

}  // namespace

bool IsTrackedStation(const QString& source, const QString& call) {
  return IsSource(source) && TrackedStations[source].Exists(TrackedCall(call));
}

bool TakesTrackPoint(const QString& source, const QString& call, const mapctl::Pushpin& pin) {
  // The tracked check comes first, and a null pin is rejected before its note is read.
  return IsTrackedStation(source, call) && !pin.isNull() && pin.note().startsWith(source);
}

mapctl::Pushpin AddTrackPoint(TrackPinTables& TrackPins, TrackLineTables& TrackLines,
                              const QString& source, const QString& call, mapctl::Pushpin pin,
                              const mapctl::Location& L, const QString& symbolName) {
  mapctl::MapDocument* map = pin.map();
  if (!map) throw RuntimeError(kErrInvalidCall, "The pushpin has no map");
  const QString key = TrackedCall(call);
  const mapctl::Location from = pin.location();
  // Written as a negated comparison so that a NaN distance also returns a null pushpin; for
  // example, a move of 0.015 or of exactly 0.02 leaves everything unchanged.
  if (!(map->distance(L, from) > kTrackPointDistance)) return {};

  pin.setName(TrackPointName(source, call));
  // Breadcrumbs give way to the stations heard.
  pin.setLayer(mapctl::kLayerBelow);
  // The old pushpin's label is kept for the new live pushpin, while the breadcrumb's own label
  // follows the track's visibility.
  const int label = pin.nameLabel();
  TrackPins[source][key].append(pin);
  OrderedMap<bool>& visible = TrackVisible[source];
  // The first track point of a call makes its track visible.
  if (!visible.Exists(key)) visible.Set(key, true);
  const bool shown = visible.Item(key);
  pin.setNameLabel(shown ? 1 : 0);

  mapctl::Pushpin live = map->addPushpin(L, StationPushpinName(source, call));
  live.setNameLabel(label);
  live.setSymbol(SymbolNumber(symbolName));

  if (vars::frmMain.bShowTrackLine) {
    mapctl::Shape line = map->addLine(from, live.location());
    line.setLineWeight(TrackLineWeight());
    line.setBeginArrow(TrackBeginArrow());
    line.setEndArrow(TrackEndArrow());
    TrackLines[source][key].append(line);
    // The line is styled first and then stripped, the same way SetStationTrackVisible hides one.
    if (!shown) {
      line.setBeginArrow(false);
      line.setEndArrow(false);
      line.setLineVisible(false);
      line.setLineWeight(0);
    }
  }
  return live;
}

void RemoveStationTrack(TrackPinTables& TrackPins, TrackLineTables& TrackLines,
                        const QString& source, const QString& call) {
  if (!IsSource(source)) return;
  const QString key = TrackedCall(call);
  TrackPinTable& pins = TrackPins[source];
  // Uses find rather than operator[], so an unknown call leaves no empty entry; the source's table
  // itself is still created.
  if (auto it = pins.find(key); it != pins.end()) {
    RemoveEach(*it);
    pins.erase(it);
  }
  TrackLineTable& lines = TrackLines[source];
  if (auto it = lines.find(key); it != lines.end()) {
    RemoveEach(*it);
    lines.erase(it);
  }
}

void RemoveSourceTracks(TrackPinTables& TrackPins, TrackLineTables& TrackLines,
                        const QString& source) {
  if (!IsSource(source)) return;
  TrackPinTable& pins = TrackPins[source];
  for (auto& set : pins) RemoveEach(set);
  pins.clear();
  TrackLineTable& lines = TrackLines[source];
  for (auto& set : lines) RemoveEach(set);
  lines.clear();
}

void RemoveAllTracks(TrackPinTables& TrackPins, TrackLineTables& TrackLines) {
  for (const char* source : {"RF", "TCP", "FL"})
    RemoveSourceTracks(TrackPins, TrackLines, QLatin1String(source));
}

bool HasTracks(const TrackPinTables& TrackPins, const TrackLineTables& TrackLines) {
  // An emptied source table, as RemoveSourceTracks leaves it, counts as having no tracks.
  for (const TrackPinTable& t : TrackPins)
    if (!t.isEmpty()) return true;
  for (const TrackLineTable& t : TrackLines)
    if (!t.isEmpty()) return true;
  return false;
}

qint16 TrackLineWeight() {
  static constexpr qint16 kWeights[] = {0, 1, 2, 3, 4, 5, 8, 11, 13};
  const int i = ListIndex("TrackLineSize").value_or(-1);
  // For example, index 6 gives weight 8, while -1 from a missing index, or 9, gives 0.
  return i >= 0 && i < int(std::size(kWeights)) ? kWeights[i] : 0;
}

bool TrackBeginArrow() {
  const int style = TrackLineStyle();
  return style == 2 || style == 3;
}

bool TrackEndArrow() {
  const int style = TrackLineStyle();
  return style == 1 || style == 3;
}

