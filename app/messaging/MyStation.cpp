/*
 * Builds the own station's two tree nodes and their detail children from the settings, and keeps
 * the own pushpin, status panel 5, the beacon counts and intervals and the own PHG range in step
 * with them. Two tables drive the details: each row names a setting, a child key suffix, a label,
 * a unit, an image and an optional scale. DetailText turns a row into node text and WriteDetail
 * stores it. AddMyStationNode runs its numbered steps inside one try, so a throwing step skips
 * every later step while earlier ones stay applied.
 */
#include "messaging/MyStation.h"

#include <QLocale>

#include "core/Settings.h"
#include "core/SettingsConvert.h"
#include "core/StatusBarPanels.h"
#include "map/MapPushpins.h"
#include "map/RangeCircles.h"
#include "messaging/Beacons.h"
#include "map/MapDocumentState.h"
#include "messaging/Beacons.h"
#include "messaging/OwnBeaconFields.h"
#include "stations/StationTree.h"
#include "CaughtFailure.h"

namespace {

const QString kMyPosition = QStringLiteral("MyPosition");
const QString kMyWeather = QStringLiteral("MyWeather");

QString Setting(const char* key) { return AppSettings.Item(QLatin1String(key)); }

// The child's key is built from the parent key and the suffix, not the setting key; Gust,
// WindSpeed and Rain24 use suffixes that differ from their setting names.
struct Detail {
  const char* key;     // setting
  const char* suffix;  // node key suffix
  const char* label;   // text with an empty setting
  const char* unit;    // after the value
  const char* image;
  double scale;        // 0: shown as stored
};

const Detail kPositionDetails[] = {
    {"Lat", "Lat", "Lat:", "\u00B0", "Parallel", 0},
    {"Lon", "Lon", "Lon:", "\u00B0", "Parallel", 0},
    {"Alt", "Altitude", "Altitude:", " feet", "Balloon", 0},
    {"Power", "Power", "Power:", " watts", "Volumn", 0},
    {"Height", "Height", "Height:", " feet", "Up", 0},
    {"Gain", "Gain", "Gain:", " db", "Gain", 0},
    {"Directivity", "Directivity", "Directivity:", "\u00B0", "Arrow", 0},
    {"Path", "Path", "Path:", "", "Path", 0},
    {"Comment", "Comment", "", "", "Info", 0},
};

const Detail kWeatherDetails[] = {
    {"WindDir", "WindDir", "Wind Direction:", "\u00B0", "WindDir", 0},
    {"WindSpeed", "WindSpeed1", "Wind Speed:", " mph", "Speed", 0},
    {"Gust", "WindSpeed", "Gust:", " mph", "Speed", 0},
    {"Temperature", "Temperature", "Temperature:", "\u00B0F", "Temperature", 0},
    {"Rain1", "Rain1", "Rain (last hour):", " inches", "Rain", 0.01},
    {"Rain24", "Rain", "Rain (last 24hr):", " inches", "Rain", 0.01},
    {"Rain12", "Rain12", "Rain (since midnight):", " inches", "Rain", 0.01},
    {"Humidity", "Humidity", "Humidity:", "%", "Water", 0},
    {"Pressure", "Pressure", "Pressure:", " mBar", "Pressure", 0.1},
};

// Picks the text in this order: an empty setting gives the bare label (an empty text for Comment),
// Comment shows its value alone, a Directivity of exactly "0" reads Omni, and anything else is
// label, space, value and unit. Example: Rain1 stored as 25 gives "Rain (last hour): 0.25 inches".
QString DetailText(const Detail& d) {
  const QString value = Setting(d.key);
  const QString label = QString::fromUtf8(d.label);
  if (value.isEmpty()) return label;
  if (QLatin1String(d.key) == QLatin1String("Comment")) return value;
  if (QLatin1String(d.key) == QLatin1String("Directivity") && value == QLatin1String("0"))
    return QStringLiteral("Directivity: Omni");
  // ScaledSetting throws for a non-number, and the exception passes up to the caller's catch.
  const QString shown = d.scale != 0 ? ScaledSetting(value, d.scale) : value;
  return label + QLatin1Char(' ') + shown + QString::fromUtf8(d.unit);
}

void WriteDetail(StationTreeView& tvStationList, const QString& nodeKey, const Detail& d) {
  tvStationList.SetTreeNode(nodeKey, DetailNodeKey(nodeKey, QLatin1String(d.suffix)), DetailText(d),
                   QLatin1String(d.image));
}

// The own node of a folder whose text differs from the call, removed; its
// text (the former call) is returned.
QString RemoveStaleNode(StationTreeView& tree, const QString& folder, const QString& call) {
  QString former;
  const StationTreeItem parent = tree.Node(folder);
  if (!parent) return former;
  // Walks backwards so that removing a child does not shift the children still to visit. With an
  // empty call, every child with non-empty text is removed; when several children are stale, the
  // text returned is the one at the lowest index.
  for (int i = parent.childCount() - 1; i >= 0; --i) {
    const StationTreeItem child = parent.child(i);
    if (child.text(0) != call) {
      former = child.text(0);
      tree.RemoveNode(child.Key());
    }
  }
  return former;
}

// AddMyStationNode calls this before RemoveStaleNode deletes the first MyPosition child, so the
// former call can still be read here.
QString FormerCall(StationTreeView& tree) {
  const StationTreeItem parent = tree.Node(kMyPosition);
  if (parent && parent.childCount() > 0) return parent.child(0).text(0);
  return {};
}

}  // namespace

