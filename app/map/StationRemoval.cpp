/*
 * Removes station reports and their map objects, and runs the progress display used by the long
 * passes. The commands ask the operator first, then call RemoveStation or ClearSourceReports,
 * which work through the parts bundle in turn: tracks, PHG ranges, range circles, pushpins, then
 * the station records and tree nodes. SourcePushpinPass finds a source's pushpins either by name
 * from its positions folder or by scanning every record. BusyDisplay shows the progress bar in
 * place of the last-packet box for as long as it lives. Each map step traps and logs its own
 * failure, so the stores are still emptied.
 */
#include "map/StationRemoval.h"

#include <MapControl.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QProgressBar>

#include "core/MessageBox.h"
#include "map/MapPushpins.h"
#include "map/Tracks.h"
#include "stations/StationTree.h"
#include "CaughtFailure.h"

namespace {

bool NoteOfSource(const mapctl::Pushpin& pin, const QString& source) {
  // A pushpin belongs to the source when its note begins with the source key, compared over
  // exactly the key's length.
  return pin.note().left(source.size()) == source;
}

void DeleteCircles(const RemovalParts& parts, const QString& source) {
  // The table is copied before the store is cleared, so its shapes can still be removed once the
  // store no longer lists them.
  QHash<QString, mapctl::Shape> circles = parts.rangeCircles.value(source);
  parts.rangeCircles[source].clear();
  for (mapctl::Shape& s : circles) {
    try {
      // Each shape is tried on its own, so one failing removal does not keep the rest on the map.
      s.remove();
    } catch (...) {
      kcommon::LogCaughtFailure("removing a range circle");
    }
  }
}

// The stores of a source emptied: PHG ranges, range circles, records.
void EmptySourceStores(const RemovalParts& parts, const QString& source) {
  parts.phgRanges[source].clear();
  DeleteCircles(parts, source);
  parts.stations[source].clear();
}

}  // namespace

// ---------------------------------------------------------------- busy display

BusyDisplay::BusyDisplay(const RemovalParts& parts) : parts_(parts) {
  // The wait cursor and progress bar stay up until the destructor undoes these four steps.
  parts_.window.setCursor(Qt::WaitCursor);
  parts_.progress.setValue(0);
  parts_.lastPacket.hide();
  parts_.progress.show();
}

BusyDisplay::~BusyDisplay() {
  // Runs on normal exit and during exception unwinding alike, so a pass that throws still restores
  // the last-packet box and the cursor.
  parts_.progress.setValue(0);
  parts_.progress.hide();
  parts_.lastPacket.show();
  parts_.window.unsetCursor();
}

void BusyDisplay::Step(int i, int total) {
  // A zero total or an overshoot is ignored; for example i = 3 of 12 sets the bar to 25.
  if (total <= 0 || i > total) return;
  parts_.progress.setValue(int(double(i) / double(total) * 100.0));
}

void SourcePushpinPass(const RemovalParts& parts, const QString& source,
                       const std::function<void(mapctl::Pushpin&)>& action, BusyDisplay* busy) {
  mapctl::MapDocument& map = parts.map.map();
  // n counts the records of data set 1, or is 0 when the map has none.
  const int n = map.dataSetCount() > 0 ? map.dataSet(1).recordCount() : 0;
  const StationTreeItem folder = parts.tree.Node(FolderKey(source, kFolderPositions));
  const int c = folder ? folder.childCount() : 0;
  // Picks the smaller pass. With 40 stations in the positions folder against 500 records, each of
  // the 40 is looked up by name; otherwise every record is scanned. The names are copied out
  // before any action runs.
  if (c < n) {
    QStringList names;
    for (int r = 0; r < c; ++r) names.append(folder.child(r).text(0));
    int i = 0;
    for (const QString& name : names) {
      mapctl::Pushpin pin = map.findPushpin(StationPushpinName(source, name));
      // A pushpin found by name is still acted on only when its note matches the source.
      if (pin && NoteOfSource(pin, source)) action(pin);
      if (busy) busy->Step(++i, c);
    }
  } else if (n >= 1) {
    mapctl::Recordset records = map.dataSet(1).queryAllRecords();
    records.moveFirst();
    int i = 0;
    while (!records.eof()) {
      mapctl::Pushpin pin = records.pushpin();
      if (NoteOfSource(pin, source)) action(pin);
      if (busy) busy->Step(++i, n);
      records.moveNext();
    }
  }
}

// ---------------------------------------------------------------- operations

void RemoveStation(const RemovalParts& parts, const QString& source, const QString& folderKey,
                   const QString& call) {
  // For a report outside the positions folder nothing in the stores or on the map is touched;
  // RemoveSelectedStation still removes its tree node.
  if (folderKey != FolderKey(source, kFolderPositions)) return;
  try {
    // Each step has its own catch, so a failing track removal does not stop the range, circle,
    // pushpin and record removal after it.
    RemoveStationTrack(parts.trackPins, parts.trackLines, source, call);
  } catch (...) {
    kcommon::LogCaughtFailure("removing a station's track");
  }
  parts.phgRanges[source].remove(call);
  if (parts.rangeCircles[source].contains(call)) {
    mapctl::Shape circle = parts.rangeCircles[source].take(call);
    try {
      circle.remove();
    } catch (...) {
      kcommon::LogCaughtFailure("removing a station's range circle");
    }
  }
  try {
    // Without an active map the pushpin step is skipped, and the record is still removed below.
    if (mapctl::MapDocument* map = parts.map.activeMap()) {
      mapctl::Pushpin pin = map->findPushpin(StationPushpinName(source, call));
      if (pin && NoteOfSource(pin, source)) pin.remove();
    }
  } catch (...) {
    kcommon::LogCaughtFailure("removing a station's pushpin");
  }
  // The record goes last, after everything drawn from it.
  parts.stations[source].remove(call);
}

