/*
 * Spherical-earth helpers: degree and radian conversion, great-circle angle and distance,
 * longitude wrapping, and the point reached along a bearing. distance builds on centralAngle and
 * earthRadius, and destination wraps its longitude with normalizeLongitude.
 */
#include "Geo.h"

#include <algorithm>
#include <cmath>

namespace mapctl::geo {

double degToRad(double deg) { return deg * (kPi / 180.0); }
double radToDeg(double rad) { return rad * (180.0 / kPi); }

double centralAngle(double lat1, double lon1, double lat2, double lon2)
{
    // Vincenty's formula on the sphere: well conditioned everywhere.
    const double p1 = degToRad(lat1), p2 = degToRad(lat2);
    const double dl = degToRad(lon2 - lon1);
    const double sp1 = std::sin(p1), cp1 = std::cos(p1);
    const double sp2 = std::sin(p2), cp2 = std::cos(p2);
    const double sdl = std::sin(dl), cdl = std::cos(dl);
    const double a = cp2 * sdl;
    const double b = cp1 * sp2 - sp1 * cp2 * cdl;
    const double num = std::sqrt(a * a + b * b);
    const double den = sp1 * sp2 + cp1 * cp2 * cdl;
    // num is never negative, so the angle lies in [0, π]. At the antipode num tends to 0 and den
    // to -1, which gives π without the precision loss of acos.
    return std::atan2(num, den);
}

// Example: unit 0 gives 6371.0088 / 1.609344 ≈ 3958.76 miles.
double earthRadius(int unit) { return unit == 0 ? kEarthRadiusKm / kKmPerMile : kEarthRadiusKm; }

double distance(double lat1, double lon1, double lat2, double lon2, int unit)
{
    return centralAngle(lat1, lon1, lat2, lon2) * earthRadius(unit);
}

double viewStretch(double centerLat)
{
    // Near the poles the cosine is held at 0.17. At latitude 85° the cosine is about 0.087, so the
    // stretch stays 0.17.
    return std::max(std::cos(degToRad(centerLat)), 0.17);
}

double normalizeLongitude(double lon)
{
    if (lon >= -180.0 && lon < 180.0)
        return lon;
    // Examples: 190 gives fmod(370, 360) = 10 and then -170; -190 gives -10 + 360 = 350 and then
    // 170; exactly 180 gives 0 and then -180.
    double r = std::fmod(lon + 180.0, 360.0);
    if (r < 0)
        r += 360.0;
    return r - 180.0;
}

double longitudeDelta(double lon, double ref) { return normalizeLongitude(lon - ref); }

void destination(double lat, double lon, double bearing, double angle, double& outLat, double& outLon)
{
    const double p1 = degToRad(lat), l1 = degToRad(lon);
    const double sp = std::sin(p1) * std::cos(angle) + std::cos(p1) * std::sin(angle) * std::cos(bearing);
    // Rounding can push sp slightly past ±1; clamping it keeps asin from returning NaN.
    const double p2 = std::asin(sp < -1 ? -1 : (sp > 1 ? 1 : sp));
    const double l2 = l1 + std::atan2(std::sin(bearing) * std::sin(angle) * std::cos(p1),
                                      std::cos(angle) - std::sin(p1) * sp);
    outLat = radToDeg(p2);
    outLon = normalizeLongitude(radToDeg(l2));
}

}  // namespace mapctl::geo
