/*
 * Tests the AGW transport in four groups: the frames the client builds, the rebuilding of
 * monitored frames into "SRC>DST,PATH:info" lines, the stream reader that cuts bytes into frames,
 * and the client against an AgwFake peer on loopback. The frames checked here have a 36-byte
 * header: four zero bytes, the kind at byte 4, three zero bytes, two 10-byte call fields at 8 and
 * 18, a little-endian data length at 28 and four zero bytes at 32, followed by the data. Client
 * events arrive on the reader thread and are recorded by a shared TransportSink.
 */
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>

#include "../peers/agw_fake/AgwFake.h"
#include "TransportSink.h"
#include "transport/Agw.h"

namespace {

using namespace std::string_literals;
using peers::AgwFake;
using peers::AgwFrameBytes;
using peers::AgwMonitoredFrame;
using testing_support::AgwCallbacks;
using testing_support::TransportSink;

// A call field: the text, then zeros to 10 bytes.
std::string Field(const std::string& text) { return text + std::string(10 - text.size(), '\0'); }

// Little-endian, as the header's length fields are written. Example: Le32(26) gives the bytes
// 0x1A, 0, 0, 0.
std::string Le32(std::uint32_t v) {
    return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF),
            static_cast<char>(v >> 16 & 0xFF), static_cast<char>(v >> 24 & 0xFF)};
}

// ------------------------------------------------------------ frames sent

TEST(AgwFrames, MonitorRequestIsABareHeader) {
    // The monitor request is kind 'm' at byte 4, with every other header byte zero and no data.
    EXPECT_EQ(talvero::AgwMonitorRequest(), "\0\0\0\0m"s + std::string(31, '\0'));
}

// Without digipeaters the kind is 'M' and the data is the information alone. With digipeaters the
// kind is 'V', and the data starts with a count byte and one 10-byte field per digipeater.
// Example: two digipeaters and "hello" give 1 + 20 + 5 = 26.
TEST(AgwFrames, UnprotoFrameLayoutByteForByte) {
    struct Case {
        const char* name;
        std::string from, dest, via, info;
        std::string expected;
    };
    const std::string head = std::string(4, '\0');
    // Commas and blanks both separate digipeaters, and a path of separators only counts as none.
    // Calls are cut to 9 characters so each field keeps a zero byte; example: 1 count byte + 10 +
    // no information = 11. Information bytes, NUL included, pass unchanged.
    const Case cases[] = {
        {"no path: kind M", "N0CALL", "APRS", "", "hello",
         head + "M\0\0\0"s + Field("N0CALL") + Field("APRS") + Le32(5) + Le32(0) + "hello"},
        {"comma and blank between digipeaters: kind V", "N0CALL", "APRS", "WIDE1-1, WIDE2-2",
         "hello",
         head + "V\0\0\0"s + Field("N0CALL") + Field("APRS") + Le32(26) + Le32(0) + "\x02"s +
             Field("WIDE1-1") + Field("WIDE2-2") + "hello"},
        {"separators only: no digipeater", "N0CALL", "APRS", " ,, ", ">x",
         head + "M\0\0\0"s + Field("N0CALL") + Field("APRS") + Le32(2) + Le32(0) + ">x"},
        {"calls cut after 9 characters", "ABCDEFGHIJKL", "APRS123456", "WIDE1-1234567",
         "",
         head + "V\0\0\0"s + Field("ABCDEFGHI") + Field("APRS12345") + Le32(11) + Le32(0) +
             "\x01"s + Field("WIDE1-123")},
        {"binary information kept", "N0CALL", "APRS", "", "a\x1c\0b  "s,
         head + "M\0\0\0"s + Field("N0CALL") + Field("APRS") + Le32(6) + Le32(0) + "a\x1c\0b  "s},
    };
    for (const auto& c : cases) {
        const auto frame = talvero::AgwUnprotoFrame(c.from, c.dest, c.via, c.info);
        ASSERT_TRUE(frame) << c.name;
        EXPECT_EQ(*frame, c.expected) << c.name;
    }
}

