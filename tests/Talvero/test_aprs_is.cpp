/*
 * Tests the APRS-IS client's line framing, writing, error reporting and closing. AprsIsRawTest
 * puts a test-owned Listener and Connection on the server end so that exact bytes can be sent and
 * read back. AprsIsServerTest runs a loopback AprsIsServer that logs clients in, relays their
 * packets and sends keepalive comments. Client events reach a TransportSink through
 * AprsIsCallbacks, recorded as strings such as "raw:<line>" or "ServerConnectionError", and the
 * tests wait on those strings. Failed opens are checked through the cause returned by
 * kcommon::TakeCause, and one test repeats 100 rounds so that a handler writes and closes while
 * Open is still returning.
 */
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>

#include "../common/OneCpu.h"
#include "../peers/aprsis_server/AprsIsServer.h"
#include "TransportSink.h"
#include "transport/AprsIs.h"
#include "FailureCause.h"

#include <netdb.h>

#include <cerrno>
#include <cstring>

namespace {

using namespace std::string_literals;
using peers::AprsIsServer;
using testing_support::AprsIsCallbacks;
using testing_support::TransportSink;

// A raw server end for byte-exact checks: the test accepts the client and
// writes or reads bytes itself.
class AprsIsRawTest : public ::testing::Test {
protected:
    std::shared_ptr<TransportSink> sink = std::make_shared<TransportSink>();
    peers::Listener listener;
    peers::Connection server;
    // Declared last, so it is destroyed first, while the sink and the server end it may still
    // report to are alive.
    talvero::AprsIsClient client{AprsIsCallbacks(sink)};

    void Connect() {
        ASSERT_TRUE(client.Open("127.0.0.1", listener.Port()));
        // Accept waits up to 5000 ms, and an invalid connection means the client never reached the
        // listener.
        server = listener.Accept(5000);
        ASSERT_TRUE(server.Valid());
    }

    // Sends the pieces one at a time, each as its own write.
    void SendPieces(const std::vector<std::string>& pieces) {
        for (const auto& piece : pieces) {
            ASSERT_TRUE(server.Send(piece));
            // the next piece goes once the client has read this one
            ASSERT_TRUE(server.WaitPeerReadAll());
        }
    }
};

TEST_F(AprsIsRawTest, LinesSplitAcrossReadsAndSeveralInOneRead) {
    Connect();
    // The first line is split inside its text and again between CR and LF. The second line and the
    // start of the third share one piece. Three lines are expected, with CR LF removed and the
    // third line's 0x1c byte and trailing spaces kept.
    SendPieces({"N0CALL>APRS:>fir", "st\r", "\nN1CALL>APRS,TCPIP*,qAC,T2:>second\r\nN2CALL>APRS:>th",
                "ird \x1c  \r\n"});
    ASSERT_TRUE(sink->WaitForCount(3));
    EXPECT_EQ(sink->Events(),
              (std::vector<std::string>{"raw:N0CALL>APRS:>first",
                                        "raw:N1CALL>APRS,TCPIP*,qAC,T2:>second",
                                        "raw:N2CALL>APRS:>third \x1c  "}));
}

TEST_F(AprsIsRawTest, FramingTable) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> lines;
    };
    const std::string l390(390, 'a');
    // The cases show the rules. A line ends at CR or LF, and the LF right after a CR yields
    // nothing. Lines under 6 characters are dropped, so "12345" is dropped and "123456" is kept. A
    // line is cut to 390 characters. For a line with a NUL, only the text before the NUL counts
    // for length: "abc" is too short, while "abcdef" passes and the raw line shows the NUL as
    // "\0".
    const Case cases[] = {
        {"comment line of 7 characters; the LF alone gives nothing", "# hello\r\n", {"# hello"}},
        {"5 characters dropped, 6 kept", "12345\r123456\n", {"123456"}},
        {"LF or CR alone ends a line", "abcdef\nghijkl\r", {"abcdef", "ghijkl"}},
        {"395 characters: 390 as one line, the remainder dropped at its end",
         l390 + "bbbbb\r\n", {l390}},
        {"NUL ends the text handed on", "abc\0defghij\r\n"s, {}},
        // The raw line shows all of it; the parser reads "abcdef".
        {"text before NUL long enough", "abcdef\0ghi\r\n"s, {"abcdef\\0ghi"}},
    };
    Connect();
    for (const auto& c : cases) {
        sink->Clear();
        // The marker is 6 characters, so it is long enough to be kept, and its arrival shows that
        // the case's bytes were all handled.
        ASSERT_TRUE(server.Send(c.bytes + "zzzzzz\r\n"));  // a marker after each case
        ASSERT_TRUE(sink->WaitFor("raw:zzzzzz")) << c.name;
        auto events = sink->Events();
        // Drops the trailing marker event, so only the case's own lines are compared.
        events.pop_back();
        std::vector<std::string> expected;
        for (const auto& l : c.lines) expected.push_back("raw:" + l);
        EXPECT_EQ(events, expected) << c.name;
    }
}

