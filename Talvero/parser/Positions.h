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

// The comment of such a tail: the text after the course/speed group with only
// the altitude group taken out, the text before it kept. Joined in `buffer`
// (room for the tail) when text stands on both sides.
std::string_view CommentWithoutAltitude(std::string_view tail, bool hasCourseSpeed,
                                        std::size_t altitudeAt, std::size_t consumed,
                                        char* buffer);

struct Phg {
    int power = 0;   // watts
    int height = 0;  // feet
    int gain = 0;    // dB
    std::string_view direction;
};

// First "PHG" (else "phg") group anywhere in the payload.
bool ParsePhg(std::string_view payload, Phg& out);

}  // namespace talvero