TEST(AgwFrames, AtMostNineDigipeatersAreSent) {
    const auto frame = talvero::AgwUnprotoFrame("N0CALL", "APRS", "D1 D2 D3 D4 D5 D6 D7 D8 D9 D10",
                                                "x");
    ASSERT_TRUE(frame);
    // 36 header bytes, 1 count byte, 9 fields of 10 bytes and 1 information byte; the tenth
    // digipeater is dropped.
    ASSERT_EQ(frame->size(), 36u + 1 + 90 + 1);
    EXPECT_EQ((*frame)[36], 9);
    // The ninth field starts after the count byte and eight fields, at 37 + 80.
    EXPECT_EQ(frame->substr(37 + 80, 10), Field("D9"));
    EXPECT_EQ(frame->back(), 'x');
}

// The limit covers the whole data part, path included. Example: one digipeater uses a count byte
// and a 10-byte field, so kAgwMaxSendData - 11 fits and kAgwMaxSendData - 10 is one byte too many.
TEST(AgwFrames, DataLongerThanTheSendBufferIsRefused) {
    using talvero::kAgwMaxSendData;
    EXPECT_TRUE(talvero::AgwUnprotoFrame("A", "B", "", std::string(kAgwMaxSendData, 'x')));
    EXPECT_FALSE(talvero::AgwUnprotoFrame("A", "B", "", std::string(kAgwMaxSendData + 1, 'x')));
    // One digipeater takes 11 bytes of the data part.
    EXPECT_TRUE(talvero::AgwUnprotoFrame("A", "B", "W", std::string(kAgwMaxSendData - 11, 'x')));
    EXPECT_FALSE(talvero::AgwUnprotoFrame("A", "B", "W", std::string(kAgwMaxSendData - 10, 'x')));
}

// ------------------------------------------------------ monitor line rebuild

