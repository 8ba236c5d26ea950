// The engine's AGW Packet Engine and APRS-IS links end to end: methods called
// through the bus client, events back to a sink in this process, real peers
// on loopback.
#include <QString>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "../Talvero/RecordingSink.h"
#include "../bus/PrivateBus.h"
#include "../peers/aprsis_server/AprsIsServer.h"
#include "../peers/direwolf/Direwolf.h"
#include "CallerCode.h"
#include "Proxies.h"
#include "RuntimeError.h"
#include "parser/ParsePacket.h"

namespace {

using testing_support::RecordingSink;

// Builds the caller code passed to every Open call from kbus::kCallerCode's data and size, read as
// Latin-1 so each byte becomes one code unit.
QString Code() { return QString::fromLatin1(kbus::kCallerCode.data(), kbus::kCallerCode.size()); }
QString Q(const std::string& s) { return QString::fromStdString(s); }

// What the parser fires for `line`, run here in process.
std::vector<std::string> Parsed(const std::string& line) {
    // Runs the same parser into a local sink, so each expected event list follows the parser and
    // the tests check only that the bus delivers the same events.
    RecordingSink local;
    talvero::ParsePacket(line, local);
    return local.events;
}

// Counts exact matches only: an event counts when its whole recorded string equals `event`.
std::size_t Count(const RecordingSink& sink, const std::string& event) {
    return static_cast<std::size_t>(std::count(sink.events.begin(), sink.events.end(), event));
}

// Polls through kbustest::WaitFor until `event` has been recorded at least once, or gives up after
// `ms` (10 seconds by default).
bool Seen(const RecordingSink& sink, const std::string& event, int ms = 10000) {
    return kbustest::WaitFor([&] { return Count(sink, event) > 0; }, ms);
}

std::string Raw(const std::string& line) { return "ReportRawData(" + line + ")"; }

// Waits until every event of `line` has arrived.
bool SeenLine(const RecordingSink& sink, const std::string& line, int ms = 10000) {
    const auto expected = Parsed(line);
    // std::search needs the parsed events as one contiguous run in the same order; another event
    // landing between them keeps the match from being found.
    return kbustest::WaitFor(
        [&] {
            return std::search(sink.events.begin(), sink.events.end(), expected.begin(),
                               expected.end()) != sink.events.end();
        },
        ms);
}

TEST(AgwEndToEnd, HeardPacketsAreParsedAndUnprotoFramesTransmitted) {
    peers::Direwolf direwolf(KESTROVA_LOOPBACK_BIND);
    ASSERT_TRUE(direwolf.Error().empty()) << direwolf.Error();
    RecordingSink events;
    kbus::Aprsparser engine(&events);
    engine.OpenSocket(QStringLiteral("127.0.0.1"), static_cast<qint16>(direwolf.AgwPort()), Code());
    ASSERT_TRUE(Seen(events, "SocketConnected()")) << direwolf.Log();
    // Dropped so that the comparisons below see only what arrives after the connect event.
    events.events.clear();

    // A marker until it comes back: direwolf has then taken the monitor request.
    const std::string marker = "N0CALL>APRS:>monitoring";
    bool monitoring = false;
    // At most 10 plays with a 3000 ms wait each, so roughly 30 seconds of waiting before the test
    // fails.
    for (int attempt = 0; attempt < 10 && !monitoring; ++attempt) {
        ASSERT_TRUE(direwolf.Play({marker}));
        monitoring = SeenLine(events, marker, 3000);
    }
    ASSERT_TRUE(monitoring) << direwolf.Log();
    events.events.clear();

    // The 0x1c byte and the trailing spaces stay in the line; the exact comparison below checks
    // that the bus hands over the same events the in-process parse gives.
    const std::string packet = "N0CALL-9>APRS,WIDE1-1,WIDE2-1:!4903.50N/07201.75W-Test \x1c end  ";
    const auto expected = Parsed(packet);
    ASSERT_TRUE(direwolf.Play({packet}));
    ASSERT_TRUE(SeenLine(events, packet)) << direwolf.Log();
    // A marker played twice may come back late; only the packet counts here.
    std::erase_if(events.events, [](const std::string& e) { return e.find("monitoring") != e.npos; });
    EXPECT_EQ(events.events, expected);

    // The via path is passed separated by spaces; the log line checked below shows direwolf's own
    // print of the frame, with the calls joined by commas.
    engine.WriteToSocket(QStringLiteral("N0CALL"), QStringLiteral("APRS"),
                         QStringLiteral("WIDE1-1 WIDE2-2"), QStringLiteral(">from the engine"));
    EXPECT_TRUE(direwolf.WaitForLog("N0CALL>APRS,WIDE1-1,WIDE2-2:>from the engine", 10000))
        << direwolf.Log();

    engine.CloseSocket();
    // Once the socket is closed, a write is expected to throw RuntimeError.
    EXPECT_THROW(engine.WriteToSocket(QStringLiteral("N0CALL"), QStringLiteral("APRS"), QString(),
                                      QStringLiteral(">closed")),
                 RuntimeError);
}

TEST(AgwEndToEnd, RefusedConnectionIsAnEventAndTheObjectIsReleasedInIt) {
    // The sink owns the engine, so the error handler can destroy the object whose event it is
    // handling.
    struct Releasing : RecordingSink {
        std::unique_ptr<kbus::Aprsparser> engine;
        void SocketConnectionError() override {
            RecordingSink::SocketConnectionError();
            engine.reset();  // the main program releases the object without a Close
        }
    } events;
    // A port with nothing listening, so the connect is refused.
    peers::ClosedPort closed;
    events.engine = std::make_unique<kbus::Aprsparser>(&events);
    events.engine->OpenSocket(QStringLiteral("127.0.0.1"), static_cast<qint16>(closed.Port()), Code());
    ASSERT_TRUE(Seen(events, "SocketConnectionError()"));
    // Exactly one event: no connect event before the error and nothing after the engine was
    // released.
    EXPECT_EQ(events.events, std::vector<std::string>{"SocketConnectionError()"});
    EXPECT_FALSE(events.engine);
}

TEST(AprsIsEndToEnd, LoginLinesAndConnectionLoss) {
    peers::AprsIsServer server;
    RecordingSink events;
    kbus::Aprsparser engine(&events);
    engine.OpenServer(QStringLiteral("127.0.0.1"), static_cast<qint16>(server.Port()), Code());
    // Sent straight after OpenServer without waiting for a connect event. Pass -1 never equals
    // AprsIsPasscode, so the server answers "unverified".
    engine.WriteToServer(QStringLiteral("user N0CALL pass -1 vers Kestrova 1.0"));
    ASSERT_TRUE(server.WaitForLogins(1));
    ASSERT_TRUE(SeenLine(events, "# logresp N0CALL unverified, server KTEST"));
    // The server sends its banner once on accept; it must arrive as raw data exactly once.
    EXPECT_TRUE(Count(events, Raw(peers::AprsIsServer::Banner())) == 1);

    const std::string packet = "N1CALL>APRS,TCPIP*,qAC,KTEST:=4903.50N/07201.75W-Relayed \x1c  ";
    const auto expected = Parsed(packet);
    events.events.clear();
    server.Inject(packet);
    ASSERT_TRUE(SeenLine(events, packet));
    EXPECT_EQ(events.events, expected);

    engine.WriteToServer(QStringLiteral("N0CALL>APRS,TCPIP*:>from the engine"));
    EXPECT_TRUE(server.WaitForReceived(
        [](const std::string& l) { return l == "N0CALL>APRS,TCPIP*:>from the engine"; }));
    EXPECT_THROW(engine.WriteToServer(Q(std::string(400, 'x'))), RuntimeError);

    // Closes without a reset. A single error event is expected, and CloseServer afterwards must
    // neither throw nor raise another.
    server.DropClients();
    ASSERT_TRUE(Seen(events, "ServerConnectionError()"));
    engine.CloseServer();  // succeeds after the error
    EXPECT_EQ(Count(events, "ServerConnectionError()"), 1u);
}

TEST(AprsIsEndToEnd, ReconnectFromInsideTheErrorEvent) {
    peers::AprsIsServer server;
    struct Reconnecting : RecordingSink {
        std::unique_ptr<kbus::Aprsparser> engine;
        std::uint16_t port = 0;
        int reconnects = 0;
        // The stored port lets the handler connect the new engine to the same server.
        void ServerConnectionError() override {
            RecordingSink::ServerConnectionError();
            // As the main program does: release, create anew, connect at once.
            engine.reset();
            engine = std::make_unique<kbus::Aprsparser>(this);
            engine->OpenServer(QStringLiteral("127.0.0.1"), static_cast<qint16>(port), Code());
            ++reconnects;
        }
    } events;
    events.port = server.Port();
    events.engine = std::make_unique<kbus::Aprsparser>(&events);
    events.engine->OpenServer(QStringLiteral("127.0.0.1"), static_cast<qint16>(server.Port()), Code());
    ASSERT_TRUE(server.WaitForClientCount(1));
    // A reset, not a close, drives the error path this time.
    server.DropClients(true);
    ASSERT_TRUE(kbustest::WaitFor([&] { return events.reconnects == 1; }, 10000));
    ASSERT_TRUE(server.WaitForClientCount(1));
    // events.engine is now the replacement object; a completed login shows its new connection
    // works.
    events.engine->WriteToServer(QStringLiteral("user N0CALL pass -1"));
    EXPECT_TRUE(server.WaitForLogins(1));
    events.engine->CloseServer();
    // Still one: closing the replacement must not fire another error event, which would reconnect
    // again.
    EXPECT_EQ(events.reconnects, 1);
}

}  // namespace
