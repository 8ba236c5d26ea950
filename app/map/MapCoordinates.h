#pragma once
// Turning a point of the map back into latitude and longitude, from map
// distances only.

#include <QString>

namespace mapctl {
class Location;
class MapControl;
class MapDocument;
}

// Reference values made once when the map is set up.
struct MapReference {
  double dPoleDistance = 0;      // map distance from (-90, 0) to (90, 0)
  double dHalfPoleDistance = 0;  // dPoleDistance / 2
  double dPi = 3.14159265358979;
};

// Measures the reference values on a map. Map failures pass to the caller.
MapReference MakeMapReference(mapctl::MapDocument& map);

// Arc cosine in radians for -1 < x <= 1; 0 for exactly 1. Raises a run-time
// error for x = -1 (division by zero) and for |x| > 1.
double Arccos(double x);

// Latitude and longitude (decimal degrees, north and east positive) of a
// location, from its distances to the pole, to the point of the same latitude
// on the zero meridian and to (0, -90). Raises a run-time error where the
// conversion is undefined or a map call fails.
void LocationToLatLon(mapctl::MapDocument& map, const MapReference& ref, const mapctl::Location& L,
                      double& latitude, double& longitude);

// A number rounded to 5 decimals, halves to the even digit.
double Round5(double value);

// The shortest decimal text of a number, "." as decimal point ("45.1", "-3").
QString ShortestDecimal(double value);

// The coordinates box text for window point x, y of the map: latitude and
// longitude rounded to 5 decimals, joined by ", "; "Unknown" when the point
// cannot be converted.
QString MapCoordinatesText(mapctl::MapControl& mpCtrl, const MapReference& ref, int x, int y);
