#pragma once
// The per-source report filters: which station reports are dropped before the
// report handlers touch the store, the tree or the map.
//
// Each filter reads its source's FilterTexts ("rfFilterDest", "rfFilterReject",
// "rfFilterCall", "rfFilterRange", "rfFilterLat", "rfFilterLon" and their "tcp"
// and "fl" twins), its TrackedStations list and the filter dialog's flags
// (vars::frmFilter) afresh on every call. The range is compared in the map's
// current distance unit.

#include <QString>
#include <QStringView>

namespace mapctl {
class MapControl;
class MapDocument;
}

// The pattern language of the filter lists: "?" any one character, "*" any
// run of characters, "#" one digit, "[...]" one of the listed characters
// ("A-Z" a range written low to high), "[!...]" one character not listed;
// anything else compares exactly. Inside brackets "*", "?" and "#" stand for
// themselves, and "-" at the start or the end of the list too.
//
// True when the whole value matches the whole pattern. A malformed pattern (an
// unclosed "[", a range written high to low) sets `malformed` and answers false.
bool MatchesPattern(QStringView value, QStringView pattern, bool* malformed = nullptr);

// True when the value matches one of the space-separated patterns of the list,
// tried in order; a malformed pattern ends the test with false at that piece.
bool MatchesPatternList(const QString& value, const QString& list);
// The same with an out-parameter, as the handlers' callers write it.
inline void MatchesPatternList(const QString& value, const QString& list, bool& matched) {
  matched = MatchesPatternList(value, list);
}

// The decision of the source's filter ("RF", "TCP" or "FL"): true when the
// report is dropped. `call` is the station's call (an object's or item's
// name), `dest` the packet's destination, lat/lon the report's position in
// decimal degrees (-1000 for a report without one). `map` gives the distance
// of the range filter; without a map, or when the map or a range text fails,
// the report is accepted. Another source is accepted.
bool RejectReport(const QString& source, const mapctl::MapDocument* map, const QString& call,
                  const QString& dest, double lat, double lon);

// The three decision procedures; they store the decision in `reject`.
void FilterRfReport(const mapctl::MapDocument* map, const QString& call, const QString& dest,
                    double lat, double lon, bool& reject);
void FilterTcpReport(const mapctl::MapDocument* map, const QString& call, const QString& dest,
                     double lat, double lon, bool& reject);
void FilterFlReport(const mapctl::MapDocument* map, const QString& call, const QString& dest,
                    double lat, double lon, bool& reject);

// The same, measuring on the active map of the control set by
// SetReportFilterMap (none: the range filter cannot measure and accepts).
void FilterRfReport(const QString& call, const QString& dest, double lat, double lon, bool& reject);
void FilterTcpReport(const QString& call, const QString& dest, double lat, double lon, bool& reject);
void FilterFlReport(const QString& call, const QString& dest, double lat, double lon, bool& reject);
// The map control whose active map the filters above measure on (the main
// window's); forgotten when the control is destroyed.
void SetReportFilterMap(mapctl::MapControl* control);

// The source's filter switch (bRFFilterOn, bTCPFilterOn, bFLFilterOn); false
// for another source. The handlers call the filter only while it is set.
bool ReportFilterOn(const QString& source);
// Sets the switch (the pop-up menu's toggle); another source is ignored.
void SetReportFilterOn(const QString& source, bool on);

// The FilterTexts key of a source's filter item: FilterKey("TCP", "Range") is
// "tcpFilterRange".
QString FilterKey(const QString& source, const QString& item);
