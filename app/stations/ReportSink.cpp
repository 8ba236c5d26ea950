/*
 * Receives one source's decoded reports and writes them into the station tree, the station
 * records, the map pushpins and the PHG range table. A ReportSink pairs a SourceRow from kRows,
 * found with ReportSourceRow, with its ReportTargets. Most Report* entries first ask Rejected,
 * which runs the row's filter only while the row's switch is on. They then set tree nodes, refresh
 * the folder count and update the record, inside catch-all blocks that log the failure and end the
 * handling. Position reports also place or move the pushpin and may follow a tracked station and
 * play its sound; messages skip the filter and go to the aprsMsg callback.
 */
#include "ReportSink.h"

#include <MapControl.h>

#include <QDateTime>
#include <cmath>
#include <limits>
#include <QFileInfo>
#include <QLocale>

#include "core/DialogVars.h"
#include "core/Settings.h"
#include "core/SettingsConvert.h"
#include "stations/ReportFilter.h"
#include "stations/StationPushpins.h"
#include "stations/StationTree.h"
#include "CaughtFailure.h"

namespace {

// The setting text is converted with ToInteger and becomes the name-label state of new untracked
// pushpins.
int SettingNumber(const char* key) {
  return ToInteger(AppSettings.Item(QLatin1String(key)));
}

// Report filters of the three sources.
constexpr ReportFilterFn kRfFilter = FilterRfReport;
constexpr ReportFilterFn kTcpFilter = FilterTcpReport;
constexpr ReportFilterFn kFlFilter = FilterFlReport;

// One row per source. Its lambdas read the dialog flags and settings when called, so a change
// takes effect with the next report. Entries are in this order: source, filter switch, filter,
// add-symbol switch, default label and show-unknown switch. The FL label default is 1 or 0 from
// bFLShow.
const SourceRow kRows[] = {
    {kSourceRF, [] { return vars::frmFilter.bRFFilterOn; }, kRfFilter,
     [] { return vars::commDialog.bAddRFSymbol; }, [] { return SettingNumber("ShowRFNames"); },
     [] { return vars::frmMain.ShowRFUnknown; }},
    {kSourceTCP, [] { return vars::frmFilter.bTCPFilterOn; }, kTcpFilter,
     [] { return vars::frmTcp.bAddTCPSymbol; }, [] { return SettingNumber("ShowTCPNames"); },
     [] { return vars::frmMain.ShowTCPUnknown; }},
    {kSourceFL, [] { return vars::frmFilter.bFLFilterOn; }, kFlFilter,
     [] { return vars::frmImport.bFLAdd; }, [] { return vars::frmImport.bFLShow ? 1 : 0; },
     [] { return vars::frmMain.ShowFLUnknown; }},
};

}  // namespace

// A linear search over the three rows; any other source throws RuntimeError with kErrInvalidCall.
const SourceRow& ReportSourceRow(const QString& source) {
  for (const SourceRow& row : kRows)
    if (row.source == source) return row;
  throw RuntimeError(kErrInvalidCall, "Unknown source: " + source.toStdString());
}

ReportSink::ReportSink(const SourceRow& row, ReportTargets targets)
    : row_(row), targets_(std::move(targets)) {}

bool ReportSink::Rejected(const QString& call, const QString& dest, double lat,
                          double lon) const {
  // A missing switch callback or filter means no filtering, so the report is kept.
  if (!row_.filterOn || !row_.filterOn() || !row_.filter) return false;
  bool reject = false;
  try {
    // Any throw from the filter keeps the report.
    row_.filter(call, dest, lat, lon, reject);
  } catch (...) {
    kcommon::LogCaughtFailure("applying a report filter");
    return false;
  }
  return reject;
}

// The text is cached in statics and rebuilt only when the whole second or the default locale
// changes, so all reports within one second share one text.
QString ReportSink::ReceptionTime() {
  // Made once a second: the local time's zone is looked up on every call.
  static qint64 second = -1;
  static QLocale locale;
  static QString text;
  const qint64 now = QDateTime::currentMSecsSinceEpoch() / 1000;
  const QLocale current;
  if (now != second || current != locale) {
    second = now;
    locale = current;
    // Local time in the current locale's short format, to the second just passed.
    text = current.toString(QDateTime::fromSecsSinceEpoch(now), QLocale::ShortFormat);
  }
  return text;
}