TEST(AgwMonitorLine, RebuildsSourceDestinationPathAndInformation) {
    // The text's "Fm … To … Via …" line gives only the path; the calls come from the arguments.
    // "Via" may be in either case, and anything from '<' on is left out. The next non-empty line
    // is the information; CR and LF both end a line. Control bytes and trailing blanks stay in the
    // information. Without an information line, or with no data at all, there is no line.
    struct Case {
        const char* name;
        std::string data;
        std::optional<std::string> line;
    };
    const Case cases[] = {
        {"path after Via", " 1:Fm N0CALL To APRS Via WIDE1-1,WIDE2-1 <UI pid=F0>\r!4903.50N/07201.75W-\r",
         "N0CALL>APRS,WIDE1-1,WIDE2-1:!4903.50N/07201.75W-"},
        {"path after lower-case via", "Fm N0CALL To APRS via WIDE2-2\r>status\r",
         "N0CALL>APRS,WIDE2-2:>status"},
        {"no path", " 1:Fm N0CALL To APRS <UI pid=F0 Len=3>[12:00:00]\r>hi\r",
         "N0CALL>APRS:>hi"},
        {"empty pieces skipped, control bytes and blanks kept",
         "\r\rFm N0CALL To APRS Via WIDE1-1*\r\r>a\x1c b  \r\r", "N0CALL>APRS,WIDE1-1*:>a\x1c b  "},
        {"LF ends the information line as CR does",
         " 1:Fm N0CALL To APRS <UI pid=F0 Len=11 >[12:00:00]\r>line end\n\r\r",
         "N0CALL>APRS:>line end"},
        {"CR LF after the information", "Fm N0CALL To APRS\r>crlf\r\n\r\r", "N0CALL>APRS:>crlf"},
        {"LF between the lines", "Fm N0CALL To APRS Via WIDE2-1\n>lf only\n",
         "N0CALL>APRS,WIDE2-1:>lf only"},
        {"no information line", " 1:Fm N0CALL To APRS Via WIDE1-1\r", std::nullopt},
        {"empty data", "", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(talvero::AgwMonitorToLine("N0CALL", "APRS", c.data), c.line) << c.name;
    }
}

TEST(AgwMonitorLine, LineLimitCountsCallsPathAndInformation) {
    // from (6) + to (4) + path (7) + 4 = 21, so 369 bytes of information is the most.
    const std::string header = "Fm N0CALL To APRS Via WIDE1-1\r";
    const auto kept = talvero::AgwMonitorToLine("N0CALL", "APRS", header + std::string(369, 'x'));
    ASSERT_TRUE(kept);
    // "N0CALL>APRS,WIDE1-1:" is 20 characters, so 369 bytes of information make a line of 389.
    EXPECT_EQ(kept->size(), 389u);
    EXPECT_FALSE(talvero::AgwMonitorToLine("N0CALL", "APRS", header + std::string(370, 'x')));
}

TEST(AgwMonitorLine, WhatDirewolfSendsForAMonitoredFrame) {
    // Header and data of a 'U' frame as captured from direwolf 1.6.
    const std::string frame = AgwFrameBytes(
        'U', "N0CALL", "APRS",
        " 1:Fm N0CALL To APRS Via WIDE1-1,WIDE2-1 <UI pid=F0 Len=34 PF=0 >[18:12:54]\r"
        "!4903.50N/07201.75W-Test \x1c end  \r\0"s);
    // The header is the frame's first 36 bytes and the data is the rest. The final CR and NUL are
    // not in the line, while the 0x1c byte and the trailing blanks are kept.
    const auto* header = reinterpret_cast<const unsigned char*>(frame.data());
    EXPECT_EQ(talvero::AgwFrameLine(header, std::string_view(frame).substr(36)),
              "N0CALL>APRS,WIDE1-1,WIDE2-1:!4903.50N/07201.75W-Test \x1c end  ");
}

TEST(AgwMonitorLine, OnlyMonitoredUnprotoFramesGiveLines) {
    const std::string data = "Fm N0CALL To APRS\r>hi\r";
    // Kinds 'T', 'I', 'S' and 'K' carry the same monitor text, yet only 'U' gives a line.
    for (const char kind : {'U', 'T', 'I', 'S', 'K'}) {
        const std::string frame = AgwFrameBytes(kind, "N0CALL", "APRS", data);
        const auto line = talvero::AgwFrameLine(reinterpret_cast<const unsigned char*>(frame.data()),
                                                std::string_view(frame).substr(36));
        EXPECT_EQ(line.has_value(), kind == 'U') << kind;
    }
    std::string notU = AgwFrameBytes('U', "N0CALL", "APRS", data);
    notU[5] = 1;  // bytes 4-5 must read 0x0055
    EXPECT_FALSE(talvero::AgwFrameLine(reinterpret_cast<const unsigned char*>(notU.data()),
                                       std::string_view(notU).substr(36)));
}

TEST(AgwMonitorLine, CallsEndWithinTheirFields) {
    std::string frame = AgwFrameBytes('U', "", "", "Fm X To Y\r>hi\r");
    // Both call fields are filled to all 10 bytes with no zero byte, so only their first 9
    // characters are used, and the calls in the text ("X", "Y") are ignored.
    std::memcpy(&frame[8], "ABCDEFGHIJ", 10);   // no terminator in the field
    std::memcpy(&frame[18], "KLMNOPQRST", 10);
    const auto line = talvero::AgwFrameLine(reinterpret_cast<const unsigned char*>(frame.data()),
                                            std::string_view(frame).substr(36));
    EXPECT_EQ(line, "ABCDEFGHI>KLMNOPQRS:>hi");
}

// ----------------------------------------------------------- frame reader

std::vector<std::string> FeedAll(talvero::AgwFrameReader& reader, const std::string& bytes,
                                 std::size_t step) {
    // Feeds the stream in pieces of `step` bytes and records each frame as "kind:data". Returning
    // true from the callback lets the reader go on.
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < bytes.size(); i += step) {
        reader.Feed(std::string_view(bytes).substr(i, step),
                    [&](const unsigned char* header, std::string_view data) {
                        lines.push_back(std::string(1, static_cast<char>(header[4])) + ":" +
                                        std::string(data));
                        return true;
                    });
    }
    return lines;
}

