#include "Nmea.h"

#include "ByteScan.h"
#include "Coordinates.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace kcommon {

namespace {

constexpr double kMissing = -1000.0;
constexpr std::size_t kMaxSentence = 99;
constexpr std::size_t kMaxFields = 12;  // no sentence reads past field 9
constexpr int kMaxDigits = 18;          // fits an int64 without overflow

enum class Kind { Gga, Gll, Rmc };

struct Layout {
    std::size_t time, lat, ns, lon, ew, fix, alt, speed, course;  // 0: not carried
    char noFix;
};

constexpr Layout kLayouts[] = {
    {1, 2, 3, 4, 5, 6, 9, 0, 0, '0'},  // GGA: quality '0' is no fix
    {5, 1, 2, 3, 4, 6, 0, 0, 0, 'V'},  // GLL: status
    {1, 3, 4, 5, 6, 2, 0, 7, 8, 'V'},  // RMC: status
};

// The sentence type named after a GP (GPS) or GN (combined constellations)
// talker anywhere in the text; GGA before GLL before RMC, wherever each stands.
bool FindKind(std::string_view s, Kind& kind) {
    bool gll = false, rmc = false;
    for (std::size_t i = s.find('G'); i != std::string_view::npos && i + 5 <= s.size();
         i = s.find('G', i + 1)) {
        if (s[i + 1] != 'P' && s[i + 1] != 'N') continue;
        const std::string_view type = s.substr(i + 2, 3);
        if (type == "GGA") {
            kind = Kind::Gga;
            return true;
        }
        gll = gll || type == "GLL";
        rmc = rmc || type == "RMC";
    }
    if (gll) kind = Kind::Gll;
    else if (rmc) kind = Kind::Rmc;
    return gll || rmc;
}

// Character i of a field minus '0'; 0 beyond the field's end.
int C(std::string_view f, std::size_t i) {
    return i < f.size() ? static_cast<signed char>(f[i]) - '0' : 0;
}

// 10^e: exact from the table up to 10^22, the largest exact double power.
double PowerOf10(int e) {
    static constexpr double kExact[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    return e < 23 ? kExact[e] : std::pow(10.0, e);
}

// The reading of ReadNmeaDecimal; false when the field holds no digit.
// Leading zeros do not count towards the digit cap; integer digits past it
// keep their place value, decimals past it are dropped.
bool ReadDecimal(std::string_view field, double& out) {
    std::size_t i = 0;
    const bool negative = !field.empty() && field[0] == '-';
    if (negative) ++i;
    std::int64_t value = 0;
    int significant = 0, exponent = 0;
    bool point = false, any = false;
    for (; i < field.size(); ++i) {
        const char c = field[i];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9') break;
        any = true;
        if (significant < kMaxDigits) {
            if (value != 0 || c != '0') {
                value = value * 10 + (c - '0');
                ++significant;
            }
            if (point) --exponent;
        } else if (!point) {
            ++exponent;
        }
    }
    if (!any) return false;
    double v = static_cast<double>(value);
    if (exponent < 0) v /= PowerOf10(-exponent);
    else if (exponent > 0) v *= PowerOf10(exponent);
    out = negative ? -v : v;
    return true;
}

}  // namespace

double ReadNmeaDecimal(std::string_view field) {
    double v;
    return ReadDecimal(field, v) ? v : kMissing;
}

NmeaFix ParseNmeaSentence(std::string_view text) {
    NmeaFix fix;
    text = text.substr(0, kMaxSentence);

    Kind kind;
    if (!FindKind(text, kind)) return fix;
    const Layout& L = kLayouts[static_cast<int>(kind)];

    // Fields between commas; an empty field is the same as an absent one.
    // Field k is text.substr(at[k], len[k]); the text has under 256 bytes.
    std::uint8_t at[kMaxFields] = {}, len[kMaxFields] = {};
    std::size_t n = 0, start = 0;
    EachOf(text, ',', [&](std::size_t comma) {
        at[n] = static_cast<std::uint8_t>(start);
        len[n] = static_cast<std::uint8_t>(comma - start);
        start = comma + 1;
        return ++n < kMaxFields;
    });
    if (n < kMaxFields) {
        at[n] = static_cast<std::uint8_t>(start);
        len[n] = static_cast<std::uint8_t>(text.size() - start);
    }
    auto f = [&](std::size_t k) { return text.substr(at[k], len[k]); };

    if (f(L.fix).empty() || f(L.fix)[0] == L.noFix) {
        fix = NmeaFix{0.0, 0.0, 0.0, 0.0, 0.0, 0, 0, 0, NmeaOutcome::NoFix};
        return fix;
    }

    const std::string_view time = f(L.time), lat = f(L.lat), lon = f(L.lon);
    const std::string_view ns = f(L.ns), ew = f(L.ew);
    if (time.size() < 5 || lat.size() < 7 || lon.size() < 8 || ns.empty() || ew.empty()) {
        return fix;
    }

    double la = 10 * C(lat, 0) + C(lat, 1) +
                (10 * C(lat, 2) + C(lat, 3) + 0.1 * C(lat, 5) + 0.01 * C(lat, 6) +
                 0.001 * C(lat, 7)) / 60.0;
    if (std::fabs(la) > 90.0) return fix;
    if (ns[0] == 'S' || ns[0] == 's') la = -la;

    double lo = 100 * C(lon, 0) + 10 * C(lon, 1) + C(lon, 2) +
                (10 * C(lon, 3) + C(lon, 4) + 0.1 * C(lon, 6) + 0.01 * C(lon, 7) +
                 0.001 * C(lon, 8)) / 60.0;
    if (std::fabs(lo) > 180.0) return fix;
    if (ew[0] == 'W' || ew[0] == 'w') lo = -lo;

    fix.lat = Trunc5(la);
    fix.lon = Trunc5(lo);
    fix.hour = 10 * C(time, 0) + C(time, 1);
    fix.min = 10 * C(time, 2) + C(time, 3);
    fix.sec = time.size() >= 6 ? 10 * C(time, 4) + C(time, 5) : C(time, 4);
    double alt;
    if (L.alt && ReadDecimal(f(L.alt), alt)) fix.alt = alt * 3.3;
    if (L.speed) fix.speed = ReadNmeaDecimal(f(L.speed));
    if (L.course) fix.course = ReadNmeaDecimal(f(L.course));
    fix.outcome = NmeaOutcome::Decoded;
    return fix;
}

}  // namespace kcommon
