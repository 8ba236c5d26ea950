/*
 * Checks ParseNmeaSentence on GGA, GLL and RMC sentences from the GP and GN talkers, and
 * ReadNmeaDecimal on single fields. The parser's outcome is Decoded, NoFix or Failed. A Decoded
 * fix carries degrees, altitude, course, speed and the hour, minute and second. -1000 is expected
 * in any field that the sentence type does not carry, as ReadNmeaDecimal gives for a field with no
 * number.
 */
#include <gtest/gtest.h>

#include <string>

#include "Nmea.h"

namespace {

using kcommon::NmeaFix;
using kcommon::NmeaOutcome;
using kcommon::ParseNmeaSentence;
using kcommon::ReadNmeaDecimal;

// Degrees and minutes become decimal degrees cut to five places. For example, 4807.038 is 48 +
// 7.038/60 = 48.1173, and 01131.000 is 11 + 31/60 = 11.516666…, cut to 11.51666.
const std::string kRmc =
    "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A";
const std::string kGga = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47";
const std::string kGll = "$GPGLL,4916.45,N,12311.12,W,225444,A,*1D";

struct Expect {
    double lat, lon, alt, course, speed;
    int hour, min, sec;
};

void ExpectFix(const std::string& line, const Expect& e) {
    const NmeaFix f = ParseNmeaSentence(line);
    ASSERT_EQ(f.outcome, NmeaOutcome::Decoded) << line;
    EXPECT_DOUBLE_EQ(f.lat, e.lat) << line;
    EXPECT_DOUBLE_EQ(f.lon, e.lon) << line;
    EXPECT_NEAR(f.alt, e.alt, 1e-9) << line;
    EXPECT_DOUBLE_EQ(f.course, e.course) << line;
    EXPECT_DOUBLE_EQ(f.speed, e.speed) << line;
    EXPECT_EQ(f.hour, e.hour) << line;
    EXPECT_EQ(f.min, e.min) << line;
    EXPECT_EQ(f.sec, e.sec) << line;
}

// Puts another two-letter talker in place of GP and keeps the rest, checksum included.
std::string WithTalker(std::string s, const char* talker) { return s.replace(1, 2, talker); }

TEST(Nmea, PositionSentences) {
    const Expect rmc{48.1173, 11.51666, -1000, 84.4, 22.4, 12, 35, 19};
    // GGA gives an altitude, expected as its field times 3.3, but gives no course or speed.
    const Expect gga{48.1173, 11.51666, 545.4 * 3.3, -1000, -1000, 12, 35, 19};
    const Expect gll{49.27416, -123.18533, -1000, -1000, -1000, 22, 54, 44};
    for (const char* talker : {"GP", "GN"}) {
        ExpectFix(WithTalker(kRmc, talker), rmc);
        ExpectFix(WithTalker(kGga, talker), gga);
        ExpectFix(WithTalker(kGll, talker), gll);
    }
    // Southern and western hemispheres, two-decimal minutes, a 5-digit time.
    ExpectFix("$GPRMC,01020,A,3351.03,S,15112.50,W,12,,230394*00",
              {-33.85050, -151.20833, -1000, -1000, 12, 1, 2, 0});
    // Below sea level.
    ExpectFix("$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,-12.5,M,,M,,*47",
              {48.1173, 11.51666, -12.5 * 3.3, -1000, -1000, 12, 35, 19});
}

TEST(Nmea, NoFixAndFailures) {
    // Handled types that report no fix: GGA with fix quality 0, a GGA cut off after its longitude,
    // an RMC with status V or empty, and a GLL with status V.
    for (const std::string& line : {
             std::string("$GPGGA,123519,4807.038,N,01131.000,E,0,08,0.9,545.4,M,46.9,M,,*47"),
             std::string("$GNGGA,123519,4807.038,N,01131.000,E"),
             std::string("$GPRMC,123519,V,4807.038,N,01131.000,E,022.4,084.4,230394,,*6A"),
             std::string("$GNRMC,123519,,4807.038,N,01131.000,E,022.4,084.4,230394,,*6A"),
             std::string("$GPGLL,4916.45,N,12311.12,W,225444,V,*1D"),
         }) {
        const NmeaFix f = ParseNmeaSentence(line);
        EXPECT_EQ(f.outcome, NmeaOutcome::NoFix) << line;
        // A NoFix leaves the altitude at 0, not at -1000.
        EXPECT_EQ(f.alt, 0.0) << line;
    }
    // Failed covers unhandled types, talkers other than GP and GN, a four-digit time, a
    // one-decimal latitude, a missing hemisphere, a latitude over 90, a longitude over 180 and an
    // empty line.
    for (const std::string& line : {
             std::string("$GPGSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00,13,06,292,00*74"),
             std::string("$GPVTG,054.7,T,034.4,M,005.5,N,010.2,K*48"),
             std::string("$GLRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,,*6A"),
             std::string("$GPRMC,1235,A,4807.038,N,01131.000,E,022.4,084.4,230394,,*6A"),
             std::string("$GPRMC,123519,A,4807.0,N,01131.000,E,022.4,084.4,230394,,*6A"),
             std::string("$GPRMC,123519,A,4807.038,,01131.000,E,022.4,084.4,230394,,*6A"),
             std::string("$GPRMC,123519,A,9107.038,N,01131.000,E,022.4,084.4,230394,,*6A"),
             std::string("$GPRMC,123519,A,4807.038,N,18131.000,E,022.4,084.4,230394,,*6A"),
             std::string(""),
         }) {
        EXPECT_EQ(ParseNmeaSentence(line).outcome, NmeaOutcome::Failed) << line;
    }
}

// A sentence that names GPRMC first but GNGLL last is decoded with GLL's values.
TEST(Nmea, TypeOrderWhereSeveralAreNamed) {
    // GGA before GLL before RMC, wherever each name stands in the sentence.
    ExpectFix("$GPRMC,4916.45,N,12311.12,W,225444,A,GNGLL",
              {49.27416, -123.18533, -1000, -1000, -1000, 22, 54, 44});
    // GGA wins over GLL and RMC even when they are named after it.
    ExpectFix(kGga + ",GPGLL,GNRMC", {48.1173, 11.51666, 545.4 * 3.3, -1000, -1000, 12, 35, 19});
    // A name counts even inside another field: GPGGA sits within the first field here, and the
    // outcome is NoFix.
    EXPECT_EQ(ParseNmeaSentence("$GPGPGGAGPGL,GPRM,GNGG").outcome, NmeaOutcome::NoFix);
    // Neither GPGG nor GXGGA is a full name with a handled talker, so nothing is decoded.
    EXPECT_EQ(ParseNmeaSentence("$GPGG,GXGGA,GPGL").outcome, NmeaOutcome::Failed);
}

TEST(Nmea, OnlyTheFirst99CharactersAreRead) {
    // The sentence is still decoded although padding takes it past 99 characters.
    const std::string padded = "$GPRMC,123519,A,4807.038,N,01131.000,E," + std::string(70, '0');
    EXPECT_EQ(ParseNmeaSentence(padded).outcome, NmeaOutcome::Decoded);
    // A name that begins after the first 99 characters is not seen.
    const std::string late = std::string(99, 'x') + kRmc;
    EXPECT_EQ(ParseNmeaSentence(late).outcome, NmeaOutcome::Failed);
}

TEST(Nmea, NumericFields) {
    EXPECT_DOUBLE_EQ(ReadNmeaDecimal("022.4"), 22.4);
    EXPECT_DOUBLE_EQ(ReadNmeaDecimal("12"), 12.0);
    EXPECT_DOUBLE_EQ(ReadNmeaDecimal("46.9*47"), 46.9);
    EXPECT_DOUBLE_EQ(ReadNmeaDecimal("-12.5"), -12.5);
    // Reading stops at a second point or at an asterisk, and gives -1000 when no digit is found.
    EXPECT_DOUBLE_EQ(ReadNmeaDecimal("1.2.3"), 1.2);
    EXPECT_EQ(ReadNmeaDecimal(""), -1000.0);
    EXPECT_EQ(ReadNmeaDecimal("-"), -1000.0);
    EXPECT_EQ(ReadNmeaDecimal("M"), -1000.0);
    EXPECT_DOUBLE_EQ(ReadNmeaDecimal("000.05"), 0.05);
    // Long digit runs neither overflow nor lose their place value.
    EXPECT_NEAR(ReadNmeaDecimal("123456789012345678901234567890") / 1.2345678901234568e29, 1.0,
                1e-12);
    // Digits after many leading zeros keep their place value.
    EXPECT_NEAR(ReadNmeaDecimal("0.000000000000000001999") / 1.999e-18, 1.0, 1e-12);
    EXPECT_NEAR(ReadNmeaDecimal("-99999999999999999999999.5") / -1e23, 1.0, 1e-12);
}

}  // namespace
