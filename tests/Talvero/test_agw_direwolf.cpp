// The AGW client against a real AGW Packet Engine: direwolf, fed with audio
// made from packet lines, with no sound card.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../peers/direwolf/Direwolf.h"
#include "TransportSink.h"
#include "transport/Agw.h"

namespace {

using testing_support::AgwCallbacks;
using testing_support::TransportSink;

// Fixture for tests that each get their own direwolf peer, a TransportSink that records events as
// strings, and an AGW client whose callbacks feed that sink. Members are built in declaration
// order, so direwolf exists before SetUp asks it for its AGW port.
class DirewolfTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A non-empty Error() means the peer did not come up, so the test stops here and prints
        // that text.
        ASSERT_TRUE(direwolf.Error().empty()) << direwolf.Error();
        ASSERT_TRUE(client.Open("127.0.0.1", direwolf.AgwPort()));
        // A true Open is not enough: the test also waits up to 10000 ms for the SocketConnected
        // event and prints direwolf's log on timeout.
        ASSERT_TRUE(sink->WaitFor("SocketConnected", 10000)) << direwolf.Log();
    }

    // Plays a marker packet until it comes back, so that direwolf has taken
    // the monitor request before the packets under test are played.
    void WaitUntilMonitoring() {
        const std::string marker = "N0CALL>APRS:>monitoring";
        // At most 10 tries of 3000 ms each, about 30 seconds, before the test fails.
        for (int attempt = 0; attempt < 10; ++attempt) {
            ASSERT_TRUE(direwolf.Play({marker}));
            if (sink->WaitFor("raw:" + marker, 3000)) {
                // Clear drops the marker events so the tests compare only what is played
                // afterwards. A late copy of a marker played twice can still arrive, which is why
                // the tests filter out "monitoring".
                sink->Clear();
                return;
            }
        }
        FAIL() << "no monitored frame came back:\n" << direwolf.Log();
    }

    peers::Direwolf direwolf{KESTROVA_LOOPBACK_BIND};
    std::shared_ptr<TransportSink> sink = std::make_shared<TransportSink>();
    talvero::AgwClient client{AgwCallbacks(sink)};
};

TEST_F(DirewolfTest, EveryPacketHeardReachesTheParserAsTheSameLine) {
    WaitUntilMonitoring();
    // Each line must come back byte for byte with "raw:" in front, including the quote and
    // backquote characters and the trailing control byte and spaces of the first line.
    const std::vector<std::string> packets = {
        "N0CALL>APRS,WIDE1-1,WIDE2-1:!4903.50N/07201.75W-Test \x1c end  ",
        "N0CALL-9>T2SP0W,WIDE2-2:`c51!f?>/]\"3x}=",
        "N1CALL>APZ001::N0CALL   :hello{42",
        "N2CALL>APRS:_10090556c220s004g005t077r000p000P000h50b09900",
        "N3CALL>APRS:;OBJECT   *111111z4903.50N/07201.75W>",
    };
    ASSERT_TRUE(direwolf.Play(packets));
    std::vector<std::string> expected;
    for (const auto& p : packets) expected.push_back("raw:" + p);
    // Only the last expected event is awaited. Comparing the whole list afterwards also checks the
    // order and that nothing else arrived.
    ASSERT_TRUE(sink->WaitFor(expected.back(), 20000)) << direwolf.Log();
    // A marker played twice may come back late; only the packets count here.
    auto events = sink->Events();
    std::erase_if(events, [](const std::string& e) { return e.find("monitoring") != e.npos; });
    EXPECT_EQ(events, expected);
}

TEST_F(DirewolfTest, LineEndInTheInformationFieldIsNotPartOfTheLine) {
    WaitUntilMonitoring();
    // The first line ends in LF and the second in CR LF, and the expected lines lack both.
    ASSERT_TRUE(direwolf.Play({"N0CALL>APRS:>line end\n", "N1CALL>APRS:>crlf\r\n"}));
    ASSERT_TRUE(sink->WaitFor("raw:N1CALL>APRS:>crlf", 20000)) << direwolf.Log();
    auto events = sink->Events();
    std::erase_if(events, [](const std::string& e) { return e.find("monitoring") != e.npos; });
    EXPECT_EQ(events, (std::vector<std::string>{"raw:N0CALL>APRS:>line end", "raw:N1CALL>APRS:>crlf"}));
}

TEST_F(DirewolfTest, UnprotoFramesAreTransmittedAsSent) {
    // The path is given with a space after the comma, but the expected log line has none. The
    // second write has an empty path and expects no via field at all.
    ASSERT_TRUE(client.Write("N0CALL", "APRS", "WIDE1-1, WIDE2-2", ">via two"));
    ASSERT_TRUE(client.Write("N0CALL-12", "APZ001", "", "!4903.50N/07201.75W-plain"));
    EXPECT_TRUE(direwolf.WaitForLog("N0CALL>APRS,WIDE1-1,WIDE2-2:>via two", 10000))
        << direwolf.Log();
    EXPECT_TRUE(direwolf.WaitForLog("N0CALL-12>APZ001:!4903.50N/07201.75W-plain", 10000))
        << direwolf.Log();
}

TEST_F(DirewolfTest, DirewolfEndingIsReportedAsClosed) {
    // Stopping the peer must make the client report SocketConnectionClosed within 10000 ms.
    direwolf.Stop();
    EXPECT_TRUE(sink->WaitFor("SocketConnectionClosed", 10000));
}

}  // namespace
