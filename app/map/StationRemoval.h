#pragma once
// Taking reports away again: one station, one source, all sources, and the
// reports read from station files; plus the busy display and the source
// pushpin pass that the label commands share.

#include <QHash>
#include <QString>
#include <functional>

#include "map/Tracks.h"
#include "stations/StationStore.h"

class QProgressBar;
class QWidget;
class StationTreeView;
namespace mapctl {
class MapControl;
class Pushpin;
class Shape;
}  // namespace mapctl

// What taking reports away works on: the window's stores, tree and map, and
// the widgets of its busy display.
struct RemovalParts {
  QWidget& window;
  QProgressBar& progress;
  QWidget& lastPacket;
  mapctl::MapControl& map;
  StationTreeView& tree;
  StationStore& stations;
  QHash<QString, QHash<QString, double>>& phgRanges;
  QHash<QString, QHash<QString, mapctl::Shape>>& rangeCircles;
  TrackPinTables& trackPins;
  TrackLineTables& trackLines;
  std::function<void()> stopFileLoading;
};

// The busy display of long passes: hourglass, the progress bar in place of
// the last-packet box. Ends (bar hidden, box and pointer back) when it goes
// out of scope, also on a failure.
class BusyDisplay {
 public:
  explicit BusyDisplay(const RemovalParts& parts);
  ~BusyDisplay();
  BusyDisplay(const BusyDisplay&) = delete;
  BusyDisplay& operator=(const BusyDisplay&) = delete;
  // Step i (from 1) of a pass over `total` items: progress Int(i / total * 100).
  void Step(int i, int total);

 private:
  const RemovalParts& parts_;
};

// Applies `action` to every pushpin of the source, walking the smaller of the
// source's positions folder and the map's pushpin set; a pushpin belongs to
// the source when its note begins with it. Counts first (n, then c), then
// `busy` shows the progress (may be null). Map failures pass to the caller.
void SourcePushpinPass(const RemovalParts& parts, const QString& source,
                       const std::function<void(mapctl::Pushpin&)>& action, BusyDisplay* busy);

// Removes a station of a positions folder from the stores and the map: its
// track (looked up by the call upper-cased), its PHG range, range circle,
// pushpin and record (looked up by the call as given). Does nothing for
// another folder. Never fails.
void RemoveStation(const RemovalParts& parts, const QString& source, const QString& folderKey,
                   const QString& call);

// Removes every station of the source from the stores, the map and the tree
// and gives the source four fresh empty folders. The root's text stays. A
// source without a root has its tracks and stores cleared only.
void ClearSourceReports(const RemovalParts& parts, const QString& source);

// The menu commands; each acts on the tree's selected node and asks first.
void RemoveSelectedStation(const RemovalParts& parts);   // "Delete Report"
void ClearSelectedSource(const RemovalParts& parts);     // "Delete RF Reports" ...
void ClearAllReports(const RemovalParts& parts);         // "Delete all Reports"
void UnloadSelectedFolder(const RemovalParts& parts);    // "Unload" of the "FL" root