// Up to 15 significant digits with trailing zeros dropped: 12.3400 gives "12.34" and 1e-7 gives
// "1e-07".
QString ReportSink::NumberText(double value) { return QString::number(value, 'g', 15); }

// ---------------------------------------------------------------- ReportPos

void ReportSink::ReportPos(Text bstrCall, Text bstrDest, Text bstrVia, double dLat, double dLon,
                           Text bstrSymbol, Text bstrComment) {
  const QString call = Q(bstrCall), dest = Q(bstrDest);
  // The filter runs before anything else is read or written, so a dropped report leaves no trace.
  if (Rejected(call, dest, dLat, dLon)) return;
  const QString received = ReceptionTime();
  const QString via = Q(bstrVia), symbol = Q(bstrSymbol), comment = Q(bstrComment);

  // The map part runs first in its own try block, so a map failure does not stop the tree and
  // record writes that follow.
  if (targets_.map) {
    try {
      PositionMapPart(call, dLat, dLon, symbol);
    } catch (...) {
      kcommon::LogCaughtFailure("placing a station on the map");
      // The map part ends; tree, counts, record and note are still written.
    }
  }

  try {
    const QString& S = row_.source;
    StationTreeView& tree = *targets_.tree;
    const QString folder = FolderKey(S, kFolderPositions);
    const QString station = StationNodeKey(folder, call);
    const QString lat = NumberText(dLat), lon = NumberText(dLon);
    const QString deg = QStringLiteral("\u00B0");
    // The station node goes under the source's Positions folder and uses the report's symbol as
    // its image.
    tree.SetTreeNode(folder, station, call, symbol);
    tree.SetTreeNode(station, DetailNodeKey(station, QStringLiteral("Lat")),
                     QStringLiteral("Lat: ") + lat + deg, QStringLiteral("Parallel"));
    tree.SetTreeNode(station, DetailNodeKey(station, QStringLiteral("Lon")),
                     QStringLiteral("Lon: ") + lon + deg, QStringLiteral("Parallel"));
    tree.SetTreeNode(station, DetailNodeKey(station, QStringLiteral("Path")),
                     QStringLiteral("Path: ") + via, QStringLiteral("Path"));
    // The tree gets a Comment node only when the comment is not empty, but the record below
    // receives the comment even when it is empty.
    if (!comment.isEmpty())
      tree.SetTreeNode(station, DetailNodeKey(station, QStringLiteral("Comment")), comment,
                       QStringLiteral("Info"));
    tree.SetTreeNode(station, DetailNodeKey(station, QStringLiteral("Received")),
                     QStringLiteral("Received: ") + received, QStringLiteral("Received"));
    // The folder count is refreshed after the nodes are set, so a new station is counted.
    tree.RefreshFolderCount(S, kFolderPositions);
    UpdateStationRecord(*targets_.stations, S, call,
                        {{QStringLiteral("Lat"), lat},
                         {QStringLiteral("Lon"), lon},
                         {QStringLiteral("PositionPath"), via},
                         {QStringLiteral("Symbol"), symbol},
                         {QStringLiteral("Comment"), comment},
                         {QStringLiteral("PositionReceived"), received}});
    // The pushpin note is updated last, after the record has been written.
    if (targets_.map) UpdateStationPushpinNote(*targets_.map, *targets_.stations, S, call);
  } catch (...) {
    kcommon::LogCaughtFailure("handling a position report");
    // Ends silently; what was written stays.
  }
}

