// Coordinate helpers shared by the decoders.
#pragma once

#include <cmath>

namespace kcommon {

// Decimal degrees truncated toward zero to 5 decimal places. A product within
// 1e-6 of a whole number counts as that number, so 49.05833 stays 49.05833.
inline double Trunc5(double deg) {
    const double scaled = deg * 100000.0;
    const double nearest = std::round(scaled);
    const double whole = std::fabs(scaled - nearest) < 1e-6 ? nearest : std::trunc(scaled);
    return whole / 100000.0;
}

}  // namespace kcommon
