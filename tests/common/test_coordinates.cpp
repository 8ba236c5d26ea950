#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>

#include "Coordinates.h"

namespace {

// The rule written with the library's round and trunc.
double Reference(double deg) {
    const double scaled = deg * 100000.0;
    const double nearest = std::round(scaled);
    const double whole = std::fabs(scaled - nearest) < 1e-6 ? nearest : std::trunc(scaled);
    return whole / 100000.0;
}

// Same bits, so that -0.0 and 0.0 count as different.
void ExpectSame(double in) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(kcommon::Trunc5(in)),
              std::bit_cast<std::uint64_t>(Reference(in)))
        << in;
}

TEST(Trunc5, AgreesWithRoundAndTrunc) {
    for (double v : {0.0, -0.0, 1e-7, -1e-7, 0.000009, -0.000009, 0.0000099999999,
                     -0.0000099999999, 49.05833, -72.02916, 90.0, -180.0, 1e40, -1e40,
                     4.5e10, 4.503599627370496e10, 1e300, 0.1, -0.1, 0.3e-5, -0.3e-5}) {
        ExpectSame(v);
    }
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> wide(-1e7, 1e7), narrow(-200.0, 200.0);
    for (int i = 0; i < 100000; ++i) {
        ExpectSame(wide(rng));
        ExpectSame(narrow(rng));
        // Values just beside a fifth decimal, where the 1e-6 rule decides.
        const double k = std::floor(narrow(rng) * 100000.0);
        for (double d : {-2e-6, -1e-6, -5e-7, 0.0, 5e-7, 1e-6, 2e-6}) ExpectSame((k + d) / 100000.0);
    }
}

}  // namespace