void ReportSink::PositionMapPart(const QString& call, double lat, double lon,
                                 const QString& symbol) {
  const QString& S = row_.source;
  const bool tracked = TrackedStations[S].Exists(TrackedCall(call));
  // Pins are touched only when the source adds symbols or the station is tracked; the sound test
  // below runs in either case.
  if (row_.addSymbol() || tracked) {
    mapctl::MapDocument& map = targets_.map->map();
    const mapctl::Location loc = map.location(lat, lon, 0);
    const QString name = StationPushpinName(S, call);
    mapctl::Pushpin pin = map.findPushpin(name);
    if (!pin) {
      // The label of a new tracked pin comes from the trackedLabelState callback, or 1 without
      // one; any other pin takes the row's default.
      const int label = tracked ? (targets_.trackedLabelState ? targets_.trackedLabelState() : 1)
                                : row_.labelDefault();
      pin = map.addPushpin(loc, name);
      pin.setNameLabel(label);
      pin.setSymbol(SymbolNumber(symbol));
    } else if (tracked && pin.note().startsWith(S)) {
      // A tracked station that moved leaves a breadcrumb.
      if (targets_.addTrackPoint) targets_.addTrackPoint(S, call, pin, loc, symbol);
    } else {
      // Untracked pins, and tracked pins whose note does not begin with the source, are moved and
      // given the new symbol in place. A tracked pin with such a note is left where it is, and the
      // track-point callback handles it.
      pin.setLocation(loc);
      pin.setSymbol(SymbolNumber(symbol));
    }
    // Following a tracked station centres the map on each of its reports and then shows the map
    // view.
    if (tracked && vars::frmMain.bTrackStationPosition) {
      loc.goTo();
      if (targets_.showMapView) targets_.showMapView();
    }
  }
  // The sound plays on every report of a tracked station, but only while PlayTrack is set and the
  // file exists as a regular file.
  if (tracked && ToBoolean(AppSettings.Item(QStringLiteral("PlayTrack")))) {
    const QString wave = AppSettings.Item(QStringLiteral("TrackWaveFile"));
    if (!wave.isEmpty() && QFileInfo(wave).isFile() && targets_.playSound)
      targets_.playSound(wave);
  }
}

// ---------------------------------------------------------------- raw data

void ReportSink::ReportRawData(Text bstrRawData) {
  // Raw data bypasses the filter and is dropped when no rawData callback is set.
  if (targets_.rawData) targets_.rawData(Q(bstrRawData));
}

// ---------------------------------------------------------------- status texts

namespace {
// Reports that carry no position pass this value, so the range filter treats them as positionless.
constexpr double kNoPosition = -1000.0;

// Present values: the engine sends -1 and -1000.0 for absent ones.
bool Present(double value) { return value > -999.0; }

QString Key(const char* text) { return QLatin1String(text); }
}  // namespace

void ReportSink::StatusText(const QString& call, const QString& dest, const QString& via,
                            double lat, double lon, const QString& key, const QString& text) {
  // Status, Info and Capabilities reports are filtered like positions; the last two pass
  // kNoPosition.
  if (Rejected(call, dest, lat, lon)) return;
  try {
    const QString received = ReceptionTime();
    const QString& S = row_.source;
    StationTreeView& tree = *targets_.tree;
    const QString folder = FolderKey(S, kFolderStatus);
    const QString station = StationNodeKey(folder, call);
    tree.SetTreeNode(folder, station, call, Key("Report"));
    // The detail key is the report's kind, so Status, Info and Capabilities each keep their own
    // node and record field under the same station.
    tree.SetTreeNode(station, DetailNodeKey(station, key), text, Key("Info"));
    tree.SetTreeNode(station, DetailNodeKey(station, Key("Path")), "Path: " + via, Key("Path"));
    tree.SetTreeNode(station, DetailNodeKey(station, Key("Received")), "Received: " + received,
                     Key("Received"));
    tree.RefreshFolderCount(S, kFolderStatus);
    UpdateStationRecord(*targets_.stations, S, call,
                        {{key, text}, {Key("StatusPath"), via}, {Key("StatusReceived"), received}});
  } catch (...) {
    kcommon::LogCaughtFailure("handling a status report");
  }
}

