#include <algorithm>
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

// Weather data block: the run of field groups (a letter, then its value)
// after the wind. Nothing outside it is read, so letters in the free comment
// never become readings. A value written as dots or blanks is a sensor the
// station lacks: the group is there, the reading missing.
struct Field {
    bool present = false;
    bool reading = false;
    int value = 0;
};

struct DataBlock {
    Field fields[128];
    Field& operator[](char letter) { return fields[static_cast<unsigned char>(letter) & 127]; }
};

// Widths of the standard groups (a placeholder spans the whole width); 0
// for any other letter, whose digits are passed over.
std::size_t FieldWidth(char letter) {
    switch (letter) {
        case 'c': case 's': case 'g': case 't': case 'r': case 'p': case 'P': case 'L': case 'l':
        case '#':
            return 3;
        case 'h': return 2;
        case 'b': return 5;
        default: return 0;
    }
}

bool IsFieldLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '#'; }
bool IsPlaceholder(char c) { return c == '.' || c == ' '; }

// Reads the groups from i on, up to the first character that does not begin
// one. The first group of a letter counts.
void ReadDataBlock(std::string_view s, std::size_t i, DataBlock& block) {
    while (i < s.size()) {
        const char letter = s[i];
        if (!IsFieldLetter(letter)) break;
        const std::size_t width = FieldWidth(letter);
        const char first = At(s, i + 1);
        const bool sign = letter == 't' && first == '-' && IsDigit(At(s, i + 2));
        Field field;
        std::size_t end = i + 1;
        if (IsDigit(first) || sign) {
            field = {true, true, LeadingInt(s, i + 1)};
            if (sign) ++end;
            while (IsDigit(At(s, end))) ++end;
        } else if (width > 0 && IsPlaceholder(first)) {
            field.present = true;
            while (end < i + 1 + width && IsPlaceholder(At(s, end))) ++end;
        } else {
            break;
        }
        if (width > 0 && !block[letter].present) block[letter] = field;
        i = end;
    }
}

double Reading(const Field& f, double factor) {
    return f.reading ? f.value * factor : kMissingDouble;
}

// The readings of a block besides the wind direction; a group not there is
// a missing value.
void BlockValues(DataBlock& block, WeatherValues& out) {
    out.windSpeed = Reading(block['g'], 1.0);
    out.temperature = Reading(block['t'], 1.0);
    out.rain = Reading(block['p'], 0.01);
    // Two digits; 00 stands for 100 %.
    const Field& h = block['h'];
    out.humidity = h.reading && h.value == 0 ? 100.0 : Reading(h, 1.0);
    out.pressure = Reading(block['b'], 0.1);
}

// The gust and temperature groups that a wind group must come with.
bool HasGustAndTemperature(DataBlock& block) { return block['g'].present && block['t'].present; }

// Wind direction from the course/speed and type bytes of a compressed
// position; missing when they carry no course and speed (a blank, a radio
// range, or an altitude from a GGA fix).
int CompressedWindDirection(std::string_view courseSpeed) {
    const int c = Signed(At(courseSpeed, 0)) - 33;
    const int s = Signed(At(courseSpeed, 1)) - 33;
    const int type = Signed(At(courseSpeed, 2)) - 33;
    if (c < 0 || c > 89 || s < 0 || s > 90 || type < 0) return kMissingInt;
    if (((type >> 3) & 3) == 2) return kMissingInt;
    return c * 4;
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

    // The block starts after the time stamp, or else at the wind direction.
    std::size_t begin = payload.find('c', 1);
    if (At(payload, 0) == '_' && payload.size() > 9 &&
        std::all_of(payload.begin() + 1, payload.begin() + 9, IsDigit)) {
        begin = 9;
    }
    if (begin == npos) return false;
    DataBlock block;
    ReadDataBlock(payload, begin, block);
    const Field& c = block['c'];
    if (!c.present || !HasGustAndTemperature(block)) return false;
    BlockValues(block, out);
    out.windDir = c.reading ? c.value : kMissingInt;
    return true;
}

bool ParsePositionWeather(std::string_view tail, WeatherValues& out) {
    if (tail.size() < 7) return false;
    DataBlock block;
    int dir = kMissingInt;
    // Wind at the tail start: DDD/SSS, or the letter form cDDDsSSS.
    auto windPart = [](char ch) { return IsDigit(ch) || IsPlaceholder(ch); };
    if (tail[3] == '/' && std::all_of(tail.begin(), tail.begin() + 3, windPart) &&
        std::all_of(tail.begin() + 4, tail.begin() + 7, windPart)) {
        if (std::all_of(tail.begin(), tail.begin() + 3, IsDigit)) dir = LeadingInt(tail, 0);
        ReadDataBlock(tail, 7, block);
    } else if (tail[0] == 'c') {
        ReadDataBlock(tail, 0, block);
        if (!block['c'].present) return false;
        if (block['c'].reading) dir = block['c'].value;
    } else {
        return false;
    }
    if (!HasGustAndTemperature(block)) return false;
    BlockValues(block, out);
    out.windDir = dir;
    return true;
}

bool ParseCompressedWeather(const Position& pos, WeatherValues& out) {
    if (pos.code != '_' || pos.courseSpeed.size() < 3) return false;
    // The wind is in the course/speed bytes; the tail begins with the
    // letter groups.
    const char first = At(pos.tail, 0);
    if (FieldWidth(first) == 0) return false;
    DataBlock block;
    ReadDataBlock(pos.tail, 0, block);
    if (!block[first].present) return false;
    BlockValues(block, out);
    out.windDir = CompressedWindDirection(pos.courseSpeed);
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
