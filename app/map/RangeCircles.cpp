/*
 * Computes PHG ranges and draws, replaces and removes the red range circles on the map. A
 * station's circle is kept in the stores' RangeCircles under its source and call, and the own
 * circle in the map document's state. Showing a circle removes the earlier one under the same key,
 * so at most one stays per station. Each removal catches and logs map failures, so the store still
 * lets go of the shape.
 */
#include "map/RangeCircles.h"

#include <MapControl.h>

#include <cmath>
#include <limits>

#include "core/Settings.h"
#include "core/SettingsConvert.h"
#include "map/MapPushpins.h"
#include "map/MapDocumentState.h"
#include "map/StationStores.h"
#include "map/WindowHooks.h"
#include "stations/StationTree.h"
#include "CaughtFailure.h"

namespace {

constexpr double kKilometresPerMile = 1.609344;
constexpr int kRed = 255;

}  // namespace

double PhgRange(double p, double h, double g) {
  // For example P = 10, H = 20, G = 0: 10 / 10 = 1, 10^0 / 2 = 0.5, and sqrt 0.5 ≈ 0.7071. Then 2
  // × 20 × 0.7071 ≈ 28.28, whose square root is about 5.32 miles.
  return std::sqrt(2.0 * h * std::sqrt((p / 10.0) * (std::pow(10.0, g / 10.0) / 2.0)));
}

bool ReportedPhgRange(int power, int height, int gain, double& range) {
  if (power < 0 || height < 0 || gain < 0) return false;
  // The doubled height has to fit a signed 32-bit value, so any height above 1073741823 is
  // rejected.
  if (qint64(height) * 2 > std::numeric_limits<qint32>::max()) return false;
  const double r = PhgRange(power, height, gain);
  // Written as !(r > 0) so that both a zero result, from zero power or height, and NaN are
  // refused.
  if (!(r > 0)) return false;
  range = r;
  return true;
}

double MilesInMapUnit(const mapctl::MapControl& mpCtrl, double miles) {
  // For example 5 miles become 8.04672 when the map does not measure in miles.
  return mpCtrl.distanceUnit() == mapctl::kUnitMiles ? miles : miles * kKilometresPerMile;
}

QString MapUnitName(const mapctl::MapControl& mpCtrl) {
  return mpCtrl.distanceUnit() == mapctl::kUnitMiles ? QStringLiteral("miles")
                                                     : QStringLiteral("kilometers");
}

mapctl::Shape DrawRangeCircle(mapctl::MapControl& mpCtrl, const mapctl::Location& centre,
                              double rangeMiles) {
  // The map's circle takes its diameter as width and height.
  const double diameter = 2.0 * MilesInMapUnit(mpCtrl, rangeMiles);
  // For example a 5-mile range on a kilometre map gives a width and height of 16.09344.
  mapctl::Shape circle = mpCtrl.map().addShape(mapctl::kShapeRadius, centre, diameter, diameter);
  circle.setLineColor(kRed);
  circle.setLineWeight(1);
  circle.setLineVisible(true);
  return circle;
}

void ShowSignalRange(mapctl::MapControl& mpCtrl, StationTreeView& tree, StationStores& stores,
                     WindowHooks& window, const QString& source, const QString& call) {
  mapctl::Shape circle;
  try {
    const auto ranges = stores.PhgRanges().value(source);
    // Thrown so that a missing range is logged by the same catch as a map failure.
    if (!ranges.contains(call)) throw RuntimeError(kErrInvalidCall, "No range");
    const double r = ranges.value(call);
    const mapctl::Pushpin pin = PlaceStationPushpin(mpCtrl.map(), stores.Stations(), source, call);
    // A station without a position returns here: no circle is drawn, nothing is logged, and any
    // earlier circle stays.
    if (!pin) return;
    circle = DrawRangeCircle(mpCtrl, pin.location(), r);
    window.ShowMapView();
    if (const StationTreeItem node = tree.currentItem())
      tree.SetNodeBold(node, false);
    auto& circles = stores.RangeCircles()[source];
    // The old circle is taken out only after the new one is drawn, so the station is never left
    // without a circle partway through.
    if (circles.contains(call)) {
      mapctl::Shape old = circles.take(call);
      old.remove();
    }
  } catch (...) {
    kcommon::LogCaughtFailure("showing a signal range");
  }
  // Stored after the try block, so a circle that was already drawn is kept even when a later step
  // threw, and HideSignalRange can still remove it.
  if (circle) stores.RangeCircles()[source].insert(call, circle);
}

void HideSignalRange(StationStores& stores, const QString& source, const QString& call) {
  try {
    auto it = stores.RangeCircles().find(source);
    // An unknown source or call does nothing.
    if (it == stores.RangeCircles().end() || !it->contains(call)) return;
    mapctl::Shape circle = it->take(call);
    circle.remove();
  } catch (...) {
    kcommon::LogCaughtFailure("hiding a signal range");
  }
}

void HideAllRangeCircles(StationStores& stores) {
  for (auto it = stores.RangeCircles().begin(); it != stores.RangeCircles().end(); ++it) {
    // Each circle is tried on its own, so one failure does not stop the rest; the source keys
    // stay, holding empty tables.
    for (mapctl::Shape& circle : *it) {
      try {
        circle.remove();
      } catch (...) {
        kcommon::LogCaughtFailure("hiding the range circles");
      }
    }
    it->clear();
  }
}

void ShowMyRangeCircle(mapctl::MapControl& mpCtrl, MapDocumentState& doc) {
  try {
    // The old circle goes even when the settings hold no position to draw a new one.
    if (doc.MyRangeCircle()) doc.MyRangeCircle().remove();
  } catch (...) {
    kcommon::LogCaughtFailure("removing the own range circle");
  }
  doc.SetMyRangeCircle(mapctl::Shape());
  const QString lat = AppSettings.Item(QStringLiteral("Lat"));
  const QString lon = AppSettings.Item(QStringLiteral("Lon"));
  if (lat.isEmpty() || lon.isEmpty()) {
    // Without an own latitude or longitude, MyPhgRange is reset to 0 as well.
    doc.SetMyPhgRange(0);
    return;
  }
  try {
    const mapctl::Pushpin pin = PlaceOwnPushpin(mpCtrl.map(), ToNumber(lat), ToNumber(lon),
                                                AppSettings.Item(QStringLiteral("Call")));
    // Draws with the stored MyPhgRange; placing or moving the own pushpin here is a side effect.
    doc.SetMyRangeCircle(DrawRangeCircle(mpCtrl, pin.location(), doc.MyPhgRange()));
  } catch (...) {
    kcommon::LogCaughtFailure("drawing the own range circle");
    // On failure both the range and the circle are reset, leaving no half-drawn state.
    doc.SetMyPhgRange(0);
    doc.SetMyRangeCircle(mapctl::Shape());
  }
}

void HideMyRange(MapDocumentState& doc) {
  try {
    doc.MyRangeCircle().remove();
  } catch (...) {
    kcommon::LogCaughtFailure("hiding the own range circle");
  }
  // Reset even when removal threw, so the state never keeps a circle it already tried to remove.
  doc.SetMyRangeCircle(mapctl::Shape());
}
