/*
 * Carries out the track commands of a station node. TrackStationNode turns a tree node three
 * levels deep into a TrackNode. StartTracking and StopTracking change TrackedStations for its
 * source, then relabel every map pushpin whose name contains the node's text.
 * SetStationTrackVisible records the track's visibility and restyles its breadcrumbs and lines,
 * running each map step through Skipping so that one failing object does not stop the rest.
 */
#include "map/TrackCommands.h"

#include <MapControl.h>

#include <exception>
#include <optional>

#include "core/DialogVars.h"
#include "core/Settings.h"
#include "core/SettingsConvert.h"
#include "map/NameLabels.h"
#include "map/StationRemoval.h"
#include "stations/StationKeys.h"
#include "stations/StationTree.h"
#include "CaughtFailure.h"


namespace {

bool IsSource(const QString& s) { return BySource<int>::IsSource(s); }

// Runs one step and logs a std::exception with the place Skipping was called from, since the
// default argument is taken at the call; other exception types still pass to the caller.
template <class F>
void Skipping(F&& step, kcommon::SourcePlace where = kcommon::SourcePlace::current()) {
  try {
    step();
  } catch (const std::exception&) {
    kcommon::LogCaughtFailure("a step of a track command", where);
  }
}

// The busy display is built only once the map has a data set. It lives in an optional so that its
// destructor ends the display even when the pass throws; any failure is logged and ends the
// relabelling.
void Relabel(const RemovalParts& parts, const TrackNode& node, int label) {
  std::optional<BusyDisplay> busy;
  try {
    if (!MapHasDataSet(parts.map)) return;
    busy.emplace(parts);
    AllPushpinsPass(parts.map, *busy, [&](mapctl::Pushpin& pin) {
      if (pin.name().contains(node.text)) pin.setNameLabel(label);
    });
  } catch (...) {
    kcommon::LogCaughtFailure("relabelling a tracked station");
  }
}

}  // namespace

std::optional<TrackNode> TrackStationNode(const StationTreeItem& node) {
  if (!node) return std::nullopt;
  const StationTreeItem folder = node.parent();
  if (!folder) return std::nullopt;
  const StationTreeItem root = folder.parent();
  // Only a node exactly three levels deep qualifies, because the root must have no parent.
  if (!root || root.parent()) return std::nullopt;
  const QString source = root.Key();
  if (folder.Key() == FolderKey(source, kFolderUnknown)) return std::nullopt;
  const QString text = node.text(0);
  return TrackNode{source, TrackedCall(text), text};
}

void SetStationTrackVisible(TrackPinTables& TrackPins, TrackLineTables& TrackLines,
                            const QString& source, const QString& call, bool visible) {
  if (!IsSource(source)) return;
  const QString key = TrackedCall(call);
  // Recorded before restyling, so track points that AddTrackPoint lays later for this call take
  // the new visibility.
  Skipping([&] { TrackVisible[source].Set(key, visible); });
  for (mapctl::Pushpin& pin : TrackPins[source][key])
    Skipping([&] { pin.setNameLabel(visible ? 1 : 0); });
  for (mapctl::Shape& line : TrackLines[source][key]) {
    // A hidden line also loses its arrows and weight, the same way AddTrackPoint hides one; a
    // shown line takes the current style settings.
    if (visible) {
      Skipping([&] { line.setLineVisible(true); });
      Skipping([&] { line.setBeginArrow(TrackBeginArrow()); });
      Skipping([&] { line.setEndArrow(TrackEndArrow()); });
      Skipping([&] { line.setLineWeight(TrackLineWeight()); });
    } else {
      Skipping([&] { line.setLineVisible(false); });
      Skipping([&] { line.setBeginArrow(false); });
      Skipping([&] { line.setEndArrow(false); });
      Skipping([&] { line.setLineWeight(0); });
    }
  }
  // Looking the lists up must not leave empty entries behind.
  if (TrackPins[source][key].isEmpty()) TrackPins[source].remove(key);
  if (TrackLines[source][key].isEmpty()) TrackLines[source].remove(key);
}

int SourceLabelDefault(const QString& source) {
  if (source == kSourceRF) return ToInteger(AppSettings.Item(QStringLiteral("ShowRFNames")));
  if (source == kSourceTCP) return ToInteger(AppSettings.Item(QStringLiteral("ShowTCPNames")));
  // Any other source, such as "FL", follows the import dialog's flag as 1 or 0.
  return vars::frmImport.bFLShow ? 1 : 0;
}

void StartTracking(const RemovalParts& parts, int trackedLabel, const TrackNode& node) {
  // The call is entered only when it is missing; a failing lookup is logged and the relabelling is
  // skipped.
  try {
    if (IsSource(node.source) && !TrackedStations[node.source].Exists(node.call))
      TrackedStations[node.source].Set(node.call, node.call);
  } catch (...) {
    kcommon::LogCaughtFailure("starting to track a station");
    return;
  }
  Relabel(parts, node, trackedLabel);
}

void StopTracking(const RemovalParts& parts, const TrackNode& node) {
  int label = 0;
  try {
    if (IsSource(node.source) && TrackedStations[node.source].Exists(node.call))
      TrackedStations[node.source].Remove(node.call);
    // The label is read inside the try, so a failing settings read also ends the command before
    // any relabelling.
    label = SourceLabelDefault(node.source);
  } catch (...) {
    kcommon::LogCaughtFailure("stopping to track a station");
    return;
  }
  Relabel(parts, node, label);
}
