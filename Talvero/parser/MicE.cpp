/*
 * Decodes Mic-E packets. The six destination characters carry the latitude digits, and through
 * their letter ranges the message bits and the north, longitude-offset and west flags. Info bytes
 * 1-6 carry longitude, speed and course as offset bytes, and an optional base-91 altitude can
 * follow before a '}'. ParseMicE fills MicEResult and returns false when the packet is rejected.
 */
#include "parser/Decoders.h"

namespace talvero {

namespace {

// What one destination character carries.
struct DestChar {
    int digit;
    bool custom;  // 'A'-'K': custom message bit, only allowed in places 0-2
    bool set;     // 'P'-'Z': message bit 1, north, longitude offset 100, west
};

// Any character outside 0-9, A-L and P-Z is rejected. 'L', 'K' and 'Z' stand for digit 0 within
// their groups.
bool Classify(char c, DestChar& out) {
    if (c >= '0' && c <= '9') out = {c - '0', false, false};
    else if (c == 'L') out = {0, false, false};
    else if (c >= 'A' && c <= 'J') out = {c - 'A', true, false};
    else if (c == 'K') out = {0, true, false};
    else if (c >= 'P' && c <= 'Y') out = {c - 'P', false, true};
    else if (c == 'Z') out = {0, false, true};
    else return false;
    return true;
}

// Indexed by the message bits of places 0, 1, 2 read as a binary number.
constexpr std::string_view kMessages[8] = {
    "Emergency", "Priority", "Special", "Committed",
    "Returning", "In Service", "En Route", "Off Duty",
};

// The byte is taken as a signed value, so a byte past the end (NUL) gives -28 or -33 and bytes
// above 127 give negative numbers.
int Offset28(std::string_view s, std::size_t i) { return Signed(At(s, i)) - 28; }
int Offset33(std::string_view s, std::size_t i) { return Signed(At(s, i)) - 33; }

}  // namespace

bool ParseMicE(std::string_view dest, std::string_view info, MicEResult& out) {
    // At least nine info bytes are needed: the type, six coded bytes, and the symbol code at 7 and
    // table at 8 that ParseMicEPacket reads.
    if (info.size() < 9 || dest.size() < 6) return false;

    DestChar d[6];
    bool custom = false;
    int bits = 0;
    for (int i = 0; i < 6; ++i) {
        if (!Classify(dest[i], d[i])) return false;
        if (d[i].custom && i >= 3) return false;
        if (i < 3) {
            custom = custom || d[i].custom;
            bits = bits * 2 + (d[i].set ? 1 : 0);
        }
    }
    // Places 0-2 set in the order 0, 1, 0 give bits 2, which is "Special". If any of those three
    // places is A-K, the message is empty.
    out.message = custom ? std::string_view() : kMessages[bits];

    // Places 0-1 give whole degrees, and places 2-5 give minutes with hundredths. Destination
    // 3S0Q5T gives 33 + 154/6000 = 33.02567, north because place 3 is P-Z.
    const double lat = 10 * d[0].digit + d[1].digit +
                       (1000 * d[2].digit + 100 * d[3].digit + 10 * d[4].digit + d[5].digit) /
                           6000.0;
    if (lat > 90.0) return false;
    out.lat = d[3].set ? Trunc5(lat) : -Trunc5(lat);

    // Byte 'l' (108) gives 80 degrees, or 180 when place 4 is P-Z; 180-189 then maps to 100-109,
    // and 190-199 maps to 0-9.
    int degrees = Offset28(info, 1) + (d[4].set ? 100 : 0);
    if (degrees >= 180 && degrees <= 189) degrees -= 80;
    else if (degrees >= 190 && degrees <= 199) degrees -= 190;
    int minutes = Offset28(info, 2);
    if (minutes >= 60) minutes -= 60;
    const int hundredths = Offset28(info, 3);
    const double lon = degrees + (minutes + 0.01 * hundredths) / 60.0;
    if (lon > 180.0) return false;
    out.lon = d[5].set ? -Trunc5(lon) : Trunc5(lon);

    const int s = Offset28(info, 4), t = Offset28(info, 5), u = Offset28(info, 6);
    // t carries both the speed units (t/10) and the course hundreds (t%10). With s=1, t=23, u=5
    // the speed is 12 and the course is 305.
    int speed = 10 * s + t / 10;
    if (speed >= 800) speed -= 800;
    int course = 100 * (t % 10) + u;
    if (course >= 400) course -= 400;
    out.speed = speed;
    out.course = course;

    // Altitude: three base-91 characters before a '}', metres above -10000.
    out.altitude = kMissingDouble;
    const char first = At(info, 9);
    // Altitude is tried only when byte 9 is neither ',' nor 0x1d. A '}' at 13 puts the digits at
    // 10-12, and a '}' at 12 puts them at 9-11.
    if (info.size() >= 14 && first != ',' && first != '\x1d') {
        std::size_t at = 0;
        if (info[13] == '}') at = 10;
        else if (info[12] == '}') at = 9;
        if (at != 0) {
            const int metres = (Offset33(info, at) * 91 + Offset33(info, at + 1)) * 91 +
                               Offset33(info, at + 2) - 10000;
            // The factor 3.3 gives the feet that MicEResult declares. The characters '"', '3', 'r'
            // give (1·91+18)·91+81 = 10000, so the altitude is 0.
            out.altitude = metres * 3.3;
        }
    }
    return true;
}

}  // namespace talvero
