/*
 * Recovers latitude and longitude from map distances alone. The pole-to-pole distance, measured
 * once into MapReference, scales distances to degrees, and Arccos solves the longitude from the
 * spherical law of cosines.
 */
#include "MapCoordinates.h"

#include <MapControl.h>

#include "core/RuntimeError.h"

#include <charconv>
#include <cmath>

MapReference MakeMapReference(mapctl::MapDocument& map) {
  MapReference ref;
  ref.dPoleDistance = map.distance(map.location(-90, 0, 0), map.location(90, 0, 0));
  ref.dHalfPoleDistance = ref.dPoleDistance / 2;
  return ref;
}

double Arccos(double x) {
  if (x == 1.0) return 0.0;
  const double r = 1.0 - x * x;
  if (r < 0 || std::isnan(r)) throw RuntimeError(kErrInvalidCall, "Invalid procedure call or argument");
  if (r == 0) throw RuntimeError(kErrDivisionByZero, "Division by zero");
  // Uses acos(x) = pi/2 - atan(x / sqrt(1 - x²)); for x = 0 this gives pi/2.
  return std::atan(-x / std::sqrt(r)) + 2 * std::atan(1.0);
}

void LocationToLatLon(mapctl::MapDocument& map, const MapReference& ref, const mapctl::Location& L,
                      double& latitude, double& longitude) {
  if (!(ref.dPoleDistance > 0)) throw RuntimeError(kErrDivisionByZero, "Division by zero");
  const mapctl::Location locNorthPole = map.location(90, 0, 0);
  const mapctl::Location locEquator90W = map.location(0, -90, 0);
  // The distance from the north pole over the pole distance gives the colatitude: a point halfway
  // gives 90 - 90 = 0.
  const double lat = 90 - map.distance(locNorthPole, L) * 180 / ref.dPoleDistance;
  const mapctl::Location P = map.location(std::clamp(lat, -90.0, 90.0), 0, 0);
  const double d = map.distance(P, L);
  const double phi = lat / 180 * ref.dPi;
  // Turns the map distance into an angle in radians, with the pole distance standing for pi.
  const double c = 2 * d * ref.dPi / (2 * ref.dPoleDistance);
  const double cosPhi = std::cos(phi);
  if (cosPhi == 0) throw RuntimeError(kErrDivisionByZero, "Division by zero");
  // (cos c - sin^2 phi) / cos^2 phi, written so that it keeps its precision
  // when c is small or the latitude is high.
  const double h = std::sin(c / 2);
  const double x = 1 - 2 * h * h / (cosPhi * cosPhi);
  double lon = Arccos(x) * 180 / ref.dPi;
  // Points nearer than a quarter circle to (0, -90) lie in the western half, so their longitude
  // becomes negative.
  if (map.distance(locEquator90W, L) < ref.dHalfPoleDistance) lon = -lon;
  latitude = lat;
  longitude = lon;
}

double Round5(double value) {
  const double r = std::nearbyint(value * 100000.0) / 100000.0;
  // Turns a -0 result, such as the one from -0.000001, into 0.
  return r == 0 ? 0.0 : r;
}

QString ShortestDecimal(double value) {
  if (value == 0) value = 0;  // no "-0"
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  // The fixed notation of a huge value may not fit in 64 characters; then the 17-digit general
  // form is used.
  if (res.ec != std::errc()) return QString::number(value, 'g', 17);
  return QString::fromLatin1(buf, int(res.ptr - buf));
}

QString MapCoordinatesText(mapctl::MapControl& mpCtrl, const MapReference& ref, int x, int y) {
  try {
    mapctl::MapDocument& map = mpCtrl.map();
    double lat = 0, lon = 0;
    LocationToLatLon(map, ref, map.xyToLocation(x, y), lat, lon);
    return ShortestDecimal(Round5(lat)) + QStringLiteral(", ") + ShortestDecimal(Round5(lon));
  } catch (const std::exception&) {
    return QStringLiteral("Unknown");
  }
}