// A step of 36 cuts exactly at header boundaries, 1 and 7 cut everywhere else. The empty 'R' frame
// still comes out, and no partial frame is left once all bytes are fed.
TEST(AgwFrameReader, FramesComeOutWholeHoweverTheBytesAreCut) {
    const std::string stream = AgwFrameBytes('U', "A", "B", "one") + AgwFrameBytes('R', "", "", "") +
                               AgwFrameBytes('U', "C", "D", "three");
    for (const std::size_t step : {stream.size(), std::size_t{1}, std::size_t{7}, std::size_t{36}}) {
        talvero::AgwFrameReader reader;
        EXPECT_EQ(FeedAll(reader, stream, step),
                  (std::vector<std::string>{"U:one", "R:", "U:three"}))
            << "step " << step;
        EXPECT_FALSE(reader.Partial());
    }
}

TEST(AgwFrameReader, OversizedFrameIsDroppedAndTheNextStillArrives) {
    // Data one byte over the receive limit is read past and not delivered, and the next header is
    // still found. Exactly the limit is delivered.
    const std::size_t big = talvero::kAgwMaxReceiveData + 1;
    const std::string stream = AgwFrameBytes('U', "A", "B", std::string(big, 'z')) +
                               AgwFrameBytes('U', "C", "D", "after");
    for (const std::size_t step : {stream.size(), std::size_t{100}, std::size_t{4096}}) {
        talvero::AgwFrameReader reader;
        EXPECT_EQ(FeedAll(reader, stream, step), (std::vector<std::string>{"U:after"}));
    }
    talvero::AgwFrameReader reader;
    const std::string largest = AgwFrameBytes('U', "A", "B", std::string(big - 1, 'y'));
    EXPECT_EQ(FeedAll(reader, largest, 1000).size(), 1u);
}

TEST(AgwFrameReader, DataFillingTheWholeReceiveWindowIsRead) {
    // The header is taken first, so a body of the full 3000-byte window still fits.
    const std::string info = "Fm N0CALL To APRS\r>full\r";
    // The information is padded with CR bytes to the given data length, which the line rebuild
    // ignores, so 3000 gives the same line as no padding and 3001 gives none.
    auto frameOf = [&](std::size_t length) {
        return AgwFrameBytes('U', "N0CALL", "APRS", info + std::string(length - info.size(), '\r'));
    };
    auto linesOf = [](const std::string& bytes, std::size_t step) {
        talvero::AgwFrameReader reader;
        std::vector<std::string> lines;
        for (std::size_t i = 0; i < bytes.size(); i += step) {
            reader.Feed(std::string_view(bytes).substr(i, step),
                        [&](const unsigned char* header, std::string_view data) {
                            if (auto line = talvero::AgwFrameLine(header, data)) lines.push_back(*line);
                            return true;
                        });
        }
        return lines;
    };
    for (const std::size_t step : {std::size_t{36 + 3000}, std::size_t{1000}}) {
        EXPECT_EQ(linesOf(frameOf(3000), step), std::vector<std::string>{"N0CALL>APRS:>full"})
            << "step " << step;
        EXPECT_TRUE(linesOf(frameOf(3001), step).empty()) << "step " << step;
    }
}

