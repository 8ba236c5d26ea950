#pragma once
// Station tracks: the per-source tables of breadcrumb pushpins and track
// lines, the laying of a track point by the position handlers, and the line
// styles and moving-station colour read from the settings.
//
// Every table is keyed by the call upper-cased and trimmed (TrackedCall), so
// a call received in lower case or with blanks finds its track.

#include <QHash>
#include <QList>
#include <QString>

#include <MapDocument.h>

// Per source ("RF", "TCP", "FL"): TrackedCall(call) -> the station's
// breadcrumbs, oldest first.
using TrackPinTable = QHash<QString, QList<mapctl::Pushpin>>;
using TrackPinTables = QHash<QString, TrackPinTable>;
// Per source: TrackedCall(call) -> the station's track lines, oldest first.
using TrackLineTable = QHash<QString, QList<mapctl::Shape>>;
using TrackLineTables = QHash<QString, TrackLineTable>;

// Map distance a tracked station must move to leave a track point.
inline constexpr double kTrackPointDistance = 0.02;

// True when the call (trimmed, upper-cased) is in TrackedStations(source);
// false for another source.
bool IsTrackedStation(const QString& source, const QString& call);

// True when a position report of a tracked station goes through AddTrackPoint:
// the call is tracked, its live pushpin exists and the pin's note begins with
// the source. Map failures pass to the caller.
bool TakesTrackPoint(const QString& source, const QString& call, const mapctl::Pushpin& pin);

// Lays a track point for a report of `call` (as received) of `source` whose
// live pushpin `pin` is to go to `L`. When the map distance is not greater
// than kTrackPointDistance nothing changes and a null pushpin is returned.
// Otherwise `pin` becomes a breadcrumb (TrackPointName, label by the track's
// visibility, entered in TrackPins), a new live pushpin takes the station's
// name at L with pin's former label and the symbol of `symbolName`, and, while
// bShowTrackLine is set, a line joins the two (entered in TrackLines; hidden
// and weightless while the track is hidden). Returns the new live pushpin.
// Reads TrackVisible, vars::frmMain.bShowTrackLine and AppSettings; map
// failures pass to the caller, leaving what was done.
mapctl::Pushpin AddTrackPoint(TrackPinTables& TrackPins, TrackLineTables& TrackLines,
                              const QString& source, const QString& call, mapctl::Pushpin pin,
                              const mapctl::Location& L, const QString& symbolName);

// Deletes the station's breadcrumbs and lines from the map and their entries
// (call upper-cased and trimmed). A failing deletion is passed over. The live
// pushpin, TrackVisible and TrackedStations stay.
void RemoveStationTrack(TrackPinTables& TrackPins, TrackLineTables& TrackLines,
                        const QString& source, const QString& call);
// The same for every station of one source, and for "RF", "TCP", "FL" in turn.
void RemoveSourceTracks(TrackPinTables& TrackPins, TrackLineTables& TrackLines,
                        const QString& source);
void RemoveAllTracks(TrackPinTables& TrackPins, TrackLineTables& TrackLines);
// True while any source holds a breadcrumb or line entry.
bool HasTracks(const TrackPinTables& TrackPins, const TrackLineTables& TrackLines);

// Weight of new track lines from "TrackLineSize": 0..8 give 0, 1, 2, 3, 4, 5,
// 8, 11, 13; any other value 0.
qint16 TrackLineWeight();
// Arrows of new track lines from "TrackLineStyle": 0 none, 1 end, 2 begin,
// 3 both; any other value none.
bool TrackBeginArrow();
bool TrackEndArrow();
