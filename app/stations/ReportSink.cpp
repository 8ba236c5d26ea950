#include "ReportSink.h"

#include <MapControl.h>

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>

#include "map/MapPushpins.h"
#include "map/Tracks.h"
#include "shell/DialogVars.h"
#include "shell/Settings.h"
#include "shell/SettingsConvert.h"
#include "stations/ReportFilter.h"
#include "stations/StationTree.h"

namespace {

int SettingNumber(const char* key) {
  return ToInteger(AppSettings.Item(QLatin1String(key)));
}

// Report filters of the three sources.
constexpr ReportFilterFn kRfFilter = FilterRfReport;
constexpr ReportFilterFn kTcpFilter = FilterTcpReport;
constexpr ReportFilterFn kFlFilter = FilterFlReport;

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

const SourceRow& ReportSourceRow(const QString& source) {
  for (const SourceRow& row : kRows)
    if (row.source == source) return row;
  throw RuntimeError(kErrInvalidCall, "Unknown source: " + source.toStdString());
}

ReportSink::ReportSink(const SourceRow& row, ReportTargets targets)
    : row_(row), targets_(std::move(targets)) {}

bool ReportSink::Rejected(const QString& call, const QString& dest, double lat,
                          double lon) const {
  if (!row_.filterOn || !row_.filterOn() || !row_.filter) return false;
  bool reject = false;
  try {
    row_.filter(call, dest, lat, lon, reject);
  } catch (...) {
    return false;
  }
  return reject;
}

QString ReportSink::ReceptionTime() {
  return QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
}

QString ReportSink::NumberText(double value) { return QString::number(value, 'g', 15); }

// ---------------------------------------------------------------- ReportPos

void ReportSink::ReportPos(Text bstrCall, Text bstrDest, Text bstrVia, double dLat, double dLon,
                           Text bstrSymbol, Text bstrComment) {
  const QString call = Q(bstrCall), dest = Q(bstrDest);
  if (Rejected(call, dest, dLat, dLon)) return;
  const QString received = ReceptionTime();
  const QString via = Q(bstrVia), symbol = Q(bstrSymbol), comment = Q(bstrComment);

  if (targets_.map) {
    try {
      PositionMapPart(call, dLat, dLon, symbol);
    } catch (...) {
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
    tree.SetTreeNode(folder, station, call, symbol);
    tree.SetTreeNode(station, DetailNodeKey(station, QStringLiteral("Lat")),
                     QStringLiteral("Lat: ") + lat + deg, QStringLiteral("Parallel"));
    tree.SetTreeNode(station, DetailNodeKey(station, QStringLiteral("Lon")),
                     QStringLiteral("Lon: ") + lon + deg, QStringLiteral("Parallel"));
    tree.SetTreeNode(station, DetailNodeKey(station, QStringLiteral("Path")),
                     QStringLiteral("Path: ") + via, QStringLiteral("Path"));
    if (!comment.isEmpty())
      tree.SetTreeNode(station, DetailNodeKey(station, QStringLiteral("Comment")), comment,
                       QStringLiteral("Info"));
    tree.SetTreeNode(station, DetailNodeKey(station, QStringLiteral("Received")),
                     QStringLiteral("Received: ") + received, QStringLiteral("Received"));
    tree.RefreshFolderCount(S, kFolderPositions);
    UpdateStationRecord(*targets_.stations, S, call,
                        {{QStringLiteral("Lat"), lat},
                         {QStringLiteral("Lon"), lon},
                         {QStringLiteral("PositionPath"), via},
                         {QStringLiteral("Symbol"), symbol},
                         {QStringLiteral("Comment"), comment},
                         {QStringLiteral("PositionReceived"), received}});
    if (targets_.map) UpdateStationPushpinNote(*targets_.map, *targets_.stations, S, call);
  } catch (...) {
    // Ends silently; what was written stays.
  }
}

void ReportSink::PositionMapPart(const QString& call, double lat, double lon,
                                 const QString& symbol) {
  const QString& S = row_.source;
  const bool tracked = TrackedStations[S].Exists(TrackedCall(call));
  if (row_.addSymbol() || tracked) {
    mapctl::MapDocument& map = targets_.map->map();
    const mapctl::Location loc = map.location(lat, lon, 0);
    const QString name = StationPushpinName(S, call);
    mapctl::Pushpin pin = map.findPushpin(name);
    if (!pin) {
      const int label = tracked ? (targets_.trackedLabelState ? targets_.trackedLabelState() : 1)
                                : row_.labelDefault();
      pin = map.addPushpin(loc, name);
      pin.setNameLabel(label);
      pin.setSymbol(SymbolNumber(symbol));
    } else if (tracked && pin.note().startsWith(S)) {
      // A tracked station that moved leaves a breadcrumb.
      if (targets_.trackPins && targets_.trackLines)
        AddTrackPoint(*targets_.trackPins, *targets_.trackLines, S, call, pin, loc, symbol);
    } else {
      pin.setLocation(loc);
      pin.setSymbol(SymbolNumber(symbol));
    }
    if (tracked && vars::frmMain.bTrackStationPosition) {
      loc.goTo();
      if (targets_.showMapView) targets_.showMapView();
    }
  }
  if (tracked && ToBoolean(AppSettings.Item(QStringLiteral("PlayTrack")))) {
    const QString wave = AppSettings.Item(QStringLiteral("TrackWaveFile"));
    if (!wave.isEmpty() && QFileInfo(wave).isFile() && targets_.playSound)
      targets_.playSound(wave);
  }
}

// ---------------------------------------------------------------- raw data

void ReportSink::ReportRawData(Text bstrRawData) {
  if (targets_.rawData) targets_.rawData(Q(bstrRawData));
}
