#pragma once
// Taking reports away again: one station, one source, all sources, and the
// reports read from station files; plus the busy display and the source
// pushpin pass that the label commands share.

#include <QString>
#include <functional>

class frmMain;
namespace mapctl {
class Pushpin;
}

// The busy display of long passes: hourglass, the progress bar in place of
// the last-packet box. Ends (bar hidden, box and pointer back) when it goes
// out of scope, also on a failure.
class BusyDisplay {
 public:
  explicit BusyDisplay(frmMain& form);
  ~BusyDisplay();
  BusyDisplay(const BusyDisplay&) = delete;
  BusyDisplay& operator=(const BusyDisplay&) = delete;
  // Step i (from 1) of a pass over `total` items: progress Int(i / total * 100).
  void Step(int i, int total);

 private:
  frmMain& form_;
};

// Applies `action` to every pushpin of the source, walking the smaller of the
// source's positions folder and the map's pushpin set; a pushpin belongs to
// the source when its note begins with it. Counts first (n, then c), then
// `busy` shows the progress (may be null). Map failures pass to the caller.
void SourcePushpinPass(frmMain& form, const QString& source,
                       const std::function<void(mapctl::Pushpin&)>& action, BusyDisplay* busy);

// Removes a station of a positions folder from the stores and the map: its
// track (looked up by the call upper-cased), its PHG range, range circle,
// pushpin and record (looked up by the call as given). Does nothing for
// another folder. Never fails.
void RemoveStation(frmMain& form, const QString& source, const QString& folderKey,
                   const QString& call);

// Removes every station of the source from the stores, the map and the tree
// and gives the source four fresh empty folders. The root's text stays. A
// source without a root has its tracks and stores cleared only.
void ClearSourceReports(frmMain& form, const QString& source);

// The menu commands; each acts on the tree's selected node and asks first.
void RemoveSelectedStation(frmMain& form);   // "Delete Report"
void ClearSelectedSource(frmMain& form);     // "Delete RF Reports" ...
void ClearAllReports(frmMain& form);         // "Delete all Reports"
void UnloadSelectedFolder(frmMain& form);    // "Unload" of the "FL" root

// Connects the four menu items to their commands.
void ConnectStationRemoval(frmMain& form);