TEST(AgwFrameReader, LengthNoFrameCanHaveBreaksTheStream) {
    const std::string after = AgwFrameBytes('U', "C", "D", "after");
    // These lengths, including those with the top bit set, are more than any frame may announce.
    // The reader cannot find the next header after them, so it refuses the rest of the stream.
    for (const std::uint32_t length : {talvero::kAgwMaxFrameData + 1, 0x7FFFFFFFu, 0x80000000u,
                                       0xFFFFFFFFu}) {
        for (const std::size_t step : {std::size_t{1}, std::size_t{36}, std::size_t{4096}}) {
            SCOPED_TRACE(testing::Message() << "length " << length << ", step " << step);
            const std::string stream =
                AgwFrameBytes('U', "A", "B", "", length) + std::string(100, 'z') + after;
            talvero::AgwFrameReader reader;
            std::vector<bool> results;
            std::vector<std::string> frames;
            for (std::size_t i = 0; i < stream.size(); i += step) {
                results.push_back(reader.Feed(std::string_view(stream).substr(i, step),
                                              [&](const unsigned char*, std::string_view data) {
                                                  frames.emplace_back(data);
                                                  return true;
                                              }));
            }
            EXPECT_TRUE(frames.empty());
            // False from the piece that completes the header on.
            const std::size_t firstFalse = 35 / step;
            for (std::size_t i = 0; i < results.size(); ++i) EXPECT_EQ(results[i], i < firstFalse) << i;
            // Once refused, the reader stays refused, even for a well-formed frame.
            EXPECT_FALSE(reader.Feed(after, [](const unsigned char*, std::string_view) { return true; }));
        }
    }
}

// The largest announced length is still read past in full, and Feed keeps returning true.
TEST(AgwFrameReader, LargestLengthIsSkippedAndTheStreamGoesOn) {
    const std::string stream = AgwFrameBytes('U', "A", "B", std::string(talvero::kAgwMaxFrameData, 'z')) +
                               AgwFrameBytes('U', "C", "D", "after");
    for (const std::size_t step : {stream.size(), std::size_t{4096}}) {
        talvero::AgwFrameReader reader;
        EXPECT_EQ(FeedAll(reader, stream, step), (std::vector<std::string>{"U:after"}));
        EXPECT_TRUE(reader.Feed({}, [](const unsigned char*, std::string_view) { return true; }));
    }
}

TEST(AgwFrameReader, HeaderCutShortStaysPending) {
    talvero::AgwFrameReader reader;
    // 20 of the 36 header bytes: nothing is delivered and the reader keeps waiting for the rest.
    EXPECT_TRUE(FeedAll(reader, AgwFrameBytes('U', "A", "B", "x").substr(0, 20), 20).empty());
    EXPECT_TRUE(reader.Partial());
}

// ------------------------------------------------------------ the client

class AgwClientTest : public ::testing::Test {
protected:
    // Shared because the callbacks hold copies and run on the client's reader thread.
    std::shared_ptr<TransportSink> sink = std::make_shared<TransportSink>();
    AgwFake fake;
    talvero::AgwClient client{AgwCallbacks(sink)};

    // Opens, accepts and checks the monitor request and SocketConnected.
    void Connect() {
        // Open returns before the connection is made; the result comes as an event.
        ASSERT_TRUE(client.Open("127.0.0.1", fake.Port()));
        ASSERT_TRUE(fake.Accept());
        const auto request = fake.ReadFrame();
        ASSERT_TRUE(request);
        // The monitor request is the first thing the client sends on a new connection.
        EXPECT_EQ(request->header + request->data, talvero::AgwMonitorRequest());
        ASSERT_TRUE(sink->WaitFor("SocketConnected"));
    }
};

TEST_F(AgwClientTest, MonitoredFramesInOneSegmentGiveLinesInOrder) {
    Connect();
    // The 'R' frame between the two monitored frames gives no line, so three events mean both
    // lines arrived.
    ASSERT_TRUE(fake.Send(AgwMonitoredFrame("N0CALL", "APRS", "WIDE1-1,WIDE2-1", "!4903.50N/07201.75W-") +
                          AgwFrameBytes('R', "", "", std::string(8, '\0')) +
                          AgwMonitoredFrame("N1CALL-9", "APZ001", "", ">status \x1c  ")));
    ASSERT_TRUE(sink->WaitForCount(3));
    EXPECT_EQ(sink->Events(),
              (std::vector<std::string>{"SocketConnected",
                                        "raw:N0CALL>APRS,WIDE1-1,WIDE2-1:!4903.50N/07201.75W-",
                                        "raw:N1CALL-9>APZ001:>status \x1c  "}));
}

