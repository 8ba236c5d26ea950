/*
 * Table-driven unit tests for the position helpers: truncation to five decimals, uncompressed and
 * compressed latitude/longitude, the course/speed/altitude tail, PHG groups, and bounds-checked
 * reads of packet text. Each test calls one free function on literal inputs and compares the
 * outputs with EXPECT_EQ, so parsed doubles must equal the expected ones exactly. The coordinate
 * parsers give Trunc5-style values: 4903.50N is 49 + 3.50/60 = 49.058333…, kept as 49.05833.
 */
#include <gtest/gtest.h>

#include <string>

#include "EventSinks.h"
#include "parser/Packet.h"
#include "parser/Positions.h"

namespace {

using namespace talvero;

// Trunc5 cuts toward zero at the fifth decimal instead of rounding: 0.000019999 gives 0.00001,
// 179.999999 gives 179.99999 and -0.000009 gives 0. Inputs such as 0.29, 1.15 and 4.35 are stored
// in binary just below their decimal value, and they must still come back unchanged.
TEST(Trunc5, KeepsDecimalsThatFloatingErrorWouldDrop) {
    struct Case { double in, out; } cases[] = {
        {49.0 + 3.5 / 60.0, 49.05833},     {-(72.0 + 1.75 / 60.0), -72.02916},
        {0.29, 0.29},                       {1.15, 1.15},
        {49.05833, 49.05833},               {-49.05833, -49.05833},
        {4.35, 4.35},                       {0.000019999, 0.00001},
        {179.999999, 179.99999},            {-0.000009, 0.0},
        {90.0, 90.0},                       {48.0 + 7.038 / 60.0, 48.1173},
    };
    for (const auto& c : cases) EXPECT_EQ(Trunc5(c.in), c.out) << c.in;
}

TEST(ParseLatLon, Table) {
    // Blanks in the minutes count as zeros, so "49  .  N" is 49.0. "07201.7 W" is 72 + 1.7/60 =
    // 72.028333…, giving 72.02833. Lower-case hemispheres are accepted. Exactly 90 and 180 pass,
    // but one hundredth more fails, as do commas, foreign letters and a text cut short.
    struct Case { const char* text; bool ok; double lat, lon; } cases[] = {
        {"4903.50N/07201.75W", true, 49.05833, -72.02916},
        {"4903.50n/07201.75e", true, 49.05833, 72.02916},
        {"4903.50S/07201.75E", true, -49.05833, 72.02916},
        {"49  .  N/072  .  W", true, 49.0, -72.0},
        {"4903.5 N/07201.7 W", true, 49.05833, -72.02833},
        {"9000.00N/18000.00W", true, 90.0, -180.0},
        {"0000.00N/00000.00E", true, 0.0, 0.0},
        {"9000.01N/07201.75W", false, 0, 0},
        {"4903.50N/18000.01W", false, 0, 0},
        {"4903.50X/07201.75W", false, 0, 0},
        {"4903.50N/07201.75Q", false, 0, 0},
        {"4903,50N/07201.75W", false, 0, 0},
        {"4903.50N/07201,75W", false, 0, 0},
        {"49A3.50N/07201.75W", false, 0, 0},
        {"4903.50N/0720-.75W", false, 0, 0},
        {"4903.50N/07201.75", false, 0, 0},  // cut short
        {"4903.50N", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const auto& c : cases) {
        // The outputs start at 1, so a successful parse that left either of them unwritten would
        // fail the comparison.
        double lat = 1, lon = 1;
        EXPECT_EQ(ParseLatLon(c.text, lat, lon), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(lat, c.lat) << c.text;
            EXPECT_EQ(lon, c.lon) << c.text;
        }
    }
}

// Eight characters are needed, four for the latitude and four for the longitude. The
// seven-character and empty inputs fail. Results outside ±90 or ±180 are rejected rather than
// clamped.
TEST(ParseCompressedLatLon, Table) {
    double lat = 0, lon = 0;
    ASSERT_TRUE(ParseCompressedLatLon("5L!!<*e7", lat, lon));
    EXPECT_EQ(lat, 49.5);
    EXPECT_EQ(lon, -72.75);
    ASSERT_TRUE(ParseCompressedLatLon("!!!!!!!!", lat, lon));  // the north-west corner
    EXPECT_EQ(lat, 90.0);
    EXPECT_EQ(lon, -180.0);
    EXPECT_FALSE(ParseCompressedLatLon("    <*e7", lat, lon));  // latitude above 90
    EXPECT_FALSE(ParseCompressedLatLon("5L!!~~~~", lat, lon));  // longitude above 180
    EXPECT_FALSE(ParseCompressedLatLon("5L!!<*e", lat, lon));   // cut short
    EXPECT_FALSE(ParseCompressedLatLon("", lat, lon));
    // Bytes above 127 count as negative values.
    EXPECT_FALSE(ParseCompressedLatLon("\xff\xff\xff\xff<*e7", lat, lon));
}

// Every field that is not found must come back as -1000, even though the outputs start at 0. On
// failure, consumed must be 0 rather than the starting 99. Course 361 drops only the course and
// keeps the speed. The altitude can stand anywhere in the tail: "Going home A=000500" consumes 19,
// through its sixth digit. At most six digits are read ("A=1234567" gives 123456), digits stop at
// a non-digit, a minus sign fails, and the first A= wins. A g or t group after DDD/SSS makes the
// whole tail fail.
TEST(ParseCourseSpeedAltitude, Table) {
    struct Case {
        const char* tail;
        bool ok;
        double alt, course, speed;
        std::size_t consumed;
    } cases[] = {
        {"088/036/A=001234 Hi", true, 1234, 88, 36, 16},
        {"088/036", true, -1000, 88, 36, 7},
        {"088/036 comment", true, -1000, 88, 36, 7},
        {"360/010", true, -1000, 360, 10, 7},
        {"361/010", true, -1000, -1000, 10, 7},  // no such course: the speed stays
        {"999/999/A=000100", true, 100, -1000, 999, 16},
        {"000/000", true, -1000, 0, 0, 7},
        {"220/004g005t077", false, -1000, -1000, -1000, 0},
        {"220/004t077g005", false, -1000, -1000, -1000, 0},
        {"Going home A=000500", true, 500, -1000, -1000, 19},
        {"A=-00050", false, -1000, -1000, -1000, 0},
        {"A=12x", true, 12, -1000, -1000, 4},
        {"A=1234567", true, 123456, -1000, -1000, 8},
        {"x A=", false, -1000, -1000, -1000, 0},
        {"A=5 A=6", true, 5, -1000, -1000, 3},
        {"08/036", false, -1000, -1000, -1000, 0},
        {"088-036", false, -1000, -1000, -1000, 0},
        {"08a/036", false, -1000, -1000, -1000, 0},
        {"", false, -1000, -1000, -1000, 0},
    };
    for (const auto& c : cases) {
        double alt = 0, course = 0, speed = 0;
        std::size_t consumed = 99;
        EXPECT_EQ(ParseCourseSpeedAltitude(c.tail, alt, course, speed, consumed), c.ok) << c.tail;
        EXPECT_EQ(alt, c.alt) << c.tail;
        EXPECT_EQ(course, c.course) << c.tail;
        EXPECT_EQ(speed, c.speed) << c.tail;
        EXPECT_EQ(consumed, c.consumed) << c.tail;
    }
}

// Power is the first digit squared (5 gives 25) and height is ten times two to the second digit (3
// gives 80, 9 gives 5120). Gain is the third digit. The fourth digit gives the direction: 0 or 9
// is Omni, 1 is NE, 2 is East, 7 is NW and 8 is North. The group may start anywhere in the payload
// in all-upper or all-lower case, and the first group wins.
TEST(ParsePhg, Table) {
    struct Case { const char* payload; bool ok; int power, height, gain; const char* dir; } cases[] = {
        {"PHG5132", true, 25, 20, 3, "East"},
        {"PHG5130", true, 25, 20, 3, "Omni"},
        {"!4903.50N/07201.75W#PHG2360/x", true, 4, 80, 6, "Omni"},
        {"xxphg9998", true, 81, 5120, 9, "North"},
        {"PHG1111", true, 1, 20, 1, "NE"},
        {"PHG0019", true, 0, 10, 1, "Omni"},
        {"PHG5137phg1111", true, 25, 20, 3, "NW"},
        {"PHG5x32", false, 0, 0, 0, ""},   // not a digit
        {"PHG513", false, 0, 0, 0, ""},    // cut short
        {"PHG", false, 0, 0, 0, ""},
        {"PhG5132", false, 0, 0, 0, ""},
        {"", false, 0, 0, 0, ""},
    };
    for (const auto& c : cases) {
        Phg phg;
        EXPECT_EQ(ParsePhg(c.payload, phg), c.ok) << c.payload;
        if (c.ok) {
            EXPECT_EQ(phg.power, c.power) << c.payload;
            EXPECT_EQ(phg.height, c.height) << c.payload;
            EXPECT_EQ(phg.gain, c.gain) << c.payload;
            EXPECT_EQ(phg.direction, c.dir) << c.payload;
        }
    }
}

// TwoDigits only computes (a - '0') * 10 + (b - '0'). For "0A" that is 0 + 17 = 17. For "1" the
// second byte is the terminating NUL, giving 10 - 48. IsNotAlnum is true for bytes above 127 and
// for NUL.
TEST(PacketHelpers, BoundsCheckedReads) {
    EXPECT_EQ(At("ab", 1), 'b');
    EXPECT_EQ(At("ab", 2), '\0');
    EXPECT_EQ(At("", 0), '\0');
    EXPECT_EQ(From("abc", 1), "bc");
    EXPECT_EQ(From("abc", 3), "");
    EXPECT_EQ(From("abc", 30), "");
    EXPECT_EQ(TwoDigits("092345", 0), 9);
    EXPECT_EQ(TwoDigits("092345", 4), 45);
    EXPECT_EQ(TwoDigits("0A", 0), 17);        // not tested for digits
    EXPECT_EQ(TwoDigits("1", 0), 10 - 48);    // NUL past the end
    EXPECT_TRUE(IsNotAlnum('*'));
    EXPECT_TRUE(IsNotAlnum('\xe9'));
    EXPECT_TRUE(IsNotAlnum('\0'));
    EXPECT_FALSE(IsNotAlnum('z'));
    EXPECT_FALSE(IsNotAlnum('Q'));
    EXPECT_FALSE(IsNotAlnum('0'));
}

}  // namespace
