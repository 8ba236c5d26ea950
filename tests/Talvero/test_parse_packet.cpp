/*
 * Drives talvero::ParsePacket through a RecordingSink, which records each event as a string, and
 * checks what it reports. The checks cover intake of the raw line, the header and third-party
 * wrapper, payload dispatch, hostile input, failing sinks and threads. Every test expects
 * ReportRawData as the first event; the table rows list only the events after it. The explicit
 * loops here compare the raw event themselves and drop it with WithoutRaw or by skipping element
 * 0. Unrecognised text is expected as Packet(text), the ReportPacket event string. The sink tests
 * route the parse through a SinkList fanout in which one sink throws.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "CaughtFailure.h"
#include "DecoderTable.h"
#include "RecordingSink.h"
#include "parser/ParsePacket.h"

namespace {

using decoder_table::Case;
using decoder_table::Events;
using decoder_table::Packet;
using testing_support::RecordingSink;

// Returns every recorded event, ReportRawData included; callers that compare with table rows drop
// element 0 themselves, as the concurrency test does.
Events Parse(std::string_view line) {
    RecordingSink sink;
    talvero::ParsePacket(line, sink);
    return sink.events;
}

using decoder_table::RunTable;

// The raw line as ReportRawData carries it: each NUL as "\0".
std::string Shown(const std::string& line) {
    // Builds the escaped form one character at a time, so a real NUL byte becomes the two
    // characters backslash and 0 and can be compared with ReportRawData and printed in failure
    // messages.
    std::string shown;
    for (const char c : line) shown += c == '\0' ? std::string("\\0") : std::string(1, c);
    return shown;
}

// Well-formed lines of every kind.
const std::vector<std::string>& RealLines() {
    // A function-local static, built on first use and shared by the NUL and every-prefix tests.
    static const std::vector<std::string> lines = {
        "N0CALL>APRS,WIDE2-2:@092345z4903.50N/07201.75W>088/036/A=001234 Hi PHG5132",
        "N0CALL>APRS:=/5L!!<*e7>7P[088/036/A=001234",
        "N0CALL>APRS,WIDE2-2:}N1CALL>APRS,TCPIP:!4903.50N/07201.75W#PHG5132",
        "N0CALL>APRS:Some text 12!4903.50N/07201.75W-",
        "N0CALL>TY0S5P:`dYgoXt>/Comment",
        "N0CALL>APRS:_10090556c220s004g005t077r000p000P000h50b09900",
        "N0CALL>APRS:$ULTW0031003702CE069E0000086A0001----0000000000C8",
        "N0CALL>APRS:!!000000A600B50000----------001C01D500000017",
        "N0CALL>GPSLJ:$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A",
        "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47",
        "N0CALL>APRS:>IO91SX/G Net on 145.500^B7",
        "N0CALL>APRS::N1CALL   :Hello{12",
        "N0CALL>APRS:<IGATE,MSG_CNT=12,LOC_CNT=5",
        "N0CALL>APRS:;LEADER   *092345z4903.50N/07201.75W>088/036",
        "N0CALL>APRS:)AID#2!4903.50N/07201.75WA",
        "N0CALL>APRS:!4903.50N/07201.75W_220/004g005t077r000p000P000h50b09900xRSW",
    };
    return lines;
}

TEST(ParsePacketIntake, ShortLinesAndCommandPrompt) {
    // A line too short for a header is reported whole. So is a line starting with lowercase cmd:,
    // even when a valid header follows. The capitalised Cmd: is skipped like the port prefixes
    // tested in ParsePacketHeader.
    RunTable({
        {"", {Packet("")}},
        {"N0CAL", {Packet("N0CAL")}},
        {"cmd:", {Packet("cmd:")}},
        {"cmd:N0CALL>APRS:Hello", {Packet("cmd:N0CALL>APRS:Hello")}},
        {"Cmd:N0CALL>APRS:Hello", {"ReportInfo(N0CALL,APRS,,Hello)"}},
    });
}

TEST(ParsePacketIntake, LongLinesAreCutTo390) {
    // Eighteen characters of header and text followed by 600 x's push the line far past the
    // 390-character cut.
    const std::string head = "N0CALL>APRS:Hello ";
    const std::string line = head + std::string(600, 'x');
    const std::string cut = line.substr(0, 390);
    const Events got = Parse(line);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], "ReportRawData(" + cut + ")");
    // Both events are cut at the same point; the header N0CALL>APRS: is 12 characters, which is
    // head.size() - 6, so the info text is the cut line from index 12.
    EXPECT_EQ(got[1], "ReportInfo(N0CALL,APRS,," + cut.substr(head.size() - 6) + ")");

    // 5000 characters with no '>' show the cut happens before the header is rejected, so even the
    // unrecognised packet carries only the first 390.
    const std::string junk(5000, 'A');
    EXPECT_EQ(Parse(junk), (Events{"ReportRawData(" + junk.substr(0, 390) + ")",
                                   Packet(junk.substr(0, 390))}));
}

TEST(ParsePacketIntake, TheRawLineShowsEachNulAsAnEscape) {
    // The length 14 keeps the constructor to the literal's visible characters; the two NULs are
    // appended afterwards as chars, so they survive in the string.
    const std::string line = std::string("N0CALL>APRS:>a", 14) + '\0' + "b" + '\0';
    const Events got = Parse(line);
    ASSERT_FALSE(got.empty());
    // Both NULs appear escaped in the raw event, though everything from the first one on is
    // ignored for decoding.
    EXPECT_EQ(got[0], "ReportRawData(N0CALL>APRS:>a\\0b\\0)");
}

// The text ends at the first NUL, wherever it stands: after the raw line (with
// the NUL shown) come the events of the text before it.
TEST(ParsePacketIntake, TheTextEndsAtTheFirstNul) {
    const std::string nul(1, '\0');
    const std::string gga = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47";
    // Start of a status event without a position, -1000 in both coordinate places as in every
    // positionless status row here.
    const std::string status = "ReportStatus(N0CALL,APRS,,-1000,-1000,";
    // The NUL therefore lands at index 389 in the first long row, inside the kept text, and at
    // index 390 in the second, where the cut already removed it, so the x before it is kept.
    const std::string longHead = "N0CALL>APRS:Hello" + std::string(372, 'x');  // 389 characters
    // A NUL in the header leaves either text too short for a header, reported whole, or a header
    // without payload, which yields nothing after the raw event. A NUL in a status payload keeps
    // the text before it. A CR or LF before the NUL stays inside the unrecognised packet text.
    const std::vector<Case> cases = {
        {nul + "N0CALL>APRS:>hi", {Packet("")}},
        {"N0CALL" + nul + ">APRS:>hi", {Packet("N0CALL")}},
        {"1:N0" + nul + "CALL>APRS:>hi", {Packet("1:N0")}},
        {"N>APRS:>hi" + nul, {Packet("N>APRS:>hi")}},
        {"N0CALL>" + nul + "APRS:>hi", {}},
        {"N0CALL>::" + nul + "APRS:>hi", {}},
        {"N0CALL>APRS,WI" + nul + "DE:>hi", {}},
        {"N0CALL>APRS" + nul + ":>hi", {}},
        {"N0CALL>APRS:" + nul + ">hi", {}},
        {"N0CALL>APRS:>" + nul + "hi", {status + ")"}},
        {"N0CALL>APRS:>h" + nul + "i>x:y", {status + "h)"}},
        {"N0CALL>APRS:>hi" + nul, {status + "hi)"}},
        {"N0CALL>APRS:>a" + nul + "b" + nul, {status + "a)"}},
        {"N0CALL>APRS:#x\r" + nul + "y", {Packet("N0CALL>APRS:#x\r")}},
        {"N0CALL>APRS:#x\n" + nul, {Packet("N0CALL>APRS:#x\n")}},
        {"N0CALL>APRS,WIDE2-2:}N1" + nul + "CALL>APRS:>hi", {Packet("N0CALL>APRS,WIDE2-2:}N1")}},
        {"N0CALL>APRS,WIDE2-2:}N1CALL>APRS,TC" + nul + "PIP:>hi", {}},
        {"N0CALL>APRS,WIDE2-2:}N1CALL>APRS:" + nul + ">hi", {}},
        {"N0CA" + nul + "L", {Packet("N0CA")}},
        {"cmd:" + nul + "N0CALL>APRS:>hi", {Packet("cmd:")}},
        {gga + nul + ">x:y", {"ReportGpsData(48.1173,11.51666,1799.82,-1000,-1000,12,35,19,1)"}},
        // The last character kept of a long line, and the first one cut off.
        {longHead + nul + "x", {"ReportInfo(N0CALL,APRS,," + longHead.substr(12) + ")"}},
        {longHead + "x" + nul, {"ReportInfo(N0CALL,APRS,," + longHead.substr(12) + "x)"}},
    };
    // A loop instead of RunTable so the raw event can be checked too, not just the decoded ones.
    for (const auto& c : cases) {
        RecordingSink sink;
        talvero::ParsePacket(c.line, sink);
        ASSERT_FALSE(sink.events.empty()) << Shown(c.line);
        // The 390 cut is taken on the real line before escaping, so an escaped NUL's two
        // characters do not push others out.
        EXPECT_EQ(sink.events.front(), "ReportRawData(" + Shown(c.line.substr(0, 390)) + ")");
        EXPECT_EQ(sink.WithoutRaw(), c.expected) << Shown(c.line);
    }
}

// A NUL at any index of a real line, in place of its character or added
// there, leaves the events of the text before it.
TEST(ParsePacketIntake, ANulAnywhereEndsTheText) {
    // Adds a line whose text runs on past CR LF into something header-like, so NULs are also tried
    // beyond the line break.
    std::vector<std::string> lines = RealLines();
    lines.push_back("N0CALL>APRS:#junk\r\n>more:text");
    for (const auto& full : lines) {
        // i runs to full.size() inclusive, so the NUL is also tried after the last character.
        for (std::size_t i = 0; i <= full.size(); ++i) {
            const Events before = Parse(full.substr(0, i));
            std::vector<std::string> withNul = {full.substr(0, i) + '\0' + full.substr(i)};
            // The replacing variant exists only while index i holds a character to replace.
            if (i < full.size()) withNul.push_back(full.substr(0, i) + '\0' + full.substr(i + 1));
            for (const auto& line : withNul) {
                Events want = before;
                // The expected events are the prefix's, except that the raw event shows this line
                // with the NUL and everything after it escaped.
                want.front() = "ReportRawData(" + Shown(line) + ")";
                EXPECT_EQ(Parse(line), want) << Shown(line);
            }
        }
    }
}

// The sender may follow a port prefix ending in a colon, one '*', a non-ASCII byte or repeated
// '>', and is accepted from 2 to 20 characters. One character, 21 characters, a doubled '*', a
// '*-' pair, an empty call or a blank in place of '>' leaves the whole line unrecognised.
TEST(ParsePacketHeader, CallsAndPortPrefixes) {
    RunTable({
        {"1:N0CALL>APRS:Hello", {"ReportInfo(N0CALL,APRS,,Hello)"}},
        {"*N0CALL>APRS:Hello", {"ReportInfo(N0CALL,APRS,,Hello)"}},
        {"port 1:*N0CALL>APRS:Hello", {"ReportInfo(N0CALL,APRS,,Hello)"}},
        {"\xe9N0CALL>APRS:Hello", {"ReportInfo(N0CALL,APRS,,Hello)"}},
        {">>N0CALL>APRS:Hello", {"ReportInfo(N0CALL,APRS,,Hello)"}},
        {"N0>APRS:Hello", {"ReportInfo(N0,APRS,,Hello)"}},
        {"ABCDEFGHIJKLMNOPQRST>APRS:Hello", {"ReportInfo(ABCDEFGHIJKLMNOPQRST,APRS,,Hello)"}},
        {"ABCDEFGHIJKLMNOPQRSTU>APRS:Hello", {Packet("ABCDEFGHIJKLMNOPQRSTU>APRS:Hello")}},
        {"N>APRS:Hello", {Packet("N>APRS:Hello")}},
        {"1:N>APRS:Hello", {Packet("1:N>APRS:Hello")}},
        {"**N0CALL>APRS:Hello", {Packet("**N0CALL>APRS:Hello")}},
        {"*-N0CALL>APRS:Hello", {Packet("*-N0CALL>APRS:Hello")}},
        {"1:>APRS:Hello", {Packet("1:>APRS:Hello")}},
        {"N0CALL APRS:Hello", {Packet("N0CALL APRS:Hello")}},
        {">>>>>>>>", {Packet(">>>>>>>>")}},
    });
}

// A header without payload, or with an empty payload or one starting with CR LF, yields nothing
// after the raw event. Path entries keep their order and markers, and a second '>' separates like
// a comma. An empty entry and colons right after '>' are dropped. The payload ends at the first CR
// or LF, but a later colon stays in the text.
TEST(ParsePacketHeader, PathAndPayload) {
    RunTable({
        {"N0CALL>APRS", {}},
        {"N0CALL>APRS:", {}},
        {"N0CALL>APRS,WIDE2-2", {}},
        {"N0CALL>APRS:\r\nHello", {}},
        {"N0CALL>APRS,WIDE1-1,WIDE2-2:Hello",
         {"ReportInfo(N0CALL,APRS,WIDE1-1,WIDE2-2,Hello)"}},
        {"N0CALL>APRS,TCPIP*,qAC,T2SERVER:Hello",
         {"ReportInfo(N0CALL,APRS,TCPIP*,qAC,T2SERVER,Hello)"}},
        {"N0CALL>APRS>WIDE2-2:Hello", {"ReportInfo(N0CALL,APRS,WIDE2-2,Hello)"}},
        {"N0CALL>APRS,:Hello", {"ReportInfo(N0CALL,APRS,,Hello)"}},
        {"N0CALL>:::APRS:Hello", {"ReportInfo(N0CALL,APRS,,Hello)"}},
        {"N0CALL>APRS:Hello\r\nWorld", {"ReportInfo(N0CALL,APRS,,Hello)"}},
        {"N0CALL>APRS:Hello\nWorld", {"ReportInfo(N0CALL,APRS,,Hello)"}},
        {"N0CALL>APRS:Hello: world", {"ReportInfo(N0CALL,APRS,,Hello: world)"}},
    });
}

// For a '}' payload the inner sender, destination and path are reported, followed by the outer
// path entries; in these rows WIDE2-2 is kept and X is not. The inner header obeys the outer
// rules: a leading '*' is skipped, a one-character call or a blank before the destination is
// rejected, and no payload yields nothing.
TEST(ParsePacketRelayed, InnerHeaderReplacesOuter) {
    RunTable({
        {"N0CALL>APRS,WIDE2-2:}N1CALL>APRS,TCPIP:Hi there",
         {"ReportInfo(N1CALL,APRS,TCPIP,WIDE2-2,Hi there)"}},
        {"N0CALL>APRS,WIDE2-2:}N1CALL>APZ001:Hi", {"ReportInfo(N1CALL,APZ001,,WIDE2-2,Hi)"}},
        {"N0CALL>APRS,X:}N1CALL>APRS,TCPIP:Hi", {"ReportInfo(N1CALL,APRS,TCPIP,Hi)"}},
        {"N0CALL>APRS:}N1CALL>APRS,TCPIP:Hi", {"ReportInfo(N1CALL,APRS,TCPIP,Hi)"}},
        {"N0CALL>APRS,WIDE2-2:}*N1CALL>APRS:Hi", {"ReportInfo(N1CALL,APRS,,WIDE2-2,Hi)"}},
        {"N0CALL>APRS,WIDE2-2:}N1CALL>APRS,TCPIP:!4903.50N/07201.75W-",
         {"ReportPos(N1CALL,APRS,TCPIP,WIDE2-2,49.05833,-72.02916,House,)"}},
        // One level only: a second wrapper is an unrecognised payload.
        {"N0CALL>APRS:}N1CALL>APRS:}N2CALL>APRS:Hi",
         {Packet("N0CALL>APRS:}N1CALL>APRS:}N2CALL>APRS:Hi")}},
        {"N0CALL>APRS:}N>APRS:Hi", {Packet("N0CALL>APRS:}N>APRS:Hi")}},
        {"N0CALL>APRS:}N1CALL APRS:Hi", {Packet("N0CALL>APRS:}N1CALL APRS:Hi")}},
        {"N0CALL>APRS:}", {Packet("N0CALL>APRS:}")}},
        {"N0CALL>APRS:}N1CALL>APRS", {}},
        {"N0CALL>APRS:}N1CALL>APRS:", {}},
    });
}

TEST(ParsePacketRelayed, LongPathsStayWhole) {
    // Each path is far longer than any other in these tests.
    const std::string outer(150, 'W');
    const std::string inner(150, 'V');
    const std::string line = "N0CALL>APRS," + outer + ":}N1CALL>APRS," + inner + ":Hi";
    // The whole line stays under the 390 cut, so only the third-party handling could shorten
    // either path.
    ASSERT_LE(line.size(), 390u);
    RunTable({{line, {"ReportInfo(N1CALL,APRS," + inner + "," + outer + ",Hi)"}}});
}

TEST(ParsePacketDispatch, PlainPositions) {
    // 4903.50N gives 49 + 3.50/60 = 49.05833 and 07201.75W gives -(72 + 1.75/60) = -72.02916.
    // Blank minute digits read as zero. A digit as table character keeps the Car symbol, while '#'
    // gives Default. A latitude above 90, a hemisphere letter other than N or S, or a longitude
    // cut short makes the packet unrecognised.
    RunTable({
        {"N0CALL>APRS,WIDE2-2:!4903.50N/07201.75W-Test",
         {"ReportPos(N0CALL,APRS,WIDE2-2,49.05833,-72.02916,House,Test)"}},
        {"N0CALL>APRS:=4903.50N/07201.75W>", {"ReportPos(N0CALL,APRS,,49.05833,-72.02916,Car,)"}},
        {"N0CALL>APRS:!4903.50S\\07201.75E>x", {"ReportPos(N0CALL,APRS,,-49.05833,72.02916,Car,x)"}},
        {"N0CALL>APRS:!49  .  N/072  .  W#", {"ReportPos(N0CALL,APRS,,49,-72,Digi,)"}},
        {"N0CALL>APRS:!4903.50N507201.75W>", {"ReportPos(N0CALL,APRS,,49.05833,-72.02916,Car,)"}},
        {"N0CALL>APRS:!4903.50N#07201.75W>", {"ReportPos(N0CALL,APRS,,49.05833,-72.02916,Default,)"}},
        {"N0CALL>APRS:!9000.01N/07201.75W>", {Packet("N0CALL>APRS:!9000.01N/07201.75W>")}},
        {"N0CALL>APRS:!4903.50X/07201.75W>", {Packet("N0CALL>APRS:!4903.50X/07201.75W>")}},
        // The symbol code and the tail may be missing.
        {"N0CALL>APRS:!4903.50N/07201.75W", {"ReportPos(N0CALL,APRS,,49.05833,-72.02916,Default,)"}},
        {"N0CALL>APRS:!4903.50N/07201.7", {Packet("N0CALL>APRS:!4903.50N/07201.7")}},
        {"N0CALL>APRS:!", {Packet("N0CALL>APRS:!")}},
        {"N0CALL>APRS:=", {Packet("N0CALL>APRS:=")}},
    });
}

TEST(ParsePacketDispatch, CompressedPositions) {
    // The lat and lon take eight characters after the table character, as in 5L!! and <*e7.
    // Without a symbol code the symbol is Default; one position character fewer, or blanks in
    // place of the latitude, makes the packet unrecognised. A course/speed/altitude group after
    // the block is reported as ReportPosExt ahead of ReportPos.
    RunTable({
        // "!!" inside a compressed position is not an Ultimeter record.
        {"N0CALL>APRS:=/5L!!<*e7>7P[Comment",
         {"ReportPos(N0CALL,APRS,,49.5,-72.75,Car,Comment)"}},
        {"N0CALL>APRS:!/5L!!<*e7>7P[", {"ReportPos(N0CALL,APRS,,49.5,-72.75,Car,)"}},
        {"N0CALL>APRS:!\\5L!!<*e7k{?!", {"ReportPos(N0CALL,APRS,,49.5,-72.75,Default,)"}},
        {"N0CALL>APRS:!/5L!!<*e7>", {"ReportPos(N0CALL,APRS,,49.5,-72.75,Car,)"}},
        {"N0CALL>APRS:!/5L!!<*e7", {"ReportPos(N0CALL,APRS,,49.5,-72.75,Default,)"}},
        {"N0CALL>APRS:!/5L!!<*e", {Packet("N0CALL>APRS:!/5L!!<*e")}},
        {"N0CALL>APRS:!/    <*e7>", {Packet("N0CALL>APRS:!/    <*e7>")}},
        {"N0CALL>APRS:=/5L!!<*e7>7P[088/036/A=001234 Hi",
         {"ReportPosExt(N0CALL,APRS,49.5,-72.75,1234,36,88)",
          "ReportPos(N0CALL,APRS,,49.5,-72.75,Car, Hi)"}},
    });
}

TEST(ParsePacketDispatch, TimeStamps) {
    const std::string pos = "4903.50N/07201.75W>comment";
    const std::string at = "49.05833,-72.02916";
    auto line = [&](const std::string& p) { return "N0CALL>APRS:" + p; };
    // DDHHMM ends in z (Zulu) or / (Local) and HHMMSS in h, which leaves the zone empty; missing
    // fields are -1. Day 99 or 00, hour 25, second 61 or a non-digit turns the time into a Packet
    // event, while the position still reports. Hour 24 with minute 60 passes, and an unknown
    // suffix such as x drops the time without any event.
    RunTable({
        {line("@092345z" + pos),
         {"ReportTime(N0CALL,APRS," + at + ",-1,9,23,45,-1,Zulu,Positions)",
          "ReportPos(N0CALL,APRS,," + at + ",Car,comment)"}},
        {line("/092345/" + pos),
         {"ReportTime(N0CALL,APRS," + at + ",-1,9,23,45,-1,Local,Positions)",
          "ReportPos(N0CALL,APRS,," + at + ",Car,comment)"}},
        {line("@234517h" + pos),
         {"ReportTime(N0CALL,APRS," + at + ",-1,-1,23,45,17,,Positions)",
          "ReportPos(N0CALL,APRS,," + at + ",Car,comment)"}},
        {line("@992345z" + pos),
         {Packet(line("@992345z" + pos)), "ReportPos(N0CALL,APRS,," + at + ",Car,comment)"}},
        {line("@002345z" + pos),
         {Packet(line("@002345z" + pos)), "ReportPos(N0CALL,APRS,," + at + ",Car,comment)"}},
        {line("@312460z" + pos),
         {"ReportTime(N0CALL,APRS," + at + ",-1,31,24,60,-1,Zulu,Positions)",
          "ReportPos(N0CALL,APRS,," + at + ",Car,comment)"}},
        {line("@312561z" + pos),
         {Packet(line("@312561z" + pos)), "ReportPos(N0CALL,APRS,," + at + ",Car,comment)"}},
        {line("@246061h" + pos),
         {Packet(line("@246061h" + pos)), "ReportPos(N0CALL,APRS,," + at + ",Car,comment)"}},
        {line("@0923a5z" + pos),
         {Packet(line("@0923a5z" + pos)), "ReportPos(N0CALL,APRS,," + at + ",Car,comment)"}},
        {line("@092345x" + pos), {"ReportPos(N0CALL,APRS,," + at + ",Car,comment)"}},
        {line("@092345z/5L!!<*e7>7P["),
         {"ReportTime(N0CALL,APRS,49.5,-72.75,-1,9,23,45,-1,Zulu,Positions)",
          "ReportPos(N0CALL,APRS,,49.5,-72.75,Car,)"}},
        // A bad position ends the packet before the time is looked at.
        {line("@992345z4903.50N/07201.75"), {Packet(line("@992345z4903.50N/07201.75"))}},
        {line("@0923"), {Packet(line("@0923"))}},
        {line("/"), {Packet(line("/"))}},
    });
}

TEST(ParsePacketDispatch, PhgCourseSpeedAltitude) {
    const std::string at = "49.05833,-72.02916";
    auto line = [](const std::string& p) { return "N0CALL>APRS:" + p; };
    // PHG5132 gives power 5² = 25, height 10·2¹ = 20, gain 3 and direction 2×45° = East; PHG2360
    // gives 4, 80, 6 and direction 0 = Omni. 088/036 is course 88 and speed 36, A=001234 altitude
    // 1234, and -1000 fills each missing value of ReportPosExt.
    RunTable({
        {line("!4903.50N/07201.75W#PHG5132/comment"),
         {"ReportDataExt(N0CALL,APRS," + at + ",25,20,3,East)",
          "ReportPos(N0CALL,APRS,," + at + ",Digi,/comment)"}},
        {line("!4903.50N/07201.75W#PHG2360"),
         {"ReportDataExt(N0CALL,APRS," + at + ",4,80,6,Omni)",
          "ReportPos(N0CALL,APRS,," + at + ",Digi,)"}},
        {line("=4903.50N/07201.75W>088/036/A=001234 Hi"),
         {"ReportPosExt(N0CALL,APRS," + at + ",1234,36,88)",
          "ReportPos(N0CALL,APRS,," + at + ",Car, Hi)"}},
        // A course above 360 is no course; the speed and the rest still count.
        {line("=4903.50N/07201.75W>999/999Driving"),
         {"ReportPosExt(N0CALL,APRS," + at + ",-1000,999,-1000)",
          "ReportPos(N0CALL,APRS,," + at + ",Car,Driving)"}},
        {line("=4903.50N/07201.75W>088/036Driving"),
         {"ReportPosExt(N0CALL,APRS," + at + ",-1000,36,88)",
          "ReportPos(N0CALL,APRS,," + at + ",Car,Driving)"}},
        // Only the altitude group leaves the comment; the text around it stays.
        {line("!4903.50N/07201.75W>Going home A=000500"),
         {"ReportPosExt(N0CALL,APRS," + at + ",500,-1000,-1000)",
          "ReportPos(N0CALL,APRS,," + at + ",Car,Going home)"}},
        {line("!4903.50N/07201.75W>Mobile on I-95 /A=001234 via WIDE2"),
         {"ReportPosExt(N0CALL,APRS," + at + ",1234,-1000,-1000)",
          "ReportPos(N0CALL,APRS,," + at + ",Car,Mobile on I-95 via WIDE2)"}},
        {line("=4903.50N/07201.75W>088/036 Heading home/A=000100"),
         {"ReportPosExt(N0CALL,APRS," + at + ",100,36,88)",
          "ReportPos(N0CALL,APRS,," + at + ",Car, Heading home)"}},
        {line("!4903.50N/07201.75W#PHG5132088/036A=000100x"),
         {"ReportDataExt(N0CALL,APRS," + at + ",25,20,3,East)",
          "ReportPosExt(N0CALL,APRS," + at + ",100,36,88)",
          "ReportPos(N0CALL,APRS,," + at + ",Digi,x)"}},
        // Not digits, or cut short: no group.
        {line("!4903.50N/07201.75W#PHG5x32"), {"ReportPos(N0CALL,APRS,," + at + ",Digi,PHG5x32)"}},
        {line("!4903.50N/07201.75W#PHG51"), {"ReportPos(N0CALL,APRS,," + at + ",Digi,PHG51)"}},
        {line("!4903.50N/07201.75W#PHG"), {"ReportPos(N0CALL,APRS,," + at + ",Digi,PHG)"}},
        {line("!4903.50N/07201.75W>A="), {"ReportPos(N0CALL,APRS,," + at + ",Car,A=)"}},
        {line("!4903.50N/07201.75W>088/03"), {"ReportPos(N0CALL,APRS,," + at + ",Car,088/03)"}},
    });
}

TEST(ParsePacketDispatch, PhgGroupTakenOutWhereItStood) {
    const std::string at = "49.05833,-72.02916";
    const std::string phg = "ReportDataExt(N0CALL,APRS," + at + ",25,20,3,East)";
    auto line = [](const std::string& p) { return "N0CALL>APRS:" + p; };
    auto pos = [&](const std::string& comment) {
        return "ReportPos(N0CALL,APRS,," + at + ",Digi," + comment + ")";
    };
    // Lowercase phg is recognised as well. A group before the position still yields ReportDataExt
    // and leaves the comment untouched. The events come in the order ReportDataExt, ReportPosExt,
    // ReportPos; objects add ReportTime first and ReportObjectItem last.
    RunTable({
        // Only the group leaves the comment. Of the blanks on both sides of
        // it one stays; blanks before a group that ends the comment go too.
        {"KC0CBC>WA0JRJ,WIDE2-2,qAR,N0PTL:!3903.22N/09435.19Wh PHG7330 CBC wa0jrj@clear.net",
         {"ReportDataExt(KC0CBC,WA0JRJ,39.05366,-94.5865,49,80,3,Omni)",
          "ReportPos(KC0CBC,WA0JRJ,WIDE2-2,qAR,N0PTL,39.05366,-94.5865,Default,"
          " CBC wa0jrj@clear.net)"}},
        {line("!4903.50N/07201.75W#Club PHG5132 on the hill"), {phg, pos("Club on the hill")}},
        {line("!4903.50N/07201.75W#Comment PHG5132"), {phg, pos("Comment")}},
        {line("!4903.50N/07201.75W#Comment  PHG5132"), {phg, pos("Comment")}},
        {line("!4903.50N/07201.75W#abcPHG5132def"), {phg, pos("abcdef")}},
        {line("!4903.50N/07201.75W#Home phg5132 QTH"), {phg, pos("Home QTH")}},
        {line("!4903.50N/07201.75W#Home PHG5132/x"), {phg, pos("Home /x")}},
        // A group at the tail start: the text after its seven characters.
        {line("!4903.50N/07201.75W#PHG5132 Home"), {phg, pos(" Home")}},
        // A group before the position leaves the comment whole.
        {line("PHG5132 xx!4903.50N/07201.75W#abc"), {phg, pos("abc")}},
        // Course/speed before the group and an altitude after it.
        {line("!4903.50N/07201.75W#088/036 Club PHG5132 on the hill"),
         {phg, "ReportPosExt(N0CALL,APRS," + at + ",-1000,36,88)", pos(" Club on the hill")}},
        {line("!4903.50N/07201.75W#Home PHG5132 /A=000100 QTH"),
         {phg, "ReportPosExt(N0CALL,APRS," + at + ",100,-1000,-1000)", pos("Home QTH")}},
        // The first group counts; a later one is text.
        {line("!4903.50N/07201.75W#a PHG5132 b PHG2360 c"), {phg, pos("a b PHG2360 c")}},
        // Objects take the group out of their comment the same way.
        {line(";LEADER   *092345z4903.50N/07201.75W#Net PHG5132 tonight"),
         {"ReportTime(LEADER,APRS," + at + ",-1,9,23,45,-1,Zulu,Positions)",
          "ReportDataExt(LEADER,APRS," + at + ",25,20,3,East)",
          "ReportPos(LEADER,APRS,," + at + ",Digi,Net tonight)",
          "ReportObjectItem(LEADER,APRS," + at + ",N0CALL,1)"}},
    });
}

TEST(ParsePacketDispatch, PositionAfterFreeText) {
    const std::string at = "49.05833,-72.02916";
    const std::string pos = "4903.50N/07201.75W-";
    auto line = [](const std::string& p) { return "N0CALL>APRS:" + p; };
    const std::string text12 = "Some text 12";
    const std::string text40(40, 'x');
    const std::string text41(41, 'x');
    // The sender's text before '!' may run to 40 characters: text40 puts '!' at payload index 40
    // and decodes, text41 at 41 and falls back to ReportInfo of the whole payload. An '!' not
    // followed by a position makes the packet unrecognised; text without '!' is ReportInfo.
    RunTable({
        {line(text12 + "!" + pos), {"ReportPos(N0CALL,APRS,," + at + ",House,)"}},
        {line(text40 + "!" + pos), {"ReportPos(N0CALL,APRS,," + at + ",House,)"}},
        {line(text41 + "!" + pos), {"ReportInfo(N0CALL,APRS,," + text41 + "!" + pos + ")"}},
        {line("#12!" + pos + "abc"), {"ReportPos(N0CALL,APRS,," + at + ",House,abc)"}},
        {line("#12!/5L!!<*e7>7P["), {"ReportPos(N0CALL,APRS,,49.5,-72.75,Car,)"}},
        {line("Hello! world"), {Packet(line("Hello! world"))}},
        {line("Hello!"), {Packet(line("Hello!"))}},
        {line("Hello world"), {"ReportInfo(N0CALL,APRS,,Hello world)"}},
        {line("zulu"), {"ReportInfo(N0CALL,APRS,,zulu)"}},
    });
}

TEST(ParsePacketDispatch, RowsReachTheirDecoders) {
    // One row per decoder, some reached through a port prefix, a '*' or a '}' wrapper. The Mic-E
    // literal is split after \x1c because a hex escape would otherwise swallow the following hex
    // digit d. The 0x1c marker then decodes like the backquote. A two-character Mic-E comment
    // gives way to the En Route message text.
    RunTable({
        {"1:N0CALL>APRS:>hello", {"ReportStatus(N0CALL,APRS,,-1000,-1000,hello)"}},
        {"*N0CALL>APRS:>hello", {"ReportStatus(N0CALL,APRS,,-1000,-1000,hello)"}},
        {"N0CALL>APRS,WIDE2-2:}N1CALL>APRS,TCPIP:>hi",
         {"ReportStatus(N1CALL,APRS,TCPIP,WIDE2-2,-1000,-1000,hi)"}},
        {"N0CALL>APRS::N1CALL   :Hello{12", {"ReportAprsMsg(N0CALL,APRS,,N1CALL,Hello,12)"}},
        {"N0CALL>APRS:<IGATE,MSG_CNT=12", {"ReportCapabilities(N0CALL,APRS,,Igate, Msgs sent: 12)"}},
        // An object's or item's own '!' does not make it a position of the sender.
        {"N0CALL>APRS:;LEADER   *092345x4903.50N/07201.75W>Hi!",
         {"ReportPos(LEADER,APRS,,49.05833,-72.02916,Car,Hi!)",
          "ReportObjectItem(LEADER,APRS,49.05833,-72.02916,N0CALL,1)"}},
        {"N0CALL>APRS:)AID#2!4903.50N/07201.75WA",
         {"ReportPos(AID#2,APRS,,49.05833,-72.02916,Default,)",
          "ReportObjectItem(AID#2,APRS,49.05833,-72.02916,N0CALL,1)"}},
        {"N0CALL>TY0S5P:`dYgoXt>/ab",
         {"ReportPos(N0CALL,,,49.05833,-72.02916,Car,En Route)",
          "ReportPosExt(N0CALL,TY0S5P,49.05833,-72.02916,-1000,36,88)"}},
        {"N0CALL>TY0S5P:\x1c" "dYgoXt>/ab",
         {"ReportPos(N0CALL,,,49.05833,-72.02916,Car,En Route)",
          "ReportPosExt(N0CALL,TY0S5P,49.05833,-72.02916,-1000,36,88)"}},
        {"N0CALL-9>APRS:$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A",
         {"ReportPos(N0CALL-9,APRS,,48.1173,11.51666,Car,)",
          "ReportTime(N0CALL-9,APRS,48.1173,11.51666,-1,-1,12,35,19,Zulu,Positions)",
          "ReportPosExt(N0CALL-9,APRS,48.1173,11.51666,-1000,22.4,84.4)"}},
        {"N0CALL>APRS:_10090556c220s004g005t077r000p000P000h50b09900",
         {"ReportTime(N0CALL,APRS,-1000,-1000,10,9,5,56,-1,Zulu,Weather)",
          "ReportWeather(N0CALL,APRS,,-1000,-1000,220,5,77,0,50,990)"}},
        {"N0CALL>APRS:!4903.50N/07201.75W_220/004g005t077h50xRSW",
         {"ReportWeather(N0CALL,APRS,,49.05833,-72.02916,220,5,77,-1000,50,-1000)",
          "ReportPos(N0CALL,APRS,,49.05833,-72.02916,Weather,RadioShack weather station)"}},
    });
}

// Ultimeter records are recognised only where the record begins the payload:
// "!!" or "ULTW" inside other text keeps that text's own kind.
TEST(ParsePacketDispatch, UltimeterMarkersInsideOtherPayloads) {
    // A full Ultimeter record: appended after "Weather $ULTW" it must still come back inside
    // ReportInfo, unchanged.
    const std::string record = "0031003702CE0069271000008" "6A0000103E8011901CC00640005";
    RunTable({
        {"N0CALL>APRS::N1CALL   :Help!!{3", {"ReportAprsMsg(N0CALL,APRS,,N1CALL,Help!!,3)"}},
        {"N0CALL>APRS::N1CALL   :ULTW test", {"ReportAprsMsg(N0CALL,APRS,,N1CALL,ULTW test,)"}},
        {"N0CALL>APRS:>Wow!! 73", {"ReportStatus(N0CALL,APRS,,-1000,-1000,Wow!! 73)"}},
        {"N0CALL>APRS:Weather $ULTW" + record,
         {"ReportInfo(N0CALL,APRS,,Weather $ULTW" + record + ")"}},
        {"N0CALL>APRS:=/5L!!<*e7>7P[", {"ReportPos(N0CALL,APRS,,49.5,-72.75,Car,)"}},
        {"N0CALL>APRS:!!0031003702CE000027100000038403E8001C01D500640005",
         {"ReportWeather(N0CALL,APRS,,-1000,-1000,77,3,71.8,1,90,1000)"}},
    });
}

TEST(ParsePacketDispatch, Unrecognised) {
    // payload is a std::string by value, so the + below joins strings rather than pointers. A lone
    // '}' is an empty third-party payload, and non-ASCII bytes have no decoder either.
    for (const std::string payload : {"#hello", "1234567", "~", "{abc", "}", "\xe9t\xe9", "*"}) {
        const std::string line = "N0CALL>APRS:" + payload;
        RunTable({{line, {Packet(line)}}});
    }
}

TEST(ParsePacketDispatch, MicEWithShortDestinationIsSilent) {
    // A Mic-E destination shorter than six characters, or an information field of the marker
    // alone, yields nothing after the raw event, not even an unrecognised packet; the apostrophe
    // marker is treated the same.
    RunTable({
        {"N0CALL>TY0S5:`dYgoXt>/Comment!", {}},
        {"N0CALL>T:'dYgoXt>/", {}},
        {"N0CALL>APRS:\x1c", {}},
    });
}

// Every prefix of a set of well-formed lines parses without reading outside
// the text (the sanitizer build checks) and starts with the raw line.
TEST(ParsePacketHostile, EveryPrefixOfRealLines) {
    for (const auto& full : RealLines()) {
        for (std::size_t n = 0; n <= full.size(); ++n) {
            // A heap copy of exactly n bytes, so a read past it is caught.
            const std::string prefix = full.substr(0, n);
            // For n of 0 one byte is allocated, but the view below still has length 0.
            auto* buf = new char[n ? n : 1];
            std::copy(prefix.begin(), prefix.end(), buf);
            RecordingSink sink;
            // The view spans exactly the n copied bytes with no terminator, so a read at index n
            // leaves the allocation.
            talvero::ParsePacket(std::string_view(buf, n), sink);
            // Freed before the checks, so the checks below rely only on what the sink recorded,
            // not on buf.
            delete[] buf;
            ASSERT_FALSE(sink.events.empty());
            EXPECT_EQ(sink.events.front(), "ReportRawData(" + prefix + ")");
            for (const auto& e : sink.events) {
                // A prefix may be unrecognised, but then the packet text must be the whole prefix,
                // never a part of it.
                if (e.starts_with("ReportPacket(")) {
                    EXPECT_EQ(e, Packet(prefix));
                }
            }
        }
    }
}

TEST(ParsePacketHostile, RandomLines) {
    // A fixed seed gives the same 20000 lines on every run, so a failure repeats.
    std::mt19937 rng(12345);
    const std::string alphabet =
        "N0CALL>APRS,WIDE:}!=/@$`'<;)_#*-. 0123456789zhNSEW\\^{|~\r\n\x1c\x1d\x80\xff\0";
    std::uniform_int_distribution<int> len(0, 420);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> byte(0, 255);
    // i % 3 picks the start and i % 2 the byte source, so all six pairs occur; i = 3 gives no
    // prefix with alphabet characters, i = 4 a third-party start with raw bytes.
    const std::string prefixes[] = {"", "N0CALL>APRS:", "N0CALL>APRS,WIDE2-2:}N1CALL>APRS:"};
    for (int i = 0; i < 20000; ++i) {
        std::string line = prefixes[i % 3];
        // Lengths up to 420 after the prefix, so some lines pass the 390 cut.
        const int n = len(rng);
        for (int k = 0; k < n; ++k) {
            // Even i draws any byte value, NUL and high bytes included.
            line += (i % 2) ? alphabet[pick(rng)] : static_cast<char>(byte(rng));
        }
        RecordingSink sink;
        talvero::ParsePacket(line, sink);
        ASSERT_FALSE(sink.events.empty());
        const std::string kept = line.substr(0, 390);
        EXPECT_EQ(sink.events.front(), "ReportRawData(" + Shown(kept) + ")");
        // Only the kept 390 characters matter: if they hold a NUL, the decoded events must equal
        // those of the text before it parsed alone, which ties random lines to the NUL rule
        // without knowing what they decode to.
        if (const std::size_t nul = kept.find('\0'); nul != std::string::npos) {
            RecordingSink cut;
            talvero::ParsePacket(kept.substr(0, nul), cut);
            EXPECT_EQ(sink.WithoutRaw(), cut.WithoutRaw()) << Shown(kept);
        }
    }
}

// A sink that throws on every event neither stops the parse nor keeps the
// next sink from receiving each event of the packet.
TEST(ParsePacketSinks, FailingSinkDoesNotStopThePacket) {
    // Throws on three event kinds but records the others like its base.
    struct Throwing : RecordingSink {
        void ReportRawData(Text) override { throw std::runtime_error("raw"); }
        void ReportTime(Text, Text, double, double, int, int, int, int, int, Text,
                        Text) override {
            throw std::runtime_error("time");
        }
        void ReportPosExt(Text, Text, double, double, double, double, double) override {
            throw std::runtime_error("ext");
        }
    };
    talvero::SinkList<talvero::IAprsparserEvents> sinks;
    sinks.Advise(std::make_shared<Throwing>());
    auto second = std::make_shared<RecordingSink>();
    // The recording sink is advised after Throwing; the expected list requires it to receive all
    // four events in order anyway, including the three kinds Throwing fails on.
    sinks.Advise(second);
    talvero::AprsparserEventFanout fanout(sinks);
    const std::string line = "N0CALL>APRS:@092345z4903.50N/07201.75W>088/036Hi";
    talvero::ParsePacket(line, fanout);
    const std::string at = "49.05833,-72.02916";
    EXPECT_EQ(second->events,
              (Events{"ReportRawData(" + line + ")",
                      "ReportTime(N0CALL,APRS," + at + ",-1,9,23,45,-1,Zulu,Positions)",
                      "ReportPosExt(N0CALL,APRS," + at + ",-1000,36,88)",
                      "ReportPos(N0CALL,APRS,," + at + ",Car,Hi)"}));
}

// What a failing sink throws is told on stderr, once per event and kind.
TEST(ParsePacketSinks, AFailingSinkIsToldOnce) {
    struct Throwing : RecordingSink {
        void ReportRawData(Text) override { throw std::runtime_error("raw"); }
    };
    talvero::SinkList<talvero::IAprsparserEvents> sinks;
    sinks.Advise(std::make_shared<Throwing>());
    talvero::AprsparserEventFanout fanout(sinks);
    // Called before capture, so a failure already told earlier in the process cannot hold back the
    // message this test expects.
    kcommon::ForgetCaughtFailures();
    testing::internal::CaptureStderr();
    // Three parses raise the same ReportRawData failure three times; the checks below require its
    // message once and a single line on stderr.
    for (int i = 0; i < 3; ++i) talvero::ParsePacket("N0CALL>APRS:>status", fanout);
    const std::string said = testing::internal::GetCapturedStderr();
    // The expected text stops at the header name and the colon, leaving out what follows it.
    const std::string line = "handling the event ReportRawData failed: std::runtime_error: raw [EventSinks.h:";
    ASSERT_NE(said.find(line), std::string::npos) << said;
    EXPECT_EQ(said.find(line, said.find(line) + 1), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

TEST(ParsePacketConcurrency, ThreadsDoNotDisturbEachOther) {
    const std::vector<Case> cases = {
        {"N0CALL>APRS,WIDE2-2:!4903.50N/07201.75W-Test",
         {"ReportPos(N0CALL,APRS,WIDE2-2,49.05833,-72.02916,House,Test)"}},
        {"N0CALL>APRS,WIDE2-2:}N1CALL>APRS,TCPIP:Hi there",
         {"ReportInfo(N1CALL,APRS,TCPIP,WIDE2-2,Hi there)"}},
        {"N0CALL>APRS:@092345z4903.50N/07201.75W>comment",
         {"ReportTime(N0CALL,APRS,49.05833,-72.02916,-1,9,23,45,-1,Zulu,Positions)",
          "ReportPos(N0CALL,APRS,,49.05833,-72.02916,Car,comment)"}},
    };
    std::vector<std::thread> threads;
    // One slot per thread; each thread writes only failures[t], so no counter is shared.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 3000; ++i) {
                // (i + t) % 3 staggers the threads: at i = 0 thread 0 parses case 0 and thread 1
                // case 1.
                const Case& c = cases[(i + t) % cases.size()];
                const Events got = Parse(c.line);
                // Element 0 is the raw event, which the cases do not list.
                if (Events(got.begin() + 1, got.end()) != c.expected) ++failures[t];
            }
        });
    }
    // Every thread is joined before failures is read.
    for (auto& th : threads) th.join();
    for (int f : failures) EXPECT_EQ(f, 0);
}

}  // namespace