void ReportSink::ReportStatus(Text bstrCall, Text bstrDest, Text bstrVia, double dLat, double dLon,
                              Text bstrStatus) {
  StatusText(Q(bstrCall), Q(bstrDest), Q(bstrVia), dLat, dLon, Key("Status"), Q(bstrStatus));
}

void ReportSink::ReportInfo(Text bstrCall, Text bstrDest, Text bstrVia, Text bstrInfo) {
  StatusText(Q(bstrCall), Q(bstrDest), Q(bstrVia), kNoPosition, kNoPosition, Key("Info"),
             Q(bstrInfo));
}

void ReportSink::ReportCapabilities(Text bstrCall, Text bstrDest, Text bstrVia,
                                    Text bstrCapabilities) {
  StatusText(Q(bstrCall), Q(bstrDest), Q(bstrVia), kNoPosition, kNoPosition, Key("Capabilities"),
             Q(bstrCapabilities));
}

// ---------------------------------------------------------------- time stamps

QString ReportSink::TwoDigits(int value) {
  // Negative (absent) values give "00", 5 gives "05", and 123 stays "123".
  if (value < 0) return QStringLiteral("00");
  if (value < 10) return QLatin1Char('0') + QString::number(value);
  return QString::number(value);
}

void ReportSink::TimeDetail(const QString& folder, const QString& call, const QString& text,
                            const QString& recordKey) {
  try {
    StationTreeView& tree = *targets_.tree;
    // The folder is the one the report names, so a time stamp attaches to that folder's station
    // node.
    const QString folderKey = FolderKey(row_.source, folder);
    const QString station = StationNodeKey(folderKey, call);
    // The empty image is passed as given, for the case where the station node does not exist yet.
    tree.SetTreeNode(folderKey, station, call, QString());
    tree.SetTreeNode(station, DetailNodeKey(station, Key("Time")), text, Key("Clock"));
    UpdateStationRecord(*targets_.stations, row_.source, call, {{recordKey, text}});
  } catch (...) {
    kcommon::LogCaughtFailure("handling a time-stamp report");
  }
}

void ReportSink::ReportTime(Text bstrCall, Text bstrDest, double dLat, double dLon, int iMonth,
                            int iDay, int iHour, int iMin, int iSec, Text bstrZone,
                            Text bstrFor) {
  const QString call = Q(bstrCall);
  if (Rejected(call, Q(bstrDest), dLat, dLon)) return;
  const QString zone = Q(bstrZone), forFolder = Q(bstrFor);
  QString text;
  // Weather times take month, day, hour and minute. When both month and day are -1 the time is
  // hour, minute and second; otherwise it is day, hour and minute. Example: day 14, hour 9, minute
  // 5 for positions gives "(DHM)14:09:05" followed by a space and the zone.
  if (forFolder == kFolderWeather)
    text = "(MDHM)" + TwoDigits(iMonth) + ':' + TwoDigits(iDay) + ':' + TwoDigits(iHour) + ':' +
           TwoDigits(iMin);
  else if (iMonth == -1 && iDay == -1)
    text = "(HMS)" + TwoDigits(iHour) + ':' + TwoDigits(iMin) + ':' + TwoDigits(iSec);
  else
    text = "(DHM)" + TwoDigits(iDay) + ':' + TwoDigits(iHour) + ':' + TwoDigits(iMin);
  text += ' ' + zone;
  // Any folder other than Positions writes the WeatherTime field.
  TimeDetail(forFolder, call, text,
             forFolder == kFolderPositions ? Key("PositionTime") : Key("WeatherTime"));
}

void ReportSink::ReportStatusTime(Text bstrCall, Text bstrDest, int day, int hour, int minute,
                                  Text bstrZone) {
  const QString call = Q(bstrCall);
  // A status time stamp has no position, so the range filter treats it as positionless.
  if (Rejected(call, Q(bstrDest), kNoPosition, kNoPosition)) return;
  TimeDetail(kFolderStatus, call,
             "(DHM)" + TwoDigits(day) + ':' + TwoDigits(hour) + ':' + TwoDigits(minute) + ' ' +
                 Q(bstrZone),
             Key("StatusTime"));
}

