// Working state of one ParsePacket call, shared with the payload decoders.
#pragma once

#include <cstddef>
#include <string_view>

#include "Coordinates.h"
#include "EventSinks.h"

namespace talvero {

using kcommon::Trunc5;

// Everything here points into ParsePacket's per-call buffers and is valid only
// during the call.
struct Packet {
    std::string_view raw;      // the line as received (cut to kMaxLine)
    std::string_view call;     // source call
    std::string_view dest;     // destination call, SSID included
    std::string_view via;      // path after the destination, possibly empty
    std::string_view source;   // text before the first '>', port prefix included
    std::string_view payload;  // text after the header colon, up to CR/LF
    IAprsparserEvents& events;

    void ReportPacket() const { events.ReportPacket(raw); }
};

// Character at i, or NUL past the end.
inline char At(std::string_view s, std::size_t i) { return i < s.size() ? s[i] : '\0'; }

// Text from i on, empty past the end.
inline std::string_view From(std::string_view s, std::size_t i) {
    return i < s.size() ? s.substr(i) : std::string_view();
}

// Bytes above 127 count as negative, whatever the platform's char.
inline int Signed(char c) { return static_cast<signed char>(c); }

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// True when c is not in 0-9, A-Z or a-z.
inline bool IsNotAlnum(char c) {
    return !(IsDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
}

// Two-character time field at i: 10 x (first - '0') + (second - '0'); the
// characters are not tested, only the caller's range test applies.
inline int TwoDigits(std::string_view s, std::size_t i) {
    return 10 * (Signed(At(s, i)) - '0') + (Signed(At(s, i + 1)) - '0');
}

// A decoded position: the coordinates, the symbol and the text after it.
struct Position {
    double lat = 0.0;
    double lon = 0.0;
    char table = '\0';
    char code = '\0';
    std::string_view tail;  // empty when the text ends before it
    // Compressed form only: the course/speed pair and the type byte between
    // the code and the tail (shorter when the text ends within them).
    std::string_view courseSpeed;
};

// Decodes the position starting at `start` of `text`: a digit there means the
// uncompressed form (18 characters, table at +8, code at +18, tail at +19),
// anything else the compressed form (table at +0, 8 base-91 characters from
// +1, code at +9, course/speed and type at +10, tail at +13).
bool DecodePosition(std::string_view text, std::size_t start, Position& out);

// Time stamp of six characters at `at` with its type character at `at + 6`
// ('z' Zulu or '/' Local: day, hour, minute; 'h': hour, minute, second).
// Fires ReportTime, or ReportPacket for a time out of range; nothing for any
// other type character.
void ReportPositionTime(const Packet& p, std::string_view name, double lat, double lon,
                        std::size_t at);

// The events after a decoded position: weather, or PHG and course/speed/
// altitude, then ReportPos. Objects and items use it with their name.
void ReportPositionTail(const Packet& p, std::string_view name, const Position& pos);

}  // namespace talvero
