// Spherical distances and the window projection of the map.

#include "Geo.h"
#include "MapDocument.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace mapctl;

namespace {

// One great-circle case: two points, the map's unit, the expected distance and how far the result
// may be from it.
struct DistanceCase {
    const char* what;
    double lat1, lon1, lat2, lon2;
    int unit;
    double expected;
    double tolerance;
};

// Pole to pole is twice the quarter of the equator, 2 × 10007.557 ≈ 20015.115. The antipodes case
// is half that circumference in miles, 20015.115 / 1.609344 ≈ 12436.8. Across the 180th meridian
// the points are 1° apart, not 359°. One second at 45° latitude is 111.195 / 3600 × cos 45° ≈
// 0.021842 km.
const DistanceCase kDistances[] = {
    {"London to Paris, km", 51.5074, -0.1278, 48.8566, 2.3522, kUnitKilometres, 343.56, 0.05},
    {"New York to Los Angeles, miles", 40.7128, -74.0060, 34.0522, -118.2437, kUnitMiles, 2445.6, 0.5},
    {"quarter of the equator, km", 0, 0, 0, 90, kUnitKilometres, 10007.557, 0.01},
    {"pole to pole, km", -90, 0, 90, 0, kUnitKilometres, 20015.115, 0.01},
    {"antipodes, miles", 10, 20, -10, -160, kUnitMiles, 12436.8, 0.5},
    {"across the 180th meridian, km", 0, 179.5, 0, -179.5, kUnitKilometres, 111.195, 0.01},
    {"same point", 47.3, 8.5, 47.3, 8.5, kUnitMiles, 0.0, 1e-12},
    {"one second of arc, km", 45, 7, 45, 7 + 1 / 3600.0, kUnitKilometres, 0.021842, 1e-5},
};

}  // namespace

TEST(MapGeometry, GreatCircleDistancesInTheMapsUnit)
{
    MapDocument map(kRegionNorthAmerica);
    for (const DistanceCase& c : kDistances) {
        // The unit is set for each case because the same map is reused for every row.
        map.setDistanceUnit(c.unit);
        const double d = map.distance(map.location(c.lat1, c.lon1), map.location(c.lat2, c.lon2));
        EXPECT_NEAR(d, c.expected, c.tolerance) << c.what;
        const double back = map.distance(map.location(c.lat2, c.lon2), map.location(c.lat1, c.lon1));
        // The tolerance grows with the distance but stays 1e-9 near zero, so swapping the
        // endpoints must give the same result up to rounding.
        EXPECT_NEAR(d, back, 1e-9 * (1 + d)) << c.what;
    }
}

TEST(MapGeometry, UnitFollowsRegionUntilSet)
{
    EXPECT_EQ(MapDocument(kRegionNorthAmerica).distanceUnit(), kUnitMiles);
    EXPECT_EQ(MapDocument(kRegionEurope).distanceUnit(), kUnitKilometres);
    MapDocument map(kRegionEurope);
    // Then converting miles back with geo::kKmPerMile must reproduce the kilometre figure.
    map.setDistanceUnit(7);  // any value but 0 is kilometres
    EXPECT_EQ(map.distanceUnit(), kUnitKilometres);
    const double km = map.distance(map.location(0, 0), map.location(0, 1));
    map.setDistanceUnit(kUnitMiles);
    EXPECT_NEAR(map.distance(map.location(0, 0), map.location(0, 1)) * geo::kKmPerMile, km, 1e-9);
}

namespace {

struct ViewCase {
    const char* what;
    double lat, lon, scale;
};

// The views cover a continental scale, a close zoom, a centre just west of the 180th meridian, a
// high latitude and a very large scale.
const ViewCase kViews[] = {
    {"North America", 44, -98, 10},
    {"Europe close", 52, 12, 900},
    {"across the 180th meridian", -17, 179.9, 40},
    {"far north", 78, 15, 60},
    {"street level", 47.6, -122.3, 250000},
};

}  // namespace