TEST_F(AprsIsRawTest, WriteSendsTheTextAndCrLfOnly) {
    Connect();
    // 20 characters plus CR LF make the 22 bytes read exactly below.
    ASSERT_TRUE(client.WriteLine("N0CALL>APRS:>1234567"));  // 20 characters
    const auto bytes = server.ReceiveExactly(22, 5000);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, "N0CALL>APRS:>1234567\r\n");
    ASSERT_TRUE(client.WriteLine("zzzzzz"));
    // Exactly 8 bytes are read, so any extra byte left after the first line would show up here
    // instead of "zzzzzz\r\n".
    EXPECT_EQ(server.ReceiveExactly(8, 5000), "zzzzzz\r\n");  // nothing before the next line
}

TEST_F(AprsIsRawTest, OverlongOrMultiLineTextIsRefused) {
    Connect();
    // kMaxWriteText characters are accepted and one more is refused. Text holding CR or LF is
    // refused as well, so one call cannot put a second line, such as a login, on the wire.
    EXPECT_TRUE(client.WriteLine(std::string(talvero::AprsIsClient::kMaxWriteText, 'x')));
    EXPECT_FALSE(client.WriteLine(std::string(talvero::AprsIsClient::kMaxWriteText + 1, 'x')));
    EXPECT_FALSE(client.WriteLine("N0CALL>APRS:>a\r\nuser X pass 1"));
    EXPECT_FALSE(client.WriteLine("a\nb"));
    // Only the accepted line arrives: kMaxWriteText bytes plus CR LF.
    const auto bytes = server.ReceiveExactly(talvero::AprsIsClient::kMaxWriteText + 2, 5000);
    ASSERT_TRUE(bytes);
    ASSERT_TRUE(client.WriteLine("zzzzzz"));
    EXPECT_EQ(server.ReceiveExactly(8, 5000), "zzzzzz\r\n");  // the refused ones sent nothing
}

TEST_F(AprsIsRawTest, ServerClosingAfterDataGivesOneErrorAfterTheData) {
    Connect();
    ASSERT_TRUE(server.Send("N0CALL>APRS:>last\r\n"));
    // Closing after the data must deliver the line first and then a single ServerConnectionError.
    server.Close();
    ASSERT_TRUE(sink->WaitFor("ServerConnectionError"));
    EXPECT_TRUE(client.IsOpen());  // open in name until closed
    // A write can still succeed into the socket buffer after the peer has closed, so three writes
    // are tried, and at least one must fail.
    EXPECT_FALSE(client.WriteLine("N0CALL>APRS:>x") && client.WriteLine("N0CALL>APRS:>y") &&
                 client.WriteLine("N0CALL>APRS:>z"));  // the peer is gone
    EXPECT_TRUE(client.Close());
    EXPECT_FALSE(client.IsOpen());
    // Close has stopped the reader: every event it gave is in
    EXPECT_EQ(sink->Events(),
              (std::vector<std::string>{"raw:N0CALL>APRS:>last", "ServerConnectionError"}));
}

TEST_F(AprsIsRawTest, ResetGivesOneError) {
    Connect();
    // A reset of the server end must also give exactly one error and no other event.
    server.Reset();
    ASSERT_TRUE(sink->WaitFor("ServerConnectionError"));
    EXPECT_TRUE(client.Close());
    EXPECT_EQ(sink->Events(), std::vector<std::string>{"ServerConnectionError"});
}

