#pragma once

// Spherical-earth geometry used by the map control.
namespace mapctl::geo {

inline constexpr double kPi = 3.14159265358979323846;
inline constexpr double kEarthRadiusKm = 6371.0088;
inline constexpr double kKmPerMile = 1.609344;

double degToRad(double deg);
double radToDeg(double rad);

// Central angle in radians between two points given in degrees (accurate for
// near and antipodal points alike).
double centralAngle(double lat1, double lon1, double lat2, double lon2);

// Earth radius in the given distance unit (0 miles, any other value kilometres).
double earthRadius(int unit);

// Great-circle distance in the given unit.
double distance(double lat1, double lon1, double lat2, double lon2, int unit);

// Longitude brought into [-180, 180).
double normalizeLongitude(double lon);

// Longitude difference lon - ref brought into [-180, 180).
double longitudeDelta(double lon, double ref);

// Horizontal stretch of the map's view centred at a latitude.
double viewStretch(double centerLat);

// Point reached from (lat, lon) going `angle` radians along `bearing` radians.
void destination(double lat, double lon, double bearing, double angle, double& outLat, double& outLon);

}  // namespace mapctl::geo
