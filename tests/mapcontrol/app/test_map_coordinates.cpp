// Latitude and longitude of a map point from map distances.

#include "map/MapCoordinates.h"

#include <MapControl.h>

#include "core/RuntimeError.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace mapctl;

TEST(MapCoordinates, Arccos)
{
    // 1 is accepted and gives exactly 0, but -1 and anything beyond either end throw RuntimeError.
    EXPECT_EQ(Arccos(1.0), 0.0);
    EXPECT_DOUBLE_EQ(Arccos(0.0), M_PI / 2);
    EXPECT_NEAR(Arccos(0.5), M_PI / 3, 1e-15);
    EXPECT_NEAR(Arccos(-0.5), 2 * M_PI / 3, 1e-15);
    EXPECT_THROW(Arccos(-1.0), RuntimeError);
    EXPECT_THROW(Arccos(1.0000001), RuntimeError);
    EXPECT_THROW(Arccos(-2.0), RuntimeError);
}

namespace {

// The shortest angle between two longitudes, so values near 180 and near -180 count as close. For
// 179.9 and -179.9, fmod gives 359.8 and the result is 0.2.
double lonDistance(double a, double b)
{
    double d = std::fmod(std::abs(a - b), 360.0);
    return std::min(d, 360.0 - d);
}

}  // namespace

TEST(MapCoordinates, LatitudeAndLongitudeRoundTripOverTheGlobe)
{
    for (int unit : {kUnitMiles, kUnitKilometres}) {
        MapDocument map;
        map.setDistanceUnit(unit);
        const MapReference ref = MakeMapReference(map);
        // Twice the half pole distance must equal the pole distance exactly.
        EXPECT_DOUBLE_EQ(ref.dHalfPoleDistance * 2, ref.dPoleDistance);
        double worst = 0;
        // The grid keeps a quarter degree from each pole and 0.4 degrees from the 180th meridian:
        // 360 latitudes by about 450 longitudes, for each unit.
        for (double lat = -89.75; lat <= 89.75; lat += 0.5) {
            for (double lon = -179.6; lon <= 179.6; lon += 0.8) {
                double la = 0, lo = 0;
                // Converts the map point built from lat and lon back, which must give them within
                // 1e-5 degrees.
                LocationToLatLon(map, ref, map.location(lat, lon), la, lo);
                worst = std::max({worst, std::abs(la - lat), lonDistance(lo, lon)});
                ASSERT_LT(std::abs(la - lat), 1e-5) << lat << ", " << lon;
                ASSERT_LT(lonDistance(lo, lon), 1e-5) << lat << ", " << lon;
            }
        }
        EXPECT_LT(worst, 1e-5);
    }
}

TEST(MapCoordinates, HardCornersOfTheConversion)
{
    MapDocument map;
    const MapReference ref = MakeMapReference(map);
    // Points on and just off the equator and zero meridian, within 1e-4 of a pole, 0.01 from the
    // 180th meridian, and in every quadrant.
    const std::pair<double, double> points[] = {
        {0, 0},        {0, 1e-7},       {0, -1e-7},     {89.9999, 0},    {89.9999, 1e-4}, {-89.9999, 123.4},
        {89.99, -0.5}, {60, 179.99},    {-45, -179.99}, {45, 90},        {45, -90},       {0.00001, 0.00001},
        {-0.00001, -12.5}, {72.5, 1e-6}, {-33.9, 151.2}, {51.47788, -0.00147},
    };
    for (const auto& [lat, lon] : points) {
        double la = 0, lo = 0;
        LocationToLatLon(map, ref, map.location(lat, lon), la, lo);
        EXPECT_NEAR(la, lat, 1e-5) << lat << ", " << lon;
        EXPECT_LT(lonDistance(lo, lon), 1e-5) << lat << ", " << lon;
    }
}

TEST(MapCoordinates, WestIsNegativeEastIsPositive)
{
    MapDocument map;
    const MapReference ref = MakeMapReference(map);
    double la = 0, lo = 0;
    LocationToLatLon(map, ref, map.location(40, -105), la, lo);
    EXPECT_LT(lo, 0);
    LocationToLatLon(map, ref, map.location(-20, 30), la, lo);
    EXPECT_GT(lo, 0);
}

TEST(MapCoordinates, ThePoleAndThe180thMeridian)
{
    MapDocument map;
    const MapReference ref = MakeMapReference(map);
    double la = 0, lo = 0;
    LocationToLatLon(map, ref, map.location(90, 0), la, lo);
    EXPECT_NEAR(la, 90, 1e-9);
    // on the 180th meridian x reaches -1, where the conversion is undefined:
    // it may fail, and a value it gives is near 180 degrees
    for (double lat : {-60.0, 0.0, 10.0, 75.0}) {
        // Either result is accepted. A throw must carry one of two error numbers.
        try {
            LocationToLatLon(map, ref, map.location(lat, 180), la, lo);
            EXPECT_NEAR(la, lat, 1e-9);
            EXPECT_NEAR(std::abs(lo), 180, 1e-4);
        } catch (const RuntimeError& e) {
            EXPECT_TRUE(e.Number() == 5 || e.Number() == 11);
        }
    }
}

TEST(MapCoordinates, RoundingAndText)
{
    // Halves do not all round up: 0.000015 becomes 0.00002, but 0.000025 and 0.000045 go down.
    // -0.000001 rounds to zero.
    const std::pair<double, double> rounding[] = {
        {0.000025, 0.00002}, {0.000015, 0.00002}, {0.000045, 0.00004}, {1.000025, 1.00002},
        {12.345675, 12.34568}, {-0.000025, -0.00002}, {45.123456, 45.12346}, {-0.000001, 0.0},
    };
    for (const auto& [in, out] : rounding)
        EXPECT_DOUBLE_EQ(Round5(in), out) << in;
    EXPECT_EQ(ShortestDecimal(45.1), QStringLiteral("45.1"));
    EXPECT_EQ(ShortestDecimal(-3), QStringLiteral("-3"));
    EXPECT_EQ(ShortestDecimal(0.00001), QStringLiteral("0.00001"));
    // Negative zero prints as "0", so a tiny negative value that rounds away shows no sign.
    EXPECT_EQ(ShortestDecimal(-0.0), QStringLiteral("0"));
    EXPECT_EQ(ShortestDecimal(Round5(-122.123456)), QStringLiteral("-122.12346"));
}

TEST(MapCoordinates, CoordinatesBoxText)
{
    MapControl control;
    control.newMap(kRegionNorthAmerica);
    MapDocument& map = control.map();
    const MapReference ref = MakeMapReference(map);
    map.setViewSize(800, 600);
    map.setView(45.5, -93.25, 20);
    // 400,300 is the centre of the 800 by 600 view, so the text is the view's own centre.
    EXPECT_EQ(MapCoordinatesText(control, ref, 400, 300), QStringLiteral("45.5, -93.25"));
    map.setView(80, 0, 20);
    // At latitude 80 and this scale, 10 px from the top lies past the pole, which gives "Unknown"
    // rather than a throw.
    EXPECT_EQ(MapCoordinatesText(control, ref, 400, 10), QStringLiteral("Unknown"));  // beyond the pole
    control.closeMap();
    // With the map closed, the text is also "Unknown".
    EXPECT_EQ(MapCoordinatesText(control, ref, 400, 300), QStringLiteral("Unknown"));
}