TEST(MapGeometry, WindowPointsAndLocationsAreExactInverses)
{
    MapDocument map;
    map.setViewSize(1280, 800);
    for (const ViewCase& v : kViews) {
        map.setView(v.lat, v.lon, v.scale);
        // The x range runs past both window edges, so points outside the window must also invert
        // exactly; unproject reports false only where no location exists.
        for (int x = -300; x <= 1580; x += 97) {
            for (int y = 0; y <= 800; y += 53) {
                double lat = 0, lon = 0;
                if (!map.unproject(QPointF(x, y), lat, lon))
                    continue;  // beyond a pole
                const Location l = map.xyToLocation(x, y);
                // Integer pixels must come back unchanged after a trip through a Location, so no
                // rounding drift is allowed.
                EXPECT_EQ(map.locationToX(l), x) << v.what << " y=" << y;
                EXPECT_EQ(map.locationToY(l), y) << v.what << " x=" << x;
            }
        }
        // This guards the loop should a view centre lie within 5° of a pole; none of the listed
        // views gets that close.
        for (double lat = v.lat - 5; lat <= v.lat + 5; lat += 1.7) {
            if (lat < -90 || lat > 90)
                continue;
            for (double lon = v.lon - 4; lon <= v.lon + 4; lon += 1.3) {
                const double wrapped = geo::normalizeLongitude(lon);
                const Location l = map.location(lat, wrapped);
                const Location back = map.pointToLocation(map.locationToPoint(l));
                EXPECT_NEAR(back.latitude(), lat, 1e-9) << v.what;
                // Compared through longitudeDelta because the loop overshoots 180; for example,
                // 179.9 + 1.3 × 1 = 181.2 is wrapped to -178.8 and must match even though the sign
                // flips.
                EXPECT_NEAR(geo::longitudeDelta(back.longitude(), wrapped), 0.0, 1e-9) << v.what;
            }
        }
    }
}

TEST(MapGeometry, PointsOutsideTheViewAreNotClipped)
{
    MapDocument map;
    map.setViewSize(800, 600);
    map.setView(40, -100, 20);
    const Location east = map.location(40, -60);   // 40 degrees east of the centre
    const Location south = map.location(-30, -100);
    EXPECT_GT(map.locationToX(east), 800);
    // A point at the centre's latitude lands on the window's middle row, 600 / 2 = 300.
    EXPECT_EQ(map.locationToY(east), 300);
    EXPECT_GT(map.locationToY(south), 600);
    EXPECT_EQ(map.locationToX(map.xyToLocation(-500, 300)), -500);
}

// Scale is pixels per degree here: at scale 10, 1° on either side of the centre column x = 400
// gives 390 and 410, with 179 to the west and -179 to the east rather than 359° away.
TEST(MapGeometry, AcrossThe180thMeridianTheShortWayRound)
{
    MapDocument map;
    map.setViewSize(800, 600);
    map.setView(0, 180, 10);
    const double west = map.locationToPoint(map.location(0, 179)).x();
    const double east = map.locationToPoint(map.location(0, -179)).x();
    EXPECT_NEAR(west, 390, 1e-9);
    EXPECT_NEAR(east, 410, 1e-9);
    EXPECT_NEAR(map.xyToLocation(410, 300).longitude(), -179, 1e-9);
    EXPECT_NEAR(map.xyToLocation(390, 300).longitude(), 179, 1e-9);
}

TEST(MapGeometry, PointsBeyondThePolesAreNotOnTheMap)
{
    MapDocument map;
    map.setViewSize(800, 600);
    // At scale 20, the 10° from 80° to the pole give 200 pixels, so the pole sits at y = 300 − 200
    // = 100. Row 101 lies just inside it and row 50 lies beyond it.
    map.setView(80, 0, 20);  // the north pole lies 200 pixels above the centre
    EXPECT_NO_THROW(map.xyToLocation(400, 101));
    try {
        map.xyToLocation(400, 50);
        FAIL() << "a point beyond the pole gave a location";
    } catch (const MapError& e) {
        EXPECT_EQ(e.number(), kErrInvalidArgument);
    }
}

TEST(MapGeometry, ZoomKeepsThePointUnderThePointer)
{
    MapDocument map;
    map.setViewSize(1000, 700);
    map.setView(45, -95, 12);
    const QPointF anchor(230, 510);
    const Location before = map.pointToLocation(anchor);
    // The factor is 1.25², so the scale becomes 12 × 1.5625 = 18.75, and the location that was
    // under the anchor must still project onto it.
    map.zoomAt(1.25 * 1.25, anchor);
    EXPECT_NEAR(map.scale(), 12 * 1.5625, 1e-9);
    const QPointF after = map.locationToPoint(before);
    EXPECT_NEAR(after.x(), anchor.x(), 1e-6);
    EXPECT_NEAR(after.y(), anchor.y(), 1e-6);
}
