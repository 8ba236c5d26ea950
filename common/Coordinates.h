// Coordinate helpers shared by the decoders.
#pragma once

#include <cmath>

namespace kcommon {

// Decimal degrees truncated toward zero to 5 decimal places. A product within
// 1e-6 of a whole number counts as that number, so 49.05833 stays 49.05833.
inline double Trunc5(double deg) {
    const double scaled = deg * 100000.0;
    if (!(std::fabs(scaled) < 0x1p52)) {
        const double nearest = std::round(scaled);
        const double whole = std::fabs(scaled - nearest) < 1e-6 ? nearest : std::trunc(scaled);
        return whole / 100000.0;
    }
    // Below 2^52 the integer part is exact in an int64, with no library call;
    // the sign is put back so that -0.3 gives -0.0 as trunc does.
    const double toward0 =
        std::copysign(static_cast<double>(static_cast<long long>(scaled)), scaled);
    const double away = toward0 + std::copysign(1.0, scaled);
    double whole = toward0;
    if (std::fabs(scaled - toward0) >= 1e-6 && std::fabs(scaled - away) < 1e-6) whole = away;
    return whole / 100000.0;
}

}  // namespace kcommon
