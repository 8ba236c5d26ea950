#include "Nmea.h"

#include "Coordinates.h"

#include <array>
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

bool Has(std::string_view s, std::string_view type) {
    // Talker GP (GPS) or GN (combined constellations).
    char gp[5] = {'G', 'P', type[0], type[1], type[2]};
    char gn[5] = {'G', 'N', type[0], type[1], type[2]};
    return s.find(std::string_view(gp, 5)) != std::string_view::npos ||
           s.find(std::string_view(gn, 5)) != std::string_view::npos;
}

// Character i of a field minus '0'; 0 beyond the field's end.
int C(std::string_view f, std::size_t i) {
    return i < f.size() ? static_cast<signed char>(f[i]) - '0' : 0;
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
    if (exponent < 0) v /= std::pow(10.0, -exponent);
    else if (exponent > 0) v *= std::pow(10.0, exponent);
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
    if (Has(text, "GGA")) kind = Kind::Gga;
    else if (Has(text, "GLL")) kind = Kind::Gll;
    else if (Has(text, "RMC")) kind = Kind::Rmc;
    else return fix;
    const Layout& L = kLayouts[static_cast<int>(kind)];

    // Fields between commas; an empty field is the same as an absent one.
    std::array<std::string_view, kMaxFields> f{};
    std::size_t n = 0, start = 0;
    while (n < kMaxFields) {
        const std::size_t comma = text.find(',', start);
        f[n++] = text.substr(start, comma == std::string_view::npos ? comma : comma - start);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }

    if (f[L.fix].empty() || f[L.fix][0] == L.noFix) {
        fix = NmeaFix{0.0, 0.0, 0.0, 0.0, 0.0, 0, 0, 0, NmeaOutcome::NoFix};
        return fix;
    }

    const std::string_view time = f[L.time], lat = f[L.lat], lon = f[L.lon];
    const std::string_view ns = f[L.ns], ew = f[L.ew];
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
    if (L.alt && ReadDecimal(f[L.alt], alt)) fix.alt = alt * 3.3;
    if (L.speed) fix.speed = ReadNmeaDecimal(f[L.speed]);
    if (L.course) fix.course = ReadNmeaDecimal(f[L.course]);
    fix.outcome = NmeaOutcome::Decoded;
    return fix;
}

}  // namespace kcommon