TEST_F(AprsIsRawTest, CloseIsQuietAndEndsTheConnection) {
    // Close on a client that was never opened returns true, and so does a second Close. Neither
    // reports an event.
    EXPECT_TRUE(client.Close());  // not open
    Connect();
    EXPECT_TRUE(client.Close());
    EXPECT_TRUE(client.Close());
    // The server end must see the connection end within 5000 ms.
    EXPECT_TRUE(server.WaitForEnd(5000));
    EXPECT_FALSE(client.WriteLine("N0CALL>APRS:>x"));
    EXPECT_TRUE(sink->Events().empty());
}

TEST(AprsIsOpen, FailsForAClosedPortOrNoAddress) {
    auto sink = std::make_shared<TransportSink>();
    talvero::AprsIsClient client(AprsIsCallbacks(sink));
    peers::ClosedPort closed;
    // Clears any cause left by earlier code, so the next TakeCause returns the one set by this
    // Open.
    kcommon::TakeCause();
    EXPECT_FALSE(client.Open("127.0.0.1", closed.Port()));
    kcommon::Cause cause = kcommon::TakeCause();
    // The key is the errno name and the text is strerror's. For the failed name lookup below, they
    // are the getaddrinfo error name and gai_strerror's text.
    EXPECT_EQ(cause.key, "ECONNREFUSED");
    EXPECT_EQ(cause.text, std::strerror(ECONNREFUSED));
    EXPECT_FALSE(client.Open("", closed.Port()));
    cause = kcommon::TakeCause();
    EXPECT_EQ(cause.key, "EAI_NONAME");
    EXPECT_EQ(cause.text, gai_strerror(EAI_NONAME));
    EXPECT_FALSE(client.IsOpen());
    EXPECT_FALSE(client.WriteLine("N0CALL>APRS:>x"));
    EXPECT_TRUE(sink->Events().empty());
}

TEST(AprsIsOpen, FirstLineHandlerCanAlreadyWriteAndClose) {
    // The server greets at once; the handler of that first line answers it and
    // then closes, as it may while Open is still returning.
    const ktest::OneCpu oneCpu;
    // 100 rounds raise the chance that the first line is handled while Open is still returning.
    for (int round = 0; round < 100; ++round) {
        peers::Listener listener;
        // The server end accepts and greets on its own thread, so the greeting can arrive as early
        // as possible.
        auto greeted = std::async(std::launch::async, [&listener] {
            auto connection = listener.Accept(5000);
            connection.Send("# greeting\r\n");
            return connection;
        });
        auto outcome = std::make_shared<std::promise<std::pair<bool, bool>>>();
        std::shared_ptr<talvero::AprsIsClient> client;
        // The handler holds only a weak pointer, so the client does not own itself through its own
        // callback. weak is set before Open, so the first line always finds the client.
        std::weak_ptr<talvero::AprsIsClient> weak;
        talvero::AprsIsClient::Callbacks callbacks;
        callbacks.onLine = [&weak, outcome](std::string_view) {
            if (auto c = weak.lock()) {
                const bool written = c->WriteLine("reply");
                c->Close();
                // Records whether the write succeeded and whether the client still said it was
                // open after Close.
                outcome->set_value({written, c->IsOpen()});
            }
        };
        client = std::make_shared<talvero::AprsIsClient>(callbacks);
        weak = client;
        ASSERT_TRUE(client->Open("127.0.0.1", listener.Port()));
        auto result = outcome->get_future();
        ASSERT_EQ(result.wait_for(std::chrono::seconds(5)), std::future_status::ready);
        const auto [written, stillOpen] = result.get();
        EXPECT_TRUE(written) << "round " << round;
        EXPECT_FALSE(stillOpen) << "round " << round;
        EXPECT_FALSE(client->IsOpen()) << "round " << round;
        auto server = greeted.get();
        // "reply" plus CR LF is 7 bytes. The server end must then see the connection end.
        EXPECT_EQ(server.ReceiveExactly(7, 5000), "reply\r\n") << "round " << round;
        EXPECT_TRUE(server.WaitForEnd(5000)) << "round " << round;
        // Stops after a failed round, so one fault is not reported 100 times.
        if (HasFailure()) break;
    }
}

// ----------------------------------------------- against the loopback server

class AprsIsServerTest : public ::testing::Test {
protected:
    std::shared_ptr<TransportSink> sink = std::make_shared<TransportSink>();
    // "KTEST" is the server name that appears in logresp lines and in the q construct added to
    // relayed packets.
    AprsIsServer server{AprsIsServer::Options{"KTEST", 100}};
    talvero::AprsIsClient client{AprsIsCallbacks(sink)};
};

