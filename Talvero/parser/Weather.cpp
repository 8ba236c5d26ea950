#include <cstddef>

#include "parser/Decoders.h"

namespace talvero {

namespace {

constexpr std::size_t npos = std::string_view::npos;

// Leading integer at i, as a C string-to-integer conversion reads it: optional
// sign, digits up to the first other character, 0 without any digit. Long
// digit runs saturate instead of overflowing.
int LeadingInt(std::string_view s, std::size_t i) {
    bool negative = false;
    if (At(s, i) == '-' || At(s, i) == '+') negative = At(s, i++) == '-';
    long long v = 0;
    for (char c = At(s, i); IsDigit(c); c = At(s, ++i)) {
        if (v < 1000000000LL) v = v * 10 + (c - '0');
    }
    if (v > 1000000000LL) v = 1000000000LL;
    return static_cast<int>(negative ? -v : v);
}

// The integer after the first occurrence of a field letter, if any.
bool LetterField(std::string_view s, char letter, int& value) {
    const std::size_t at = s.find(letter);
    if (at == npos) return false;
    value = LeadingInt(s, at + 1);
    return true;
}

// Rain, humidity and pressure: optional in both letter forms.
void OptionalFields(std::string_view s, WeatherValues& out) {
    int v;
    out.rain = LetterField(s, 'p', v) ? v * 0.01 : kMissingDouble;
    const std::size_t h = s.find('h');
    if (h == npos) {
        out.humidity = kMissingDouble;
    } else {
        // Two digits; 00 stands for 100 %.
        const bool full = At(s, h + 1) == '0' && At(s, h + 2) == '0' && !IsDigit(At(s, h + 3));
        out.humidity = full ? 100.0 : LeadingInt(s, h + 1);
    }
    out.pressure = LetterField(s, 'b', v) ? v * 0.1 : kMissingDouble;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// A four-hex-digit Ultimeter field: a signed 16-bit number. A field that is
// not four hex digits ("----" for a sensor the station lacks, or the end of
// a short record) is missing.
bool UltimeterField(std::string_view rec, std::size_t offset, int& value) {
    int v = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const int d = HexDigit(At(rec, offset + i));
        if (d < 0) return false;
        v = v * 16 + d;
    }
    value = v >= 0x8000 ? v - 0x10000 : v;
    return true;
}

// Where the two record forms differ: the packet form ($ULTW) has pressure
// delta and correction fields after the pressure, the logging form (!!)
// indoor temperature and indoor humidity instead.
struct UltimeterLayout {
    std::size_t humidity, rain;  // outdoor humidity, today's rain
};
constexpr UltimeterLayout kPacketLayout{32, 44};
constexpr UltimeterLayout kLoggingLayout{24, 40};

void ParseUltimeter(std::string_view rec, const UltimeterLayout& layout, WeatherValues& out) {
    int v;
    // Wind speed arrives in tenths of km/h.
    out.windSpeed = UltimeterField(rec, 0, v) ? static_cast<int>(v * 0.625) * 0.1 : kMissingDouble;
    // Direction in 256ths of a turn in the low byte; the high byte is 00, or
    // FF once a direction calibration has been entered.
    out.windDir = UltimeterField(rec, 4, v) ? ((v & 0xFF) * 360 + 128) / 256 : kMissingInt;
    out.temperature = UltimeterField(rec, 8, v) ? v * 0.1 : kMissingDouble;
    out.pressure = UltimeterField(rec, 16, v) ? v * 0.1 : kMissingDouble;
    out.humidity = UltimeterField(rec, layout.humidity, v) ? v * 0.1 : kMissingDouble;
    out.rain = UltimeterField(rec, layout.rain, v) ? v * 0.01 : kMissingDouble;
}

}  // namespace

bool ParseWeather(std::string_view payload, WeatherValues& out) {
    std::size_t at = payload.find("ULTW");
    if (at != npos) {
        ParseUltimeter(From(payload, at + 4), kPacketLayout, out);
        return true;
    }
    at = payload.find("!!");
    if (at != npos) {
        ParseUltimeter(From(payload, at + 2), kLoggingLayout, out);
        return true;
    }

    int dir, gust, temp;
    if (!LetterField(payload, 'c', dir) || !LetterField(payload, 'g', gust) ||
        !LetterField(payload, 't', temp)) {
        return false;
    }
    out.windDir = dir;
    out.windSpeed = gust;
    out.temperature = temp;
    OptionalFields(payload, out);
    return true;
}

bool ParsePositionWeather(std::string_view tail, WeatherValues& out) {
    if (tail.size() < 7) return false;
    // Wind direction and sustained speed: DDD/SSS.
    const std::size_t slash = tail.find('/');
    if (slash == npos || slash < 3) return false;
    for (std::size_t i = slash - 3; i < slash + 4; ++i) {
        if (i != slash && !IsDigit(At(tail, i))) return false;
    }
    const std::size_t g = tail.find('g');
    if (g == npos || !IsDigit(At(tail, g + 1)) || g < slash + 4) return false;
    const std::size_t t = tail.find('t');
    if (t == npos || !(IsDigit(At(tail, t + 1)) || At(tail, t + 1) == '-')) return false;

    out.windDir = LeadingInt(tail, slash - 3);
    out.windSpeed = LeadingInt(tail, g + 1);
    out.temperature = LeadingInt(tail, t + 1);
    OptionalFields(tail, out);
    return true;
}

std::string_view StationTypeText(std::string_view tail) {
    auto has = [tail](std::string_view s) { return tail.find(s) != npos; };
    if (has("Dvs")) return "Davis weather station";
    if (has("HKT")) return "Heathkit weather station";
    if (has("U2") || has("U5") || has("Up") || has("U-")) return "Ultimeter weather station";
    if (has("PIC")) return "PIC device";
    if (has("RSW")) return "RadioShack weather station";
    return {};
}

}  // namespace talvero
