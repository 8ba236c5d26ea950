#pragma once
// The track commands of a station node: start and stop tracking (with the
// relabelling of the station's pushpins), show, hide and remove its track.
// The window's menu handlers call these with the tree's selected node.

#include <QString>
#include <optional>

#include "map/Tracks.h"

class StationTreeItem;
struct RemovalParts;

// A station node the track commands act on.
struct TrackNode {
  QString source;  // the root's key: "RF", "TCP", "FL"
  QString call;    // the node's text, upper-cased and trimmed (table key)
  QString text;    // the node's text as shown
};

// The node as a station for the track commands: a node whose grandparent is
// a source root. Nodes of an "Unknown" folder hold packet lines, not calls,
// and give none.
std::optional<TrackNode> TrackStationNode(const StationTreeItem& node);

// Show Track / Hide Track: TrackVisible, the breadcrumbs' labels and the
// lines (shown lines take the current style). A failing step is skipped.
void SetStationTrackVisible(TrackPinTables& TrackPins, TrackLineTables& TrackLines,
                            const QString& source, const QString& call, bool visible);

// Start / Stop Tracking: enters or removes the call in TrackedStations, then
// relabels every pushpin whose name contains the node's text
// (TrackedLabelState when starting, the source's label default when
// stopping). Failures end the command silently.
// trackedLabel: the label of tracked stations (TrackedLabelState).
void StartTracking(const RemovalParts& parts, int trackedLabel, const TrackNode& node);
void StopTracking(const RemovalParts& parts, const TrackNode& node);

// The label default of a source's untracked pushpins.
int SourceLabelDefault(const QString& source);
