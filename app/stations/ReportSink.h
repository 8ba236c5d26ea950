#pragma once
// The handlers of the engine's report events, written once for the three
// sources and parametrised by the source's row (SourceRow): the radio link,
// the APRS-IS link and station-file loading each own one ReportSink.
//
// A link that also handles connection events derives from ReportSink and
// overrides those members; the report members stay here.
//
// Adding a source: fill its row in ReportSources() (ReportSink.cpp).
// Adding a handler: declare the override here, define it in ReportSink.cpp
// and use the common steps below (Rejected, ReceptionTime, NumberText; the
// tree's SetTreeNode and RefreshFolderCount; UpdateStationRecord;
// UpdateStationPushpinNote).

#include <QString>
#include <functional>

#include "EventSinks.h"
#include "stations/StationStore.h"

namespace mapctl {
class Location;
class MapControl;
class Pushpin;
}
class StationTreeView;

// The report filter of a source: sets reject (true drops the report).
using ReportFilterFn = void (*)(const QString& call, const QString& dest, double lat, double lon,
                                bool& reject);

// What differs between the sources' handlers.
struct SourceRow {
  QString source;                    // "RF", "TCP", "FL": store, tree root, note prefix
  std::function<bool()> filterOn;    // the source's filter switch
  ReportFilterFn filter = nullptr;   // the source's filter test (none: all pass)
  std::function<bool()> addSymbol;   // a pushpin for every position report
  std::function<int()> labelDefault; // name label of a new untracked pushpin
  std::function<bool()> showUnknown; // undecoded packets listed
};

// The row of "RF", "TCP" or "FL"; throws RuntimeError for another source.
const SourceRow& ReportSourceRow(const QString& source);

// Where the handlers write. Everything but stations and tree may be empty:
// without a map the map steps are skipped, without a hook nothing is done.
struct ReportTargets {
  StationStore* stations = nullptr;
  StationTreeView* tree = nullptr;
  mapctl::MapControl* map = nullptr;
  std::function<int()> trackedLabelState;                 // name label of a tracked pushpin
  std::function<void()> showMapView;                      // after centring on a tracked station
  std::function<void(const QString& line)> rawData;       // each raw line of this source
  std::function<void(const QString& path)> playSound;     // the tracked-station sound
  // A breadcrumb where a tracked station's pushpin moved: source, call, its
  // pushpin, the new location and the symbol name.
  std::function<void(const QString&, const QString&, const mapctl::Pushpin&,
                     const mapctl::Location&, const QString&)>
      addTrackPoint;
  QHash<QString, QHash<QString, double>>* phgRanges = nullptr;  // source -> call -> PHG range
  // Each message of this source: source, sender, destination, path,
  // addressee, text and number.
  std::function<void(const QString&, const QString&, const QString&, const QString&,
                     const QString&, const QString&, const QString&)>
      aprsMsg;
};

class ReportSink : public talvero::IAprsparserEvents {
 public:
  using Text = talvero::Text;

  ReportSink(const SourceRow& row, ReportTargets targets);

  const SourceRow& Row() const { return row_; }
  const QString& Source() const { return row_.source; }
  ReportTargets& Targets() { return targets_; }

  void ReportPos(Text bstrCall, Text bstrDest, Text bstrVia, double dLat, double dLon,
                 Text bstrSymbol, Text bstrComment) override;
  void ReportRawData(Text bstrRawData) override;
  void ReportStatus(Text bstrCall, Text bstrDest, Text bstrVia, double dLat, double dLon,
                    Text bstrStatus) override;
  void ReportInfo(Text bstrCall, Text bstrDest, Text bstrVia, Text bstrInfo) override;
  void ReportCapabilities(Text bstrCall, Text bstrDest, Text bstrVia,
                          Text bstrCapabilities) override;
  void ReportTime(Text bstrCall, Text bstrDest, double dLat, double dLon, int iMonth, int iDay,
                  int iHour, int iMin, int iSec, Text bstrZone, Text bstrFor) override;
  void ReportStatusTime(Text bstrCall, Text bstrDest, int day, int hour, int minute,
                        Text bstrZone) override;
  void ReportWeather(Text bstrCall, Text bstrDest, Text bstrVia, double dLat, double dLon,
                     int iWindDir, double dWindSpeed, double dTemperature, double dRain,
                     double dHumidity, double dPressure) override;
  void ReportDataExt(Text bstrCall, Text bstrDest, double dLat, double dLon, int iPower,
                     int iHeight, int iGain, Text bstrDir) override;
  void ReportPosExt(Text bstrCall, Text bstrDest, double dLat, double dLon, double dAltitude,
                    double dSpeed, double dCourse) override;
  void ReportObjectItem(Text bstrName, Text bstrDest, double dLat, double dLon, Text bstrSender,
                        int nActive) override;
  void ReportPacket(Text bstrPacket) override;
  void ReportAprsMsg(Text bstrCall, Text bstrDest, Text bstrVia, Text bstrRecipient,
                     Text bstrAprsMsg, Text bstrMsgID) override;

  // The two-digit text of a time field (below 0: "00").
  static QString TwoDigits(int value);
  // The PHG range in miles; throws RuntimeError when 2 x height overflows.
  static double PhgRange(int power, int height, int gain);
  // Rounded half to even; throws RuntimeError outside 32 bits.
  static qint32 RoundedWhole(double value);

  // Common steps, for the handlers.
  // Filter gate: true when the source's filter is on and rejects the report.
  bool Rejected(const QString& call, const QString& dest, double lat, double lon) const;
  // The local date and time of reception as text.
  static QString ReceptionTime();
  // The decimal text of a double (up to 15 significant digits).
  static QString NumberText(double value);
  // Text of an event string (UTF-8 at the bus boundary).
  static QString Q(Text text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

 private:
  void StatusText(const QString& call, const QString& dest, const QString& via, double lat,
                  double lon, const QString& key, const QString& text);
  void TimeDetail(const QString& folder, const QString& call, const QString& text,
                  const QString& recordKey);
  void PositionMapPart(const QString& call, double lat, double lon, const QString& symbol);

  const SourceRow& row_;
  ReportTargets targets_;
};
