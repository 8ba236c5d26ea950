// One parser's events for a line, as text. Compiled once against the
// reference sources (namespaces renamed) and once against the working tree.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "Nmea.h"
#include "RecordingSink.h"
#include "parser/ParsePacket.h"

std::vector<std::string> SIDE_FN(std::string_view line) {
    testing_support::RecordingSink sink;
    talvero::ParsePacket(line, sink);
    // The NMEA decoder as the GPS reader calls it, with exact doubles.
    const kcommon::NmeaFix f = kcommon::ParseNmeaSentence(line);
    char buf[256];
    std::snprintf(buf, sizeof buf, "Nmea(%a,%a,%a,%a,%a,%d,%d,%d,%d)", f.lat, f.lon, f.alt,
                  f.course, f.speed, f.hour, f.min, f.sec, static_cast<int>(f.outcome));
    sink.events.push_back(buf);
    return sink.events;
}
