// Position field decoders: plain and compressed coordinates, course/speed/
// altitude and PHG.
#pragma once

#include <cstddef>
#include <string_view>

namespace talvero {

// DDMM.hhN?DDDMM.hhW (18 characters, index 8 not examined). Spaces in digit
// places count as 0.
bool ParseLatLon(std::string_view text, double& lat, double& lon);

// Eight base-91 characters: four for the latitude, four for the longitude.
bool ParseCompressedLatLon(std::string_view text, double& lat, double& lon);

// Course/speed "CCC/SSS" at the tail start and an "A=nnnnnn" altitude anywhere
// in the tail. Missing parts are -1000; consumed is where the comment starts.
bool ParseCourseSpeedAltitude(std::string_view tail, double& altitude, double& course,
                              double& speed, std::size_t& consumed);
// The same; `altitudeAt` is where the altitude group begins (its '/' when one
// stands before "A="), or `consumed` when there is none.
bool ParseCourseSpeedAltitude(std::string_view tail, double& altitude, double& course,
                              double& speed, std::size_t& consumed, std::size_t& altitudeAt);

// The text from `begin` on with the group [at, end) taken out, the text
// around it kept. Blanks that only stood before the group go with it. Joined
// in `buffer` (room for the text) when text stands on both sides.
std::string_view CutGroup(std::string_view text, std::size_t begin, std::size_t at,
                          std::size_t end, char* buffer);

struct Phg {
    int power = 0;   // watts
    int height = 0;  // feet
    int gain = 0;    // dB
    std::string_view direction;
    std::size_t at = 0;  // where the group begins in the text searched
};

constexpr std::size_t kPhgLength = 7;

// First "PHG" (else "phg") group anywhere in the payload.
bool ParsePhg(std::string_view payload, Phg& out);

// The tail (a part of `payload`) with the group found by ParsePhg taken out
// where it stood; unchanged when the group stood before the tail.
std::string_view TailWithoutPhg(std::string_view payload, std::string_view tail, const Phg& phg,
                                char* buffer);

}  // namespace talvero