QString ScaledSetting(const QString& stored, double factor) {
  // Omitting group separators makes 10132 times 0.1 come out as 1013.2, not 1,013.2, in a locale
  // that groups thousands. The 'g' format with 15 significant digits drops trailing zeros and
  // hides the binary rounding of the factor.
  QLocale locale;
  locale.setNumberOptions(QLocale::OmitGroupSeparator);
  return locale.toString(ToNumber(stored) * factor, 'g', 15);
}

void AddMyStationNode(StationTreeView& tvStationList, mapctl::MapControl& mpCtrl,
                      StatusBarPanels& sbStatusBar, BeaconState& beacons, MapDocumentState& doc) {
  try {
    const QString C = Setting("Call");
    // 1.
    beacons.SetMyPositionComplete(OwnPositionComplete(AppSettings));
    // 2. The own pushpin; a changed call also takes the former call's pushpin.
    const QString former = FormerCall(tvStationList);
    // The former call's pin goes only when both calls are set and differ; an empty call leaves the
    // old pin on the map.
    if (!C.isEmpty() && !former.isEmpty() && former != C) {
      mapctl::Pushpin old = mpCtrl.map().findPushpin(former);
      if (old) old.remove();
    }
    if (beacons.MyPositionComplete()) {
      PlaceOwnPushpin(mpCtrl.map(), ToNumber(Setting("Lat")), ToNumber(Setting("Lon")), C);
    } else if (!C.isEmpty()) {
      mapctl::Pushpin pin = mpCtrl.map().findPushpin(C);
      if (pin) pin.remove();
    }
    // 3.
    RemoveStaleNode(tvStationList, kMyPosition, C);
    RemoveStaleNode(tvStationList, kMyWeather, C);
    // 4.
    if (!C.isEmpty()) {
      sbStatusBar.SetPanelText(5, C);
      // Node keys are the folder key followed by the call, the same keys the update functions
      // rebuild.
      const QString posKey = kMyPosition + C, wxKey = kMyWeather + C;
      tvStationList.SetTreeNode(kMyPosition, posKey, C, QStringLiteral("Station"));
      tvStationList.SetTreeNode(kMyWeather, wxKey, C, QStringLiteral("Weather"));
      // Every detail is written, even with an empty setting, so each child exists with at least
      // its label.
      for (const Detail& d : kPositionDetails) WriteDetail(tvStationList, posKey, d);
      for (const Detail& d : kWeatherDetails) WriteDetail(tvStationList, wxKey, d);
    } else {
      sbStatusBar.SetPanelText(5, QStringLiteral("No Call Sign"));
    }
    // 5.
    beacons.SetPositionBeaconCount(0);
    beacons.SetWeatherBeaconCount(0);
    // 6.
    beacons.SetPositionBeaconInterval(PositionIntervalTicks(ToInteger(Setting("PositionInt"))));
    beacons.SetWeatherBeaconInterval(WeatherIntervalTicks(ToInteger(Setting("WeatherInt"))));
    // 7.
    if (beacons.MyPositionComplete() && !Setting("Power").isEmpty() &&
        !Setting("Height").isEmpty() && !Setting("Gain").isEmpty())
      doc.SetMyPhgRange(PhgRange(ToNumber(Setting("Power")), ToNumber(Setting("Height")),
                                 ToNumber(Setting("Gain"))));
    else
      doc.SetMyPhgRange(0);
    // 8.
    if (doc.MyRangeCircle()) ShowMyRangeCircle(mpCtrl, doc);
  } catch (...) {
    kcommon::LogCaughtFailure("adding the own station node");
  }
}

void UpdateMyPositionNodes(StationTreeView& tvStationList) {
  try {
    const QString C = Setting("Call");
    if (C.isEmpty()) return;
    // Entries 0 to 2 of kPositionDetails are Lat, Lon and Alt, so this depends on the table's
    // order.
    for (int i = 0; i < 3; ++i) WriteDetail(tvStationList, kMyPosition + C, kPositionDetails[i]);
  } catch (...) {
    kcommon::LogCaughtFailure("updating the own position nodes");
  }
}

void UpdateMyWeatherNodes(StationTreeView& tvStationList) {
  try {
    const QString C = Setting("Call");
    if (C.isEmpty()) return;
    for (const Detail& d : kWeatherDetails) WriteDetail(tvStationList, kMyWeather + C, d);
  } catch (...) {
    kcommon::LogCaughtFailure("updating the own weather nodes");
  }
}