TEST_F(AgwClientTest, FrameSplitAcrossSegmentsIsCompleted) {
    Connect();
    const std::string frame = AgwMonitoredFrame("N0CALL", "APRS", "", ">split");
    // Each piece comes to its own read: the next goes once the client has
    // read the one before.
    ASSERT_TRUE(fake.Send(frame.substr(0, 20)));
    ASSERT_TRUE(fake.WaitClientReadAll());
    ASSERT_TRUE(fake.Send(frame.substr(20, 30)));
    ASSERT_TRUE(fake.WaitClientReadAll());
    ASSERT_TRUE(fake.Send(frame.substr(50)));
    // The line appears only once the last piece completes the frame.
    EXPECT_TRUE(sink->WaitFor("raw:N0CALL>APRS:>split"));
}

TEST_F(AgwClientTest, OversizedFrameDoesNotStallTheReader) {
    Connect();
    // A 5000-byte monitored frame and a 0xFFFF-byte frame of CRs are both read past. Only ">after"
    // arrives, so the events are SocketConnected and one line.
    ASSERT_TRUE(fake.Send(AgwMonitoredFrame("N0CALL", "APRS", "", std::string(5000, 'x')) +
                          AgwFrameBytes('U', "N0CALL", "APRS", "", 0xFFFFu) +
                          std::string(0xFFFF, '\r') +
                          AgwMonitoredFrame("N0CALL", "APRS", "", ">after")));
    ASSERT_TRUE(sink->WaitFor("raw:N0CALL>APRS:>after"));
    EXPECT_EQ(sink->Events().size(), 2u);
}

TEST_F(AgwClientTest, HeaderAnnouncingTooMuchDataIsAConnectionError) {
    Connect();
    // The 0xFFFFFFFF length stops the reader: ">after" in the same send and ">later" afterwards
    // are never delivered.
    ASSERT_TRUE(fake.Send(AgwMonitoredFrame("N0CALL", "APRS", "", ">before") +
                          AgwFrameBytes('U', "N0CALL", "APRS", "", 0xFFFFFFFFu) +
                          AgwMonitoredFrame("N0CALL", "APRS", "", ">after")));
    ASSERT_TRUE(sink->WaitFor("SocketConnectionError"));
    ASSERT_TRUE(fake.Send(AgwMonitoredFrame("N0CALL", "APRS", "", ">later")));
    // The reader has stopped, though the connection stays until Close: the
    // thread that told the error has ended, so nothing more comes from it.
    ASSERT_TRUE(testing_support::WaitThreadEnded(sink->LastThread()));
    EXPECT_EQ(sink->Events(), (std::vector<std::string>{"SocketConnected", "raw:N0CALL>APRS:>before",
                                                        "SocketConnectionError"}));
    // Close still succeeds after the reader has stopped on its own.
    EXPECT_TRUE(client.Close());
}

TEST_F(AgwClientTest, PeerClosingAfterDataReportsClosedAfterTheData) {
    Connect();
    ASSERT_TRUE(fake.Send(AgwMonitoredFrame("N0CALL", "APRS", "", ">one") +
                          AgwMonitoredFrame("N0CALL", "APRS", "", ">two")));
    // Lines already received are delivered before the close is reported.
    fake.Close();
    ASSERT_TRUE(sink->WaitFor("SocketConnectionClosed"));
    EXPECT_EQ(sink->Events(), (std::vector<std::string>{"SocketConnected", "raw:N0CALL>APRS:>one",
                                                        "raw:N0CALL>APRS:>two",
                                                        "SocketConnectionClosed"}));
    EXPECT_TRUE(client.IsOpen());  // open in name until closed
    EXPECT_TRUE(client.Close());
    EXPECT_FALSE(client.IsOpen());
}

TEST_F(AgwClientTest, FrameCutMidHeaderThenCloseGivesNoLine) {
    Connect();
    // 30 bytes do not complete the 36-byte header, so the close leaves nothing to deliver.
    ASSERT_TRUE(fake.Send(AgwMonitoredFrame("N0CALL", "APRS", "", ">x").substr(0, 30)));
    fake.Close();
    ASSERT_TRUE(sink->WaitFor("SocketConnectionClosed"));
    EXPECT_EQ(sink->Events(), (std::vector<std::string>{"SocketConnected", "SocketConnectionClosed"}));
}

