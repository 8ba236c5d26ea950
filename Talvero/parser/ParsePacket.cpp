/*
 * Parses one received APRS line into events. ReportRawData fires first. Short lines, command lines
 * and bare NMEA sentences are then handled directly; every other line has its
 * SOURCE>DEST,PATH:PAYLOAD header split, with one level of '}' relay unwrapped, and Dispatch picks
 * a decoder by the payload's first character. The Packet's views point into the line or into stack
 * buffers, so decoders fire their events synchronously and keep nothing. ReportPositionTime and
 * ReportPositionTail are shared with the object and item decoders.
 */
#include "parser/ParsePacket.h"

#include <algorithm>
#include <cstring>

#include "ByteScan.h"
#include "Nmea.h"
#include "parser/Decoders.h"
#include "parser/Packet.h"
#include "parser/Positions.h"
#include "parser/Symbols.h"

namespace talvero {

namespace {

// This is the last ReportTime argument for position time stamps and NMEA times; positionless
// weather passes "Weather" instead.
constexpr std::string_view kPositions = "Positions";

bool InRange(int v, int lo, int hi) { return v >= lo && v <= hi; }

// The bounds are inclusive, so hour 24 and a 60th minute or second pass.
bool ValidTimeOfDay(int hour, int minute, int second) {
    return InRange(hour, 0, 24) && InRange(minute, 0, 60) && InRange(second, 0, 60);
}

enum class Split { Ok, BadCall, Silent };

struct Header {
    std::string_view source, call, dest, via, payload;
};

// SOURCE>DEST,PATH:PAYLOAD. lineBreak is the index of the text's first CR or
// LF, or npos. BadCall ends in ReportPacket, Silent in nothing.
Split SplitHeader(std::string_view text, std::size_t lineBreak, Header& h) {
    // min turns the npos from an all-'>' line into text.size(), so the search starts at the end.
    const std::size_t begin = std::min(text.find_first_not_of('>'), text.size());
    const std::size_t gt = kcommon::FindByte(text, '>', begin);
    if (gt == std::string_view::npos) return Split::BadCall;
    h.source = text.substr(begin, gt - begin);

    // Port prefix up to a colon, then one stray non-alphanumeric character.
    const std::size_t colon = h.source.find(':');
    // "R1:*AB1CD" drops the port prefix "R1" and then the stray '*', which leaves the call
    // "AB1CD".
    std::string_view call = colon == std::string_view::npos ? h.source : h.source.substr(colon + 1);
    if (!call.empty() && IsNotAlnum(call.front())) call.remove_prefix(1);
    // A second stray character fails the front test here, and so does a call shorter than 2 or
    // longer than 20 characters.
    if (call.size() < 2 || call.size() > 20 || IsNotAlnum(call.front())) return Split::BadCall;
    h.call = call;

    // Extra ':' right after the '>' are skipped. With no header text, or no closing ':', the line
    // is dropped without an event.
    const std::size_t hbegin = text.find_first_not_of(':', gt + 1);
    if (hbegin == std::string_view::npos) return Split::Silent;
    const std::size_t hend = kcommon::FindByte(text, ':', hbegin);
    if (hend == std::string_view::npos) return Split::Silent;
    const std::string_view header = text.substr(hbegin, hend - hbegin);

    // The payload ends at the first CR or LF after the header colon.
    if (lineBreak != std::string_view::npos && lineBreak < hend) {
        lineBreak = kcommon::FindEither(text, '\r', '\n', hend + 1);
    }
    // With no line break the count is npos and substr takes the rest; otherwise the payload stops
    // just before the break.
    const std::string_view payload = text.substr(
        hend + 1, lineBreak == std::string_view::npos ? lineBreak : lineBreak - (hend + 1));
    if (payload.empty()) return Split::Silent;
    h.payload = payload;

    // The header "APRS,WIDE1-1" gives dest "APRS" and via "WIDE1-1". A header with neither ',' nor
    // '>' is all dest with an empty via.
    const std::size_t d = kcommon::FindEither(header, ',', '>');
    h.dest = header.substr(0, d);
    h.via = d == std::string_view::npos ? std::string_view() : header.substr(d + 1);
    return Split::Ok;
}

// The raw line with each NUL shown as "\0": text ends at a NUL on its way to
// the window, and the line is shown and logged whole.
void ReportRawDataWithNuls(std::string_view line, IAprsparserEvents& events) {
    // The reserve covers eight NULs, since each one adds one byte.
    std::string shown;
    shown.reserve(line.size() + 8);
    for (const char c : line) {
        if (c == '\0')
            shown += "\\0";
        else
            shown += c;
    }
    events.ReportRawData(shown);
}

void ParsePosition(const Packet& p, std::size_t start, bool timed) {
    Position pos;
    // A position that fails to decode fires only ReportPacket, and no time or tail events follow.
    if (!DecodePosition(p.payload, start, pos)) {
        p.ReportPacket();
        return;
    }
    // The time event comes before the tail's events, and a bad time still lets ReportPos fire.
    if (timed) ReportPositionTime(p, p.call, pos.lat, pos.lon, 1);
    ReportPositionTail(p, p.call, pos);
}

void ParseWeatherReport(const Packet& p, bool timed) {
    if (timed) {
        const std::string_view s = p.payload;
        // "_10090556" gives month 10, day 9, hour 5, minute 56. A bad time fires ReportPacket, but
        // the weather values below still go out.
        const int month = TwoDigits(s, 1), day = TwoDigits(s, 3);
        const int hour = TwoDigits(s, 5), minute = TwoDigits(s, 7);
        if (InRange(month, 1, 12) && InRange(day, 1, 31) && ValidTimeOfDay(hour, minute, 0)) {
            p.events.ReportTime(p.call, p.dest, kMissingDouble, kMissingDouble, month, day, hour,
                                minute, kMissingInt, "Zulu", "Weather");
        } else {
            p.ReportPacket();
        }
    }
    WeatherValues w;
    if (!ParseWeather(p.payload, w)) {
        p.ReportPacket();
        return;
    }
    p.events.ReportWeather(p.call, p.dest, p.via, kMissingDouble, kMissingDouble, w.windDir,
                           w.windSpeed, w.temperature, w.rain, w.humidity, w.pressure);
}

void ParseNmeaPayload(const Packet& p) {
    const kcommon::NmeaFix fix = kcommon::ParseNmeaSentence(p.payload);
    if (fix.outcome != kcommon::NmeaOutcome::Decoded) {
        p.ReportPacket();
        return;
    }
    // The destination's symbol is used if it names one; otherwise the symbol comes from the
    // source's SSID. value_or evaluates SsidSymbolName either way.
    const std::string_view symbol =
        DestinationSymbolName(p.dest).value_or(SsidSymbolName(p.source));
    p.events.ReportPos(p.call, p.dest, p.via, fix.lat, fix.lon, symbol, {});
    // ReportPos has already fired, so a bad time adds ReportPacket after it.
    if (ValidTimeOfDay(fix.hour, fix.min, fix.sec)) {
        p.events.ReportTime(p.call, p.dest, fix.lat, fix.lon, kMissingInt, kMissingInt, fix.hour,
                            fix.min, fix.sec, "Zulu", kPositions);
    } else {
        p.ReportPacket();
    }
    // PosExt fires when any one of altitude, speed or course differs from the sentinel.
    if (fix.alt != kMissingDouble || fix.speed != kMissingDouble || fix.course != kMissingDouble) {
        p.events.ReportPosExt(p.call, p.dest, fix.lat, fix.lon, fix.alt, fix.speed, fix.course);
    }
}

void ParseMicEPacket(const Packet& p) {
    MicEResult r;
    // A Mic-E packet that fails to decode fires nothing at all, not even ReportPacket.
    if (!ParseMicE(p.dest, p.payload, r)) return;
    const std::string_view s = p.payload;
    const std::string_view symbol = SymbolName(At(s, 8), At(s, 7));
    // The comment starts after the altitude group when '}' is at 13, and otherwise at 9, just past
    // the symbol bytes.
    std::string_view comment = From(s, s.size() >= 14 && s[13] == '}' ? 14 : 9);
    // A comment under three characters is replaced by the Mic-E message. A longer comment keeps
    // its text, and the message goes out as a status instead.
    if (comment.size() < 3) {
        comment = r.message;
    } else {
        p.events.ReportStatus(p.call, {}, p.via, r.lat, r.lon, r.message);
    }
    p.events.ReportPos(p.call, {}, p.via, r.lat, r.lon, symbol, comment);
    // Only PosExt carries the destination, because the status and position above pass an empty
    // one.
    p.events.ReportPosExt(p.call, p.dest, r.lat, r.lon, r.altitude, r.speed, r.course);
}

void Dispatch(const Packet& p) {
    const std::string_view s = p.payload;
    // front() has a character to read, because SplitHeader never returns Ok with an empty payload.
    const char c = s.front();
    if (c == '_') return ParseWeatherReport(p, true);
    // Ultimeter records only where the record itself begins.
    if (s.starts_with("$ULTW") || s.starts_with("!!")) return ParseWeatherReport(p, false);
    switch (c) {
        case '!': case '=': return ParsePosition(p, 1, false);
        case '/': case '@': return ParsePosition(p, 8, true);
        case '$': return ParseNmeaPayload(p);
        case '>': return ParseStatus(p);
        case '`': case '\'': case '\x1c': case '\x1d': return ParseMicEPacket(p);
        case ':': return ParseMessage(p);
        case '<': return ParseCapabilities(p);
        case ';': return ParseObject(p);
        case ')': return ParseItem(p);
        default: break;
    }
    // For any other type, a '!' within the first 41 bytes starts a position right after it.
    const std::size_t bang = s.find('!');
    if (bang != std::string_view::npos && bang <= 40) return ParsePosition(p, bang + 1, false);
    // A payload starting with a letter is passed through whole as info text; anything else is
    // reported as an unparsed packet.
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
        return p.events.ReportInfo(p.call, p.dest, p.via, s);
    }
    p.ReportPacket();
}

}  // namespace

