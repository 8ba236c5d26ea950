// NMEA 0183 position sentences (GGA, GLL, RMC).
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

// Decodes one sentence; reads at most its first 99 characters.
NmeaFix ParseNmeaSentence(std::string_view text);

}  // namespace kcommon