TEST_F(AgwClientTest, PeerResetIsAClose) {
    Connect();
    // A reset peer gives the same single SocketConnectionClosed event as an orderly close.
    fake.Reset();
    ASSERT_TRUE(sink->WaitFor("SocketConnectionClosed"));
    EXPECT_EQ(sink->Events().size(), 2u);
}

TEST_F(AgwClientTest, WriteSendsOneUnprotoFrame) {
    Connect();
    ASSERT_TRUE(client.Write("N0CALL", "APRS", "WIDE1-1 WIDE2-2", "hello"));
    const auto frame = fake.ReadFrame();
    ASSERT_TRUE(frame);
    // Write puts exactly the bytes of AgwUnprotoFrame on the wire.
    EXPECT_EQ(frame->header + frame->data,
              *talvero::AgwUnprotoFrame("N0CALL", "APRS", "WIDE1-1 WIDE2-2", "hello"));
    // Too long for the frame buffer: refused, nothing sent.
    EXPECT_FALSE(client.Write("N0CALL", "APRS", "", std::string(3000, 'x')));
    ASSERT_TRUE(client.Write("N0CALL", "APRS", "", "next"));
    const auto next = fake.ReadFrame();
    ASSERT_TRUE(next);
    // The frame read after the refused write is "next", which shows that nothing was sent for the
    // refused one.
    EXPECT_EQ(next->data, "next");
}

TEST_F(AgwClientTest, WritesFromManyThreadsNeverInterleave) {
    Connect();
    // 2000 bytes each, so each frame is much larger than the header. Interleaved writes would
    // break the frames read back.
    const std::string info(2000, 'w');
    std::vector<std::future<bool>> writers;
    for (int i = 0; i < 4; ++i) {
        writers.push_back(std::async(std::launch::async, [&] {
            return client.Write("N0CALL", "APRS", "WIDE2-2", info);
        }));
    }
    for (auto& w : writers) EXPECT_TRUE(w.get());
    for (int i = 0; i < 4; ++i) {
        const auto frame = fake.ReadFrame();
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->Kind(), 'V');
        // The first 11 data bytes are the count byte and the WIDE2-2 field; the rest must be one
        // writer's information, whole.
        EXPECT_EQ(frame->data.substr(11), info);
    }
}

TEST_F(AgwClientTest, ClosedPortGivesConnectionErrorOnly) {
    peers::ClosedPort closed;
    // Open succeeds even though the port is closed; the failure comes only as
    // SocketConnectionError, with no SocketConnected before it.
    ASSERT_TRUE(client.Open("127.0.0.1", closed.Port()));  // the outcome comes as an event
    ASSERT_TRUE(sink->WaitFor("SocketConnectionError"));
    EXPECT_EQ(sink->Events(), std::vector<std::string>{"SocketConnectionError"});
    EXPECT_TRUE(client.Close());
}

TEST_F(AgwClientTest, OpenFailsWithoutAnAddress) {
    // An empty host is refused at once, and the client stays closed.
    EXPECT_FALSE(client.Open("", fake.Port()));
    EXPECT_FALSE(client.IsOpen());
}

TEST_F(AgwClientTest, HostNameIsResolved) {
    ASSERT_TRUE(client.Open("localhost", fake.Port()));
    EXPECT_TRUE(fake.Accept());
    EXPECT_TRUE(sink->WaitFor("SocketConnected"));
}

TEST_F(AgwClientTest, CloseIsQuietAndRepeatable) {
    // Close on a client that was never opened succeeds, and Write on it fails.
    EXPECT_TRUE(client.Close());
    EXPECT_FALSE(client.Write("N0CALL", "APRS", "", "x"));  // closed
    Connect();
    EXPECT_TRUE(client.Close());
    EXPECT_TRUE(client.Close());
    // Close stops the reader before it ends the connection: no reader is left
    EXPECT_TRUE(fake.WaitForEnd());
    // The monitor request was already read in Connect; nothing follows it.
    EXPECT_TRUE(fake.ReadFrame(0) == std::nullopt);  // and nothing was sent
    EXPECT_FALSE(client.Write("N0CALL", "APRS", "", "x"));
    fake.Close();
    // No SocketConnectionClosed is reported for a Close the program asked for itself.
    EXPECT_EQ(sink->Events(), std::vector<std::string>{"SocketConnected"});  // no event after Close
}