// ---------------------------------------------------------------- weather

void ReportSink::ReportWeather(Text bstrCall, Text bstrDest, Text bstrVia, double dLat,
                               double dLon, int iWindDir, double dWindSpeed, double dTemperature,
                               double dRain, double dHumidity, double dPressure) {
  const QString call = Q(bstrCall);
  if (Rejected(call, Q(bstrDest), dLat, dLon)) return;
  try {
    const QString received = ReceptionTime();
    const QString via = Q(bstrVia);
    const QString& S = row_.source;
    StationTreeView& tree = *targets_.tree;
    const QString folder = FolderKey(S, kFolderWeather);
    const QString station = StationNodeKey(folder, call);
    tree.SetTreeNode(folder, station, call, Key("Weather"));
    // The detail lambda sets the tree node and queues the record field under the same key, so both
    // stay in step.
    QList<StationRecord::Pair> pairs;
    auto detail = [&](const char* key, const QString& value, const QString& text,
                      const char* image) {
      tree.SetTreeNode(station, DetailNodeKey(station, Key(key)), text, Key(image));
      pairs.append({Key(key), value});
    };
    const QString deg = QStringLiteral("\u00B0");
    // -1 marks an absent wind direction; 0 is a real direction.
    if (iWindDir > -1) {
      const QString v = QString::number(iWindDir);
      detail("WindDir", v, "Wind Direction: " + v + deg, "WindDir");
    }
    const struct {
      double value;
      const char* key;
      const char* before;
      QString after;
      const char* image;
    } doubles[] = {
        {dWindSpeed, "WindSpeed", "Gust: ", QStringLiteral(" mph"), "Speed"},
        {dTemperature, "Temperature", "Temperature: ", deg + 'F', "Temperature"},
        {dRain, "Rain", "Rain (last 24hr): ", QStringLiteral(" inches"), "Rain"},
        {dHumidity, "Humidity", "Humidity: ", QStringLiteral("%"), "Water"},
        {dPressure, "Pressure", "Pressure: ", QStringLiteral(" mBar"), "Pressure"},
    };
    for (const auto& d : doubles) {
      // Absent values are -1000 or below, and they leave no node and no field.
      if (!Present(d.value)) continue;
      const QString v = NumberText(d.value);
      detail(d.key, v, QLatin1String(d.before) + v + d.after, d.image);
    }
    tree.SetTreeNode(station, DetailNodeKey(station, Key("Path")), "Path: " + via, Key("Path"));
    tree.SetTreeNode(station, DetailNodeKey(station, Key("Received")), "Received: " + received,
                     Key("Received"));
    tree.RefreshFolderCount(S, kFolderWeather);
    // WeatherPath is recorded only when the path is not empty, while the tree's Path node is
    // always set.
    if (!via.isEmpty()) pairs.append({Key("WeatherPath"), via});
    pairs.append({Key("WeatherReceived"), received});
    UpdateStationRecord(*targets_.stations, S, call, pairs);
  } catch (...) {
    kcommon::LogCaughtFailure("handling a weather report");
  }
}

// ---------------------------------------------------------------- PHG, course, speed, altitude

double ReportSink::PhgRange(int power, int height, int gain) {
  // The height is doubled in 64 bits, and a result outside qint32 throws Overflow, which ends the
  // PHG report below.
  const qint64 twiceHeight = 2 * qint64(height);
  if (twiceHeight > std::numeric_limits<qint32>::max() ||
      twiceHeight < std::numeric_limits<qint32>::min())
    throw RuntimeError(kErrOverflow, "Overflow");
  // Example: power 10, height 20, gain 3 gives sqrt(40 × sqrt(1 × 10^0.3 / 2)), about 6.32. A
  // negative height gives NaN.
  return std::sqrt(double(twiceHeight) *
                   std::sqrt((power / 10.0) * (std::pow(10.0, gain / 10.0) / 2.0)));
}