void ClearSourceReports(const RemovalParts& parts, const QString& source) {
  try {
    RemoveSourceTracks(parts.trackPins, parts.trackLines, source);
  } catch (...) {
    kcommon::LogCaughtFailure("removing a source's tracks");
  }
  // A source with no tree root has only its stores emptied: no progress display, no pushpin pass
  // and no folders rebuilt.
  if (!parts.tree.Exists(source)) {
    EmptySourceStores(parts, source);
    return;
  }
  // The display lives until the function returns, so it also covers emptying the stores and
  // rebuilding the folders.
  BusyDisplay busy(parts);
  try {
    SourcePushpinPass(parts, source, [](mapctl::Pushpin& pin) { pin.remove(); }, &busy);
  } catch (...) {
    kcommon::LogCaughtFailure("removing a source's pushpins");
  }
  EmptySourceStores(parts, source);
  StationTreeView* tv = &parts.tree;
  for (const QString& folder : {kFolderPositions, kFolderStatus, kFolderWeather, kFolderUnknown})
    tv->RemoveNode(FolderKey(source, folder));
  // The four folders are removed and made again empty; the second argument is true only for the RF
  // source.
  tv->AddSourceFolders(source, source == kSourceRF);
}

// ---------------------------------------------------------------- commands

void RemoveSelectedStation(const RemovalParts& parts) {
  const StationTreeItem node = parts.tree.currentItem();
  if (!node || !node.parent() || !node.parent().parent()) return;
  const QString key = node.Key();
  const QString source = node.parent().parent().Key();
  const QString folder = node.parent().Key();
  const QString received = node.text(0);
  // The trimmed, upper-cased call only fills the question; RemoveStation gets the text as it
  // appears in the tree.
  const QString call = received.trimmed().toUpper();
  if (!AskYesNo(&parts.window, QStringLiteral("Are you sure you want to delete report for ") + call +
                           QStringLiteral("?")))
    return;
  // The tree may have changed while the question was open.
  if (!parts.tree.Exists(key)) return;
  RemoveStation(parts, source, folder, received);
  // The node is removed by its key even when RemoveStation left the stores untouched because of
  // the folder.
  parts.tree.RemoveNode(key);
  parts.tree.UpdateFolderCounts(source);
}

void ClearSelectedSource(const RemovalParts& parts) {
  const StationTreeItem node = parts.tree.currentItem();
  if (!node) return;
  const QString source = node.Key();
  if (!AskYesNo(&parts.window, QStringLiteral("Are you sure you want to delete all ") + source +
                           QStringLiteral(" reports?")))
    return;
  try {
    ClearSourceReports(parts, source);
    if (const StationTreeItem root = parts.tree.Node(source))
      parts.tree.SetNodeText(root, StationTreeView::RootCaption(source));
  } catch (...) {
    kcommon::LogCaughtFailure("deleting a source's reports");
  }
}

void ClearAllReports(const RemovalParts& parts) {
  if (!AskYesNo(&parts.window, QStringLiteral("Are you sure you want to delete all reports?"))) return;
  try {
    // A throw that escapes one source skips the remaining sources and all of the caption updates.
    for (const QString& source : kStationSources) ClearSourceReports(parts, source);
    for (const QString& source : kStationSources)
      if (const StationTreeItem root = parts.tree.Node(source))
        parts.tree.SetNodeText(root, StationTreeView::RootCaption(source));
  } catch (...) {
    kcommon::LogCaughtFailure("deleting all reports");
  }
}

void UnloadSelectedFolder(const RemovalParts& parts) {
  const StationTreeItem node = parts.tree.currentItem();
  if (!node) return;
  const QString source = node.Key();
  // RF and TCP roots are never unloaded here.
  if (source == kSourceRF || source == kSourceTCP) return;
  if (!AskYesNo(&parts.window, QStringLiteral("Are you sure you want to unload all ") + node.text(0) +
                           QStringLiteral(" reports?")))
    return;
  // Checked again because the tree may have changed while the question was open.
  if (!parts.tree.Exists(source)) return;
  // A running load stops at once: no line of it reaches the handlers after.
  if (parts.stopFileLoading) parts.stopFileLoading();
  try {
    BusyDisplay busy(parts);
    // One try block covers the pass, the stores and the tree node, so if the pass throws, the
    // stores and node stay as they were.
    SourcePushpinPass(parts, source, [](mapctl::Pushpin& pin) { pin.remove(); }, &busy);
    EmptySourceStores(parts, source);
    // The whole root is removed, unlike ClearSourceReports, which makes the folders again.
    parts.tree.RemoveNode(source);
  } catch (...) {
    kcommon::LogCaughtFailure("unloading the station-file reports");
  }
}
