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

struct Phg {
    int power = 0;   // watts
    int height = 0;  // feet
    int gain = 0;    // dB
    std::string_view direction;
};

// First "PHG" (else "phg") group anywhere in the payload.
bool ParsePhg(std::string_view payload, Phg& out);

}  // namespace talvero