qint32 ReportSink::RoundedWhole(double value) {
  const double r = std::nearbyint(value);  // the default mode rounds halves to even
  // NaN fails both comparisons and throws too. Halves round to even: 2.5 gives 2 and 3.5 gives 4.
  if (!(r >= std::numeric_limits<qint32>::min() && r <= std::numeric_limits<qint32>::max()))
    throw RuntimeError(kErrOverflow, "Overflow");
  return qint32(r);
}

void ReportSink::ReportDataExt(Text bstrCall, Text bstrDest, double dLat, double dLon, int iPower,
                               int iHeight, int iGain, Text bstrDir) {
  const QString call = Q(bstrCall);
  if (Rejected(call, Q(bstrDest), dLat, dLon)) return;
  try {
    const QString& S = row_.source;
    const QString dir = Q(bstrDir);
    StationTreeView& tree = *targets_.tree;
    const QString folder = FolderKey(S, kFolderPositions);
    const QString station = StationNodeKey(folder, call);
    tree.SetTreeNode(folder, station, call, QString());
    // complete stays true only when power, height and gain are all present (above -1).
    bool complete = true;
    auto whole = [&](int value, const char* key, const char* before, const char* after,
                     const char* image) {
      if (value > -1)
        tree.SetTreeNode(station, DetailNodeKey(station, Key(key)),
                         QLatin1String(before) + QString::number(value) + QLatin1String(after),
                         Key(image));
      else
        complete = false;
    };
    whole(iPower, "Power", "Power: ", " watts", "Volumn");
    whole(iHeight, "Height", "Height: ", " feet", "Up");
    whole(iGain, "Gain", "Gain: ", " db", "Gain");
    if (!dir.isEmpty())
      tree.SetTreeNode(station, DetailNodeKey(station, Key("Directivity")), "Directivity: " + dir,
                       Key("Arrow"));
    if (complete) {
      const double range = PhgRange(iPower, iHeight, iGain);
      // A range that is not positive, from zero power or height, or NaN from a negative height,
      // ends the report here. The tree nodes stay, but the range table, record and pushpin note
      // are not updated.
      if (!(range > 0)) return;
      // The table is keyed by source and then call; a new range replaces the station's old one.
      if (targets_.phgRanges) (*targets_.phgRanges)[S].insert(call, range);
      UpdateStationRecord(*targets_.stations, S, call,
                          {{Key("Power"), QString::number(iPower)},
                           {Key("Height"), QString::number(iHeight)},
                           {Key("Gain"), QString::number(iGain)},
                           {Key("Directivity"), dir}});
    }
    if (targets_.map) UpdateStationPushpinNote(*targets_.map, *targets_.stations, S, call);
  } catch (...) {
    kcommon::LogCaughtFailure("handling a PHG report");
  }
}

