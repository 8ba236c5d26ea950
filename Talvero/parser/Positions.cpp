/*
 * Decodes the position parts of a packet: plain degrees-and-minutes and base-91 compressed
 * coordinates, course/speed/altitude groups in the tail, and the PHG group. DecodePosition is the
 * entry point: a digit at the start selects the plain layout, anything else the compressed one,
 * and it fills lat/lon, symbol table and code, and the tail after them. Returned views point into
 * the caller's text, except when CutGroup, or TailWithoutPhg through it, joins two pieces in the
 * caller's buffer. No state is kept between calls.
 */
#include "parser/Positions.h"

#include <algorithm>

#include "EventSinks.h"
#include "parser/Packet.h"

namespace talvero {

namespace {

// A digit, or a space standing for an ambiguous digit (0). -1 otherwise.
int AmbiguousDigit(char c) {
    // A blanked digit reads as 0, so a position with spaces in place of digits still decodes, at
    // the low end of the blanked range.
    if (c == ' ') return 0;
    return IsDigit(c) ? c - '0' : -1;
}

// Reads degrees and minutes (MM.hh) from `s`: `degDigits` degree digits, then
// two minute digits, a point and two hundredths. -1 on a bad character.
double ReadDegMin(std::string_view s, int degDigits) {
    int deg = 0;
    for (int i = 0; i < degDigits; ++i) {
        const int d = AmbiguousDigit(At(s, i));
        if (d < 0) return -1.0;
        deg = deg * 10 + d;
    }
    // Offsets of the minute digits after the degrees: 0 and 1 are whole minutes, 2 is the point
    // checked below, 3 and 4 are the hundredths. For "4903.50", 49 degrees plus 350/6000 gives
    // 49.058333.
    static constexpr int kMinPlaces[4] = {0, 1, 3, 4};
    int hundredths = 0;  // of a minute
    for (int place : kMinPlaces) {
        const int d = AmbiguousDigit(At(s, degDigits + place));
        if (d < 0) return -1.0;
        hundredths = hundredths * 10 + d;
    }
    if (At(s, degDigits + 2) != '.') return -1.0;
    return deg + hundredths / 6000.0;
}

int Base91(std::string_view s) {
    int v = 0;
    // Each character's value minus 33 is one base-91 digit, most significant first. s[0..3] is
    // read unchecked, so callers must pass at least four characters.
    for (int i = 0; i < 4; ++i) v = v * 91 + (Signed(s[i]) - 33);
    return v;
}

}  // namespace

// Latitude sits at 0-6 with its hemisphere at 7, and longitude at 9-16 with its hemisphere at 17.
// A value over 90 or 180 fails before the hemisphere is looked at.
bool ParseLatLon(std::string_view text, double& lat, double& lon) {
    const double la = ReadDegMin(text, 2);
    if (la < 0.0 || la > 90.0) return false;
    switch (At(text, 7)) {
        case 'N': case 'n': lat = Trunc5(la); break;
        case 'S': case 's': lat = -Trunc5(la); break;
        default: return false;
    }
    const double lo = ReadDegMin(From(text, 9), 3);
    if (lo < 0.0 || lo > 180.0) return false;
    switch (At(text, 17)) {
        case 'E': case 'e': lon = Trunc5(lo); break;
        case 'W': case 'w': lon = -Trunc5(lo); break;
        default: return false;
    }
    return true;
}

bool ParseCompressedLatLon(std::string_view text, double& lat, double& lon) {
    // A position cut short by the end of the text is no position.
    if (text.size() < 8) return false;
    // A Base91 value of 0 gives latitude 90 and longitude -180, and larger values move south and
    // east. The divisors are the base-91 counts per degree, so values past the poles or past 180
    // fail the check below.
    const double la = Trunc5(90.0 - Base91(text) / 380926.0);
    const double lo = Trunc5(-180.0 + Base91(text.substr(4)) / 190463.0);
    if (la > 90.0 || la < -90.0 || lo > 180.0 || lo < -180.0) return false;
    lat = la;
    lon = lo;
    return true;
}

bool ParseCourseSpeedAltitude(std::string_view tail, double& altitude, double& course,
                              double& speed, std::size_t& consumed) {
    std::size_t altitudeAt;
    return ParseCourseSpeedAltitude(tail, altitude, course, speed, consumed, altitudeAt);
}

bool ParseCourseSpeedAltitude(std::string_view tail, double& altitude, double& course,
                              double& speed, std::size_t& consumed, std::size_t& altitudeAt) {
    altitude = course = speed = kMissingDouble;
    consumed = 0;
    altitudeAt = 0;
    bool found = false;
    // A 'g' or 't' right after "DDD/SSS" marks the wind of a weather report (read by
    // ParsePositionWeather), so it is not taken as course and speed.
    if (tail.size() >= 7 && IsDigit(tail[0]) && IsDigit(tail[1]) && IsDigit(tail[2]) &&
        tail[3] == '/' && IsDigit(tail[4]) && IsDigit(tail[5]) && IsDigit(tail[6]) &&
        At(tail, 7) != 'g' && At(tail, 7) != 't') {
        course = (tail[0] - '0') * 100 + (tail[1] - '0') * 10 + (tail[2] - '0');
        // A course runs 001 to 360 (000: unknown); anything above is no course.
        if (course > 360) course = kMissingDouble;
        speed = (tail[4] - '0') * 100 + (tail[5] - '0') * 10 + (tail[6] - '0');
        // Setting altitudeAt here keeps it equal to consumed when no altitude follows.
        consumed = altitudeAt = 7;
        found = true;
    }
    const std::size_t a = tail.find("A=");
    if (a != std::string_view::npos && IsDigit(At(tail, a + 2))) {
        std::size_t i = a + 2;
        int alt = 0;
        while (i < a + 8 && IsDigit(At(tail, i))) alt = alt * 10 + (tail[i++] - '0');
        altitude = alt;
        // For "123/045/A=001234": a is 8 and tail[7] is '/', so altitudeAt is 7 and consumed
        // becomes 16.
        altitudeAt = a > consumed && tail[a - 1] == '/' ? a - 1 : a;
        consumed = i;
        found = true;
    }
    return found;
}

std::string_view CutGroup(std::string_view text, std::size_t begin, std::size_t at,
                          std::size_t end, char* buffer) {
    // For "abc PHG5132 xyz" with the group at 4-11: after starts with a blank, so before loses its
    // trailing blank, and the result is "abc xyz".
    std::string_view before = text.substr(begin, at - begin);
    const std::string_view after = From(text, end);
    // Blanks that only stood before the group go with it.
    if (after.empty() || after.front() == ' ') {
        while (!before.empty() && before.back() == ' ') before.remove_suffix(1);
    }
    if (before.empty()) return after;
    if (after.empty()) return before;
    // Only this path writes to buffer, which needs room for both pieces; the early returns hand
    // back views into text.
    char* out = std::copy(before.begin(), before.end(), buffer);
    out = std::copy(after.begin(), after.end(), out);
    return std::string_view(buffer, static_cast<std::size_t>(out - buffer));
}

bool ParsePhg(std::string_view payload, Phg& out) {
    std::size_t at = payload.find("PHG");
    if (at == std::string_view::npos) at = payload.find("phg");
    if (at == std::string_view::npos) return false;
    int v[4];
    for (int i = 0; i < 4; ++i) {
        const char c = At(payload, at + 3 + i);
        if (!IsDigit(c)) return false;
        v[i] = c - '0';
    }
    static constexpr std::string_view kDirs[] = {"Omni", "NE",   "East", "SE",   "South",
                                                 "SW",   "West", "NW",   "North"};
    // For PHG5132: power 25 W, height 10·2 = 20 ft, gain 3 dB, direction "East".
    out.power = v[0] * v[0];
    out.height = 10 * (1 << v[1]);
    out.gain = v[2];
    // A direction digit of 9 falls back to "Omni".
    out.direction = v[3] <= 8 ? kDirs[v[3]] : kDirs[0];
    out.at = at;
    return true;
}

std::string_view TailWithoutPhg(std::string_view payload, std::string_view tail, const Phg& phg,
                                char* buffer) {
    if (tail.empty()) return tail;
    // tail must be a view inside payload; its offset comes from the pointer difference.
    const auto start = static_cast<std::size_t>(tail.data() - payload.data());
    const std::size_t end = phg.at + kPhgLength;
    // A group that ends at or before the tail start leaves the tail unchanged.
    if (end <= start) return tail;
    // A group at the tail start (or reaching into it) leaves what follows it.
    return CutGroup(tail, 0, phg.at > start ? phg.at - start : 0, end - start, buffer);
}

// Plain layout: 18 coordinate characters with the table at +8, the code at +18 and the tail from
// +19. Compressed layout: the table at start, eight base-91 characters, the code at +9, three
// course/speed bytes at +10 and the tail from +13. Only the compressed layout sets courseSpeed.
bool DecodePosition(std::string_view text, std::size_t start, Position& out) {
    if (IsDigit(At(text, start))) {
        if (!ParseLatLon(From(text, start).substr(0, 18), out.lat, out.lon)) return false;
        out.table = At(text, start + 8);
        out.code = At(text, start + 18);
        out.tail = From(text, start + 19);
        return true;
    }
    if (!ParseCompressedLatLon(From(text, start + 1).substr(0, 8), out.lat, out.lon)) return false;
    out.table = At(text, start);
    out.code = At(text, start + 9);
    out.courseSpeed = From(text, start + 10).substr(0, 3);
    out.tail = From(text, start + 13);
    return true;
}

}  // namespace talvero
