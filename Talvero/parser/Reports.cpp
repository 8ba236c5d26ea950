#include <algorithm>
#include <cstddef>

#include "ByteScan.h"
#include "parser/Decoders.h"
#include "parser/ParsePacket.h"
#include "parser/Symbols.h"

namespace talvero {

namespace {

constexpr std::size_t npos = std::string_view::npos;

bool InRange(int v, int lo, int hi) { return v >= lo && v <= hi; }

// Next token of s from pos: delimiters before it are passed over, the token
// runs to the next delimiter, and pos moves past that delimiter. False when
// only delimiters remain.
bool NextToken(std::string_view s, std::size_t& pos, std::string_view delims,
               std::string_view& token) {
    // One delimiter, as every caller passes, is a plain byte search.
    const bool one = delims.size() == 1;
    const std::size_t from = std::min(pos, s.size());
    const std::size_t begin =
        one ? s.find_first_not_of(delims[0], from) : s.find_first_not_of(delims, from);
    if (begin == npos) {
        pos = s.size();
        return false;
    }
    const std::size_t end =
        std::min(one ? s.find(delims[0], begin) : s.find_first_of(delims, begin), s.size());
    token = s.substr(begin, end - begin);
    pos = end + 1;
    return true;
}

// The object's 9-character name field (indexes 1-9) without its surrounding
// blanks, and its live flag from the marker after it.
bool ObjectName(std::string_view s, std::string_view& name, int& live) {
    switch (At(s, 10)) {
        case '*': case '!': live = 1; break;
        case '_': live = 0; break;
        default: return false;
    }
    std::string_view field = s.substr(1, 9);
    const std::size_t first = field.find_first_not_of(' ');
    if (first == npos) return false;
    field.remove_prefix(first);
    name = field.substr(0, field.find_last_not_of(' ') + 1);
    return true;
}

// An item's name of 3 to 9 characters from index 1, ended by '!' (live) or
// '_' (killed).
bool ItemName(std::string_view s, std::string_view& name, int& live) {
    const std::size_t end = kcommon::FindEither(s, '!', '_', 1);
    if (end == npos || end < 4 || end > 10) return false;
    name = s.substr(1, end - 1);
    live = s[end] == '!' ? 1 : 0;
    return true;
}

// Length of the Maidenhead locator at i (four or six characters: two
// letters A-R, two digits, optionally two letters A-X, either case) when
// the symbol table and code follow it, then a blank or the end; else 0.
std::size_t LocatorLength(std::string_view s, std::size_t i) {
    auto letterUpTo = [](char c, char last) {
        return (c >= 'A' && c <= last) || (c >= 'a' && c <= last - 'A' + 'a');
    };
    if (!letterUpTo(At(s, i), 'R') || !letterUpTo(At(s, i + 1), 'R') || !IsDigit(At(s, i + 2)) ||
        !IsDigit(At(s, i + 3))) {
        return 0;
    }
    auto symbolThenEnd = [&](std::size_t n) {
        const char table = At(s, i + n), code = At(s, i + n + 1), after = At(s, i + n + 2);
        return table > ' ' && code > ' ' && (after == ' ' || i + n + 2 >= s.size());
    };
    if (letterUpTo(At(s, i + 4), 'X') && letterUpTo(At(s, i + 5), 'X') && symbolThenEnd(6)) {
        return 6;
    }
    return symbolThenEnd(4) ? 4 : 0;
}

}  // namespace

void ParseStatus(const Packet& p) {
    const std::string_view s = p.payload;
    const char c1 = At(s, 1), c7 = At(s, 7);
    std::size_t textStart = 1;
    if (IsDigit(c1) && (c7 == 'z' || c7 == ' ')) {
        const int day = TwoDigits(s, 1), hour = TwoDigits(s, 3), minute = TwoDigits(s, 5);
        if (InRange(day, 1, 31) && InRange(hour, 0, 24) && InRange(minute, 0, 60)) {
            p.events.ReportStatusTime(p.call, p.dest, day, hour, minute, "Zulu");
        } else {
            p.ReportPacket();
        }
        textStart = 8;
    } else if (const std::size_t n = LocatorLength(s, 1); n > 0) {
        // Locator group: the locator, then symbol table and code.
        p.events.ReportStatusGrid(p.call, p.dest, s.substr(1, n),
                                  SymbolName(At(s, n + 1), At(s, n + 2)));
        textStart = n + 4;
    }

    std::size_t pos = textStart;
    std::string_view text, beam;
    NextToken(s, pos, "^", text);
    // A beam group needs both characters: a missing power digit is no power.
    if (NextToken(s, pos, "^", beam) && beam.size() >= 2) {
        const int b = Signed(beam[0]);
        const int d = Signed(At(beam, 1)) - '0';
        const int degrees = 10 * (b <= '9' ? b - '0' : b - 55);
        p.events.ReportStatusPower(p.call, p.dest, degrees, 10 * d * d);
    }
    p.events.ReportStatus(p.call, p.dest, p.via, kMissingDouble, kMissingDouble, text);
}

void ParseMessage(const Packet& p) {
    const std::string_view s = p.payload;
    std::size_t pos = 0;
    std::string_view recipient, text, number;
    if (!NextToken(s, pos, ":", recipient)) return p.ReportPacket();
    std::size_t rpos = 0;
    if (!NextToken(recipient, rpos, " ", recipient)) return p.ReportPacket();
    if (NextToken(s, pos, "{", text)) NextToken(s, pos, "{", number);
    p.events.ReportAprsMsg(p.call, p.dest, p.via, recipient, text, number);
}

void ParseCapabilities(const Packet& p) {
    const std::string_view s = p.payload;
    char buf[2 * kMaxLine + 64];
    std::size_t n = 0;
    auto append = [&](std::string_view t) {
        t = t.substr(0, sizeof buf - n);
        n = static_cast<std::size_t>(std::copy(t.begin(), t.end(), buf + n) - buf);
    };
    // Digits after a counter token such as MSG_CNT=, if any.
    auto counter = [&](std::string_view token, std::string_view label) {
        const std::size_t at = s.find(token);
        if (at == npos) return;
        const std::string_view rest = s.substr(at + token.size());
        const std::string_view digits = rest.substr(0, rest.find_first_not_of("0123456789"));
        if (digits.empty()) return;
        append(label);
        append(digits);
    };
    if (s.find("IGATE") != npos) append("Igate");
    counter("MSG_CNT=", ", Msgs sent: ");
    counter("LOC_CNT=", ", Local stations: ");
    if (n > 0) p.events.ReportCapabilities(p.call, p.dest, p.via, std::string_view(buf, n));
}

void ParseObject(const Packet& p) {
    const std::string_view s = p.payload;
    Position pos;
    const std::size_t minSize = IsDigit(At(s, 18)) ? 37 : 31;
    std::string_view name;
    int live;
    if (s.size() < minSize || !DecodePosition(s, 18, pos) || !ObjectName(s, name, live)) {
        return p.ReportPacket();
    }
    ReportPositionTime(p, name, pos.lat, pos.lon, 11);
    ReportPositionTail(p, name, pos);
    p.events.ReportObjectItem(name, p.dest, pos.lat, pos.lon, p.call, live);
}

void ParseItem(const Packet& p) {
    const std::string_view s = p.payload;
    std::string_view name;
    int live;
    if (s.size() < 18 || !ItemName(s, name, live)) return p.ReportPacket();
    const std::size_t q = name.size() + 2;
    Position pos;
    if ((IsDigit(At(s, q)) && s.size() < q + 18) || !DecodePosition(s, q, pos)) {
        return p.ReportPacket();
    }
    ReportPositionTail(p, name, pos);
    p.events.ReportObjectItem(name, p.dest, pos.lat, pos.lon, p.call, live);
}

}  // namespace talvero