void ReportSink::ReportPosExt(Text bstrCall, Text bstrDest, double dLat, double dLon,
                              double dAltitude, double dSpeed, double dCourse) {
  const QString call = Q(bstrCall);
  if (Rejected(call, Q(bstrDest), dLat, dLon)) return;
  try {
    const QString& S = row_.source;
    StationTreeView& tree = *targets_.tree;
    const QString folder = FolderKey(S, kFolderPositions);
    const QString station = StationNodeKey(folder, call);
    tree.SetTreeNode(folder, station, call, QString());
    QList<StationRecord::Pair> pairs;
    auto detail = [&](double value, const char* key, const char* recordKey, const char* before,
                      const QString& after, const char* image) {
      if (!Present(value)) return;
      // Out-of-range values throw in RoundedWhole, which ends the whole report, including the
      // detail lines still to come.
      const QString v = QString::number(RoundedWhole(value));
      tree.SetTreeNode(station, DetailNodeKey(station, Key(key)), QLatin1String(before) + v + after,
                       Key(image));
      pairs.append({Key(recordKey), v});
    };
    detail(dAltitude, "Altitude", "Alt", "Altitude: ", QStringLiteral(" feet"), "Balloon");
    // Only a present speed is scaled before rounding; an absent one passes through unchanged, so
    // detail skips it. Example: 10 becomes 11.5, which rounds to 12.
    detail(Present(dSpeed) ? dSpeed * 1.15 : dSpeed, "Speed", "Speed", "Speed: ",
           QStringLiteral(" mph"), "Speed");
    detail(dCourse, "Course", "Course", "Course: ", QStringLiteral("\u00B0"), "Course");
    // The setting's colour has red in its lowest byte.
    const quint32 c = dSpeed > 0.005 ? quint32(MobileColor()) : 0u;
    tree.SetNodeForeColor(tree.Node(station), qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
    UpdateStationRecord(*targets_.stations, S, call, pairs);
    if (targets_.map) UpdateStationPushpinNote(*targets_.map, *targets_.stations, S, call);
  } catch (...) {
    kcommon::LogCaughtFailure("handling a course and speed report");
  }
}

// ---------------------------------------------------------------- objects, undecoded packets

void ReportSink::ReportObjectItem(Text bstrName, Text bstrDest, double dLat, double dLon,
                                  Text bstrSender, int nActive) {
  const QString name = Q(bstrName);
  if (Rejected(name, Q(bstrDest), dLat, dLon)) return;
  const QString sender = Q(bstrSender);
  // Only 1 counts as valid; any other value is "Cancelled", but only exactly 0 removes the pin.
  const QString state = nActive == 1 ? Key("Valid") : Key("Cancelled");
  const QString& S = row_.source;
  try {
    StationTreeView& tree = *targets_.tree;
    const QString folder = FolderKey(S, kFolderPositions);
    const QString station = StationNodeKey(folder, name);
    tree.SetTreeNode(folder, station, name, QString());
    tree.SetTreeNode(station, DetailNodeKey(station, Key("Sender")), "Sender: " + sender,
                     Key("Sender"));
    tree.SetTreeNode(station, DetailNodeKey(station, Key("State")), state, Key("State"));
    if (nActive == 0 && targets_.map) {
      mapctl::MapDocument& map = targets_.map->map();
      mapctl::Pushpin pin = map.findPushpin(StationPushpinName(S, name));
      // Only a pin whose note begins with this source is removed.
      if (pin && pin.note().startsWith(S)) pin.remove();
    }
  } catch (...) {
    kcommon::LogCaughtFailure("handling an object or item report");
    // The record is still updated.
  }
  // The record update has its own try block, so it still runs after a tree or map failure.
  try {
    UpdateStationRecord(*targets_.stations, S, name,
                        {{Key("Sender"), sender}, {Key("State"), state}});
  } catch (...) {
    kcommon::LogCaughtFailure("updating an object or item record");
  }
}

void ReportSink::ReportPacket(Text bstrPacket) {
  // Undecoded packets are not filtered; they are listed only while the row's show-unknown switch
  // is on.
  if (!row_.showUnknown || !row_.showUnknown()) return;
  const QString packet = Q(bstrPacket);
  // Server comment lines are not packets.
  if (packet.startsWith(QLatin1Char('#'))) return;
  try {
    const QString folder = FolderKey(row_.source, kFolderUnknown);
    // The packet text is both the node text and part of its key, so a repeated packet reuses one
    // node.
    targets_.tree->SetTreeNode(folder, StationNodeKey(folder, packet), packet, Key("Question"));
    targets_.tree->RefreshFolderCount(row_.source, kFolderUnknown);
  } catch (...) {
    kcommon::LogCaughtFailure("listing an undecoded packet");
  }
}

// Messages pass no filter; the message handling owns them.
void ReportSink::ReportAprsMsg(Text bstrCall, Text bstrDest, Text bstrVia, Text bstrRecipient,
                               Text bstrAprsMsg, Text bstrMsgID) {
  // Without a message callback the message is dropped.
  if (!targets_.aprsMsg) return;
  try {
    targets_.aprsMsg(row_.source, Q(bstrCall), Q(bstrDest), Q(bstrVia), Q(bstrRecipient),
                     Q(bstrAprsMsg), Q(bstrMsgID));
  } catch (...) {
    kcommon::LogCaughtFailure("handling a message report");
  }
}