TEST_F(AprsIsServerTest, LoginCommentsKeepalivesAndRelayedPackets) {
    ASSERT_TRUE(client.Open("localhost", server.Port()));
    ASSERT_TRUE(sink->WaitFor("raw:" + AprsIsServer::Banner()));
    // The passcode comes from peers::AprsIsPasscode, so the server answers "verified". The next
    // test logs in with -1 and gets "unverified".
    ASSERT_TRUE(client.WriteLine("user N0CALL pass " + std::to_string(peers::AprsIsPasscode("N0CALL")) +
                                 " vers Kestrova 1.0"));
    ASSERT_TRUE(sink->WaitFor("raw:# logresp N0CALL verified, server KTEST"));

    // Another client's packet is relayed with a q construct.
    auto otherSink = std::make_shared<TransportSink>();
    talvero::AprsIsClient other(AprsIsCallbacks(otherSink));
    ASSERT_TRUE(other.Open("127.0.0.1", server.Port()));
    ASSERT_TRUE(other.WriteLine("user N1CALL pass " + std::to_string(peers::AprsIsPasscode("N1CALL"))));
    // Waits for both logins so that the packet is sent only once both clients are logged in.
    ASSERT_TRUE(server.WaitForLogins(2));
    ASSERT_TRUE(other.WriteLine("N1CALL>APRS,TCPIP*:>relayed \x1c  "));
    // The server appends qAC,KTEST to the path and leaves the information field, trailing bytes
    // included, unchanged.
    ASSERT_TRUE(sink->WaitFor("raw:N1CALL>APRS,TCPIP*,qAC,KTEST:>relayed \x1c  "));

    // Keepalive comments keep coming and are handed on like any line.
    sink->Clear();
    // After Clear, the next two events must both be keepalive comments.
    ASSERT_TRUE(sink->WaitForCount(2));
    for (const auto& e : sink->Events()) EXPECT_TRUE(e.starts_with("raw:# ktest-is 1.0 ")) << e;
}

TEST_F(AprsIsServerTest, ConnectionLossGivesOneErrorAndCloseSucceedsAfterIt) {
    ASSERT_TRUE(client.Open("127.0.0.1", server.Port()));
    ASSERT_TRUE(client.WriteLine("user N0CALL pass -1"));
    ASSERT_TRUE(server.WaitForLogins(1));
    ASSERT_TRUE(sink->WaitFor("raw:# logresp N0CALL unverified, server KTEST"));
    // After the drop, the error must be reported once and stay last. The packet injected
    // afterwards must not appear after it.
    server.DropClients();
    ASSERT_TRUE(sink->WaitFor("ServerConnectionError"));
    server.Inject("N0CALL>APRS:>too late");
    ASSERT_TRUE(server.Sync());
    EXPECT_TRUE(client.Close());
    // Close has stopped the reader: every event it gave is in
    const auto events = sink->Events();
    EXPECT_EQ(std::count(events.begin(), events.end(), "ServerConnectionError"), 1);
    EXPECT_EQ(events.back(), "ServerConnectionError");
}

TEST_F(AprsIsServerTest, ReconnectFromInsideTheErrorEvent) {
    // The main program may open a new connection from inside the error handler.
    auto reopened = std::make_shared<std::promise<bool>>();
    auto otherSink = std::make_shared<TransportSink>();
    auto second = std::make_shared<talvero::AprsIsClient>(AprsIsCallbacks(otherSink));
    talvero::AprsIsClient::Callbacks callbacks;
    const std::uint16_t port = server.Port();
    // Opens a second client from inside the first client's error callback. The promise carries the
    // result of that Open.
    callbacks.onConnectionError = [reopened, second, port] {
        reopened->set_value(second->Open("127.0.0.1", port));
    };
    auto first = std::make_unique<talvero::AprsIsClient>(callbacks);
    ASSERT_TRUE(first->Open("127.0.0.1", port));
    ASSERT_TRUE(server.WaitForClientCount(1));
    server.DropClients(true);
    auto result = reopened->get_future();
    ASSERT_EQ(result.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_TRUE(result.get());
    // Destroying the first client after its error event, without calling Close, must not disturb
    // the second client.
    first.reset();  // released after the event, without Close
    EXPECT_TRUE(otherSink->WaitFor("raw:" + AprsIsServer::Banner()));
    EXPECT_TRUE(second->Close());
}

}  // namespace