void ReportPositionTime(const Packet& p, std::string_view name, double lat, double lon,
                        std::size_t at) {
    const std::string_view s = p.payload;
    const char type = At(s, at + 6);
    // "@092345z" with at 1 gives day 9, 23:45 Zulu. The three fields are read whatever the type
    // character is.
    const int a = TwoDigits(s, at), b = TwoDigits(s, at + 2), c = TwoDigits(s, at + 4);
    if (type == 'z' || type == '/') {
        // A day of 0 or above 31 fires ReportPacket instead of the time.
        if (InRange(a, 1, 31) && ValidTimeOfDay(b, c, 0)) {
            p.events.ReportTime(name, p.dest, lat, lon, kMissingInt, a, b, c, kMissingInt,
                                type == 'z' ? "Zulu" : "Local", kPositions);
        } else {
            p.ReportPacket();
        }
    } else if (type == 'h') {
        // The 'h' form carries hour, minute and second with no day and an empty zone.
        if (ValidTimeOfDay(a, b, c)) {
            p.events.ReportTime(name, p.dest, lat, lon, kMissingInt, kMissingInt, a, b, c, {},
                                kPositions);
        } else {
            p.ReportPacket();
        }
    }
}

void ReportPositionTail(const Packet& p, std::string_view name, const Position& pos) {
    const std::string_view symbol = SymbolName(pos.table, pos.code);
    WeatherValues w;
    // Position weather in the tail is tried first, then the compressed course/speed form. Either
    // one skips PHG and course/speed, and the comment becomes the station type text.
    if (ParsePositionWeather(pos.tail, w) || ParseCompressedWeather(pos, w)) {
        p.events.ReportWeather(name, p.dest, p.via, pos.lat, pos.lon, w.windDir, w.windSpeed,
                               w.temperature, w.rain, w.humidity, w.pressure);
        p.events.ReportPos(name, p.dest, p.via, pos.lat, pos.lon, symbol,
                           StationTypeText(pos.tail));
        return;
    }
    std::string_view tail = pos.tail;
    Phg phg;
    // tail may end up pointing into withoutPhg or comment, so both buffers must live until the
    // ReportPos below.
    char withoutPhg[kMaxLine];
    // PHG is searched for in the whole payload, not only the tail; when found it is cut from the
    // tail before course and speed are parsed.
    if (ParsePhg(p.payload, phg)) {
        p.events.ReportDataExt(name, p.dest, pos.lat, pos.lon, phg.power, phg.height, phg.gain,
                               phg.direction);
        tail = TailWithoutPhg(p.payload, tail, phg, withoutPhg);
    }
    double altitude, course, speed;
    std::size_t consumed, altitudeAt;
    char comment[kMaxLine];
    if (ParseCourseSpeedAltitude(tail, altitude, course, speed, consumed, altitudeAt)) {
        p.events.ReportPosExt(name, p.dest, pos.lat, pos.lon, altitude, speed, course);
        // Only the altitude group leaves the text after the course/speed group
        // (which always sets the speed; a course out of range is dropped).
        tail = CutGroup(tail, speed != kMissingDouble ? 7 : 0, altitudeAt, consumed, comment);
    }
    p.events.ReportPos(name, p.dest, p.via, pos.lat, pos.lon, symbol, tail);
}

