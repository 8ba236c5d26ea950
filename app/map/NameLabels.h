#pragma once
// Pushpin name labels: the commands that show or hide them for every
// pushpin, for one source's pushpins or for tracked stations only, and the
// defaults they leave for pushpins made later ("ShowRFNames",
// "ShowTCPNames", the station-file option bFLShow, TrackedLabelState).
//
// Each command traps its failures: the busy display ends and the command
// ends silently, keeping what it already did.

#include <QString>
#include <functional>

class BusyDisplay;
class MapDocumentState;
struct RemovalParts;
namespace mapctl {
class MapControl;
class Pushpin;
}

// Hide All / Show All Station Names: "ShowRFNames", "ShowTCPNames" and
// TrackedLabelState to 0 / 1 (bFLShow unchanged), every pushpin relabelled.
void SetAllStationNames(const RemovalParts& parts, MapDocumentState& doc, bool show);
// Show Tracked Stations Only: "ShowRFNames", "ShowTCPNames" 0, bFLShow false,
// TrackedLabelState 1; a pushpin is labelled when the part of its name
// before "(" is tracked in any source.
void ShowTrackedStationsOnly(const RemovalParts& parts, MapDocumentState& doc);
// Show / Hide S Station Names for the root key S ("RF", "TCP", "FL"): the
// source's default, then the source's pushpins. Another key does nothing.
void SetSourceStationNames(const RemovalParts& parts, const QString& source, bool show);

// The call a pushpin name stands for: the part before the first "(",
// trimmed and upper-cased.
QString PushpinCall(const QString& pushpinName);
// True when the call is tracked in the RF, TCP or FL list.
bool TrackedInAnySource(const QString& call);

// True when the map holds a data set (a pushpin was ever added).
bool MapHasDataSet(mapctl::MapControl& mpCtrl);
// Runs `action` on every pushpin of the map's first data set in record
// order, with progress; nothing when the map has no data set. Map failures
// pass to the caller.
void AllPushpinsPass(mapctl::MapControl& mpCtrl, BusyDisplay& busy,
                     const std::function<void(mapctl::Pushpin&)>& action);
