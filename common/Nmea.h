// NMEA 0183 position sentences (GGA, GLL, RMC) from GP or GN talkers.
#pragma once

#include <string_view>

namespace kcommon {

enum class NmeaOutcome { Decoded, NoFix, Failed };

struct NmeaFix {
    double lat = 0.0;        // degrees, north positive, truncated to 5 decimals
    double lon = 0.0;        // degrees, east positive, truncated to 5 decimals
    double alt = -1000.0;    // feet, -1000 when the sentence has none
    double course = -1000.0; // degrees
    double speed = -1000.0;  // knots
    int hour = 0;
    int min = 0;
    int sec = 0;
    NmeaOutcome outcome = NmeaOutcome::Failed;
};

// Decodes one sentence; reads at most its first 99 characters. NoFix comes
// with every value 0 (alt, course and speed included); after Failed only the
// outcome means anything.
NmeaFix ParseNmeaSentence(std::string_view text);

// A numeric field: optional '-', decimal digits with at most one point,
// reading up to the first other character. -1000 when the field is empty or
// holds no digit. Only 18 significant digits are kept: later integer digits
// still count for the place value, later decimals are dropped.
double ReadNmeaDecimal(std::string_view field);

}  // namespace kcommon