TEST_F(AgwClientTest, ReopenLeavesOneReaderOnTheNewConnection) {
    Connect();
    AgwFake second;
    // Opening again while connected moves the client to the new peer.
    ASSERT_TRUE(client.Open("127.0.0.1", second.Port()));
    ASSERT_TRUE(second.Accept());
    // Two SocketConnected events, one for each connection.
    ASSERT_TRUE(sink->WaitForCount(2));
    fake.Send(AgwMonitoredFrame("OLD", "APRS", "", ">old"));
    second.Send(AgwMonitoredFrame("NEW", "APRS", "", ">new"));
    ASSERT_TRUE(sink->WaitFor("raw:NEW>APRS:>new"));
    // A frame sent on the old connection is never delivered.
    for (const auto& e : sink->Events()) EXPECT_NE(e, "raw:OLD>APRS:>old");
}

TEST(AgwClientLifetime, CloseFromInsideAnEventDoesNotDeadlock) {
    AgwFake fake;
    // Shared so that the callback's copy can fulfil the promise after the test body has moved on.
    auto closed = std::make_shared<std::promise<bool>>();
    std::shared_ptr<talvero::AgwClient> client;
    talvero::AgwClient::Callbacks callbacks;
    std::weak_ptr<talvero::AgwClient> weak;
    // The callback holds only a weak pointer, so it does not keep the client alive. Close runs on
    // the reader thread and must return without waiting for that same thread.
    callbacks.onConnected = [&weak, closed] {
        if (auto c = weak.lock()) closed->set_value(c->Close());
    };
    client = std::make_shared<talvero::AgwClient>(callbacks);
    weak = client;
    ASSERT_TRUE(client->Open("127.0.0.1", fake.Port()));
    ASSERT_TRUE(fake.Accept());
    auto result = closed->get_future();
    ASSERT_EQ(result.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_TRUE(result.get());
    EXPECT_FALSE(client->IsOpen());
    // The monitor request arrives, and then the peer sees the connection end.
    EXPECT_TRUE(fake.ReadFrame());  // the monitor request, then the end
    EXPECT_TRUE(fake.WaitForEnd());
}

TEST(AgwClientLifetime, DestroyedWhileItsReaderDeliversAnEvent) {
    AgwFake fake;
    std::promise<void> entered, release;
    auto gate = release.get_future().share();
    auto done = std::make_shared<std::promise<void>>();
    talvero::AgwClient::Callbacks callbacks;
    // Both promises may be set only once, and setting one again throws. A second delivered line
    // would therefore fail the test.
    callbacks.onLine = [&entered, gate, done](std::string_view) {
        entered.set_value();
        gate.wait();  // the handler releases the object meanwhile
        done->set_value();
    };
    auto client = std::make_unique<talvero::AgwClient>(callbacks);
    ASSERT_TRUE(client->Open("127.0.0.1", fake.Port()));
    ASSERT_TRUE(fake.Accept());
    ASSERT_TRUE(fake.Send(AgwMonitoredFrame("N0CALL", "APRS", "", ">one") +
                          AgwMonitoredFrame("N0CALL", "APRS", "", ">two")));
    entered.get_future().wait();
    // The client is destroyed while its reader is blocked inside onLine; the reset must return
    // without joining that thread.
    client.reset();  // must not wait for the reader
    release.set_value();
    // done is set only after the gate opens, so this shows that the handler finished after the
    // client was gone.
    EXPECT_EQ(done->get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
    // The reader stops and closes the socket without delivering the second line.
    EXPECT_TRUE(fake.ReadFrame());
    EXPECT_TRUE(fake.WaitForEnd());
}

}  // namespace