void ParsePacket(std::string_view line, IAprsparserEvents& events) {
    // Longer lines than any transport frames are cut to that length.
    line = line.substr(0, kMaxLine);
    // One scan finds where the text ends (its first NUL) and its first CR or
    // LF; only past a CR or LF is a NUL looked for on.
    std::size_t lineBreak = kcommon::FindNulOrLineBreak(line);
    // In "A>B:x\r\0" the scan stops at the '\r' at 5, and the NUL is then found at 6. If the first
    // hit is a NUL, there is no line break and the text ends there.
    std::size_t nul = lineBreak;
    if (lineBreak != std::string_view::npos) {
        if (line[lineBreak] == '\0')
            lineBreak = std::string_view::npos;
        else
            nul = line.find('\0', lineBreak + 1);
    }
    if (nul == std::string_view::npos) {
        events.ReportRawData(line);
    } else {
        // ReportRawData receives the whole line, text after the first NUL included, but parsing
        // below sees only the part before it.
        ReportRawDataWithNuls(line, events);
        // The text ends at the first NUL.
        line = line.substr(0, nul);
    }
    // The line passed here may already be cut at kMaxLine or at a NUL.
    if (line.size() < 6 || line.starts_with("cmd:")) {
        events.ReportPacket(line);
        return;
    }
    // A headerless NMEA line fires ReportGpsData, or nothing beyond the raw data when the sentence
    // fails.
    if (line.starts_with("$GP") || line.starts_with("$GN")) {
        const kcommon::NmeaFix fix = kcommon::ParseNmeaSentence(line);
        if (fix.outcome == kcommon::NmeaOutcome::Decoded) {
            events.ReportGpsData(fix.lat, fix.lon, fix.alt, fix.course, fix.speed, fix.hour,
                                 fix.min, fix.sec, 1);
        } else if (fix.outcome == kcommon::NmeaOutcome::NoFix) {
            events.ReportGpsData(0, 0, 0, 0, 0, 0, 0, 0, 0);
        }
        return;
    }

    Header h;
    switch (SplitHeader(line, lineBreak, h)) {
        case Split::BadCall: events.ReportPacket(line); return;
        case Split::Silent: return;
        case Split::Ok: break;
    }

    // Relayed packet: one level of }INNER, whose header replaces the outer one.
    char viaBuffer[2 * kMaxLine + 2];
    if (h.payload.front() == '}') {
        const std::string_view outerVia = h.via;
        Header inner;
        // The payload ends before any CR or LF.
        switch (SplitHeader(h.payload.substr(1), std::string_view::npos, inner)) {
            case Split::BadCall: events.ReportPacket(line); return;
            case Split::Silent: return;
            case Split::Ok: break;
        }
        // An outer path of fewer than two characters is dropped. Otherwise it is appended after
        // the inner path: "WIDE1-1" and "TCPIP,GATE" give "WIDE1-1,TCPIP,GATE".
        if (outerVia.size() > 1) {
            char* out = viaBuffer;
            out = std::copy(inner.via.begin(), inner.via.end(), out);
            *out++ = ',';
            out = std::copy(outerVia.begin(), outerVia.end(), out);
            inner.via = std::string_view(viaBuffer, static_cast<std::size_t>(out - viaBuffer));
        }
        // The inner header replaces call, dest, source and payload, while raw stays the outer
        // line.
        h = inner;
    }

    const Packet p{line, h.call, h.dest, h.via, h.source, h.payload, events};
    Dispatch(p);
}

}  // namespace talvero
