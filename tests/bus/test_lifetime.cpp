#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <memory>

#include "BusTest.h"
#include "Proxies.h"
#include "TestClient.h"

using kbustest::ProcessAlive;
using kbustest::WaitFor;

namespace {

// Seconds until `pid` has gone, or -1 when it outlives `ms`.
double SecondsUntilGone(uint pid, int ms) {
    QElapsedTimer t;
    t.start();
    if (!WaitFor([pid] { return !ProcessAlive(pid); }, ms)) return -1;
    return t.elapsed() / 1000.0;
}

// True when `pid` is still there after `ms`.
bool StaysAlive(uint pid, int ms) {
    return !WaitFor([pid] { return !ProcessAlive(pid); }, ms);
}

}  // namespace

TEST(Lifetime, ServerEndsAboutFiveSecondsAfterTheLastRelease) {
    auto a = std::make_unique<kbus::Aprsparser>();
    auto b = std::make_unique<kbus::Aprsparser>();
    const uint pid = kbustest::ServerPid(a->Object().Server());
    ASSERT_TRUE(ProcessAlive(pid));

    a.reset();
    // One object still lives: the server stays well past the idle period.
    EXPECT_TRUE(StaysAlive(pid, 7000));
    EXPECT_NO_THROW(b->GetTimeZoneBias());

    b.reset();
    const double gone = SecondsUntilGone(pid, 20000);
    EXPECT_GE(gone, 4.5);
    EXPECT_LE(gone, 12.0);
    // The next object starts a new server.
    kbus::Aprsparser c;
    EXPECT_NE(kbustest::ServerPid(c.Object().Server()), pid);
}

TEST(Lifetime, ObjectCreatedWithinTheIdlePeriodKeepsTheServer) {
    auto a = std::make_unique<kbus::Aprsparser>();
    const uint pid = kbustest::ServerPid(a->Object().Server());
    a.reset();
    // Early in the idle period: the new object's call may be slow to come.
    WaitFor([] { return false; }, 1000);
    auto b = std::make_unique<kbus::Aprsparser>();
    EXPECT_EQ(kbustest::ServerPid(b->Object().Server()), pid);
    // Well past five seconds after the first release.
    EXPECT_TRUE(StaysAlive(pid, 7000));
    EXPECT_NO_THROW(b->FeedPacket(QStringLiteral("N0CALL>APRS:>alive")));
    b.reset();
    EXPECT_GT(SecondsUntilGone(pid, 20000), 0);
}

TEST(Lifetime, KilledClientLeavesNoObjectBehind) {
    kbustest::TestClient client;
    ASSERT_TRUE(client.Start({}, "streaming")) << client.out.constData();
    const QList<QByteArray> first = client.FirstLine();
    ASSERT_EQ(first.size(), 2);
    const QString path = QString::fromUtf8(first[0]);
    const QString server = QString::fromUtf8(first[1]);
    const uint pid = kbustest::ServerPid(server);
    ASSERT_TRUE(ProcessAlive(pid));

    client.process.kill();  // mid-stream, without releasing anything
    client.process.waitForFinished();

    auto objectGone = [&] {
        QDBusMessage call = QDBusMessage::createMethodCall(
            server, path, kbus::kAprsparserClass.Interface(), QStringLiteral("GetTimeZoneBias"));
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
        return reply.type() == QDBusMessage::ErrorMessage;
    };
    EXPECT_TRUE(WaitFor(objectGone, 10000));
    // With its only client gone the server ends by itself.
    EXPECT_GT(SecondsUntilGone(pid, 20000), 0);
}

TEST(Lifetime, ServerThatDiesFailsCallsAndTheNextObjectStartsANewOne) {
    kbustest::Recorder events;
    kbus::Aprsparser engine(&events);
    const uint pid = kbustest::ServerPid(engine.Object().Server());
    ASSERT_TRUE(ProcessAlive(pid));
    ::kill(static_cast<pid_t>(pid), SIGKILL);  // the test's own server, started for this test
    ASSERT_TRUE(WaitFor([pid] { return !ProcessAlive(pid); }, 10000));
    try {
        engine.FeedPacket(QStringLiteral("N0CALL>APRS:>anyone there"));
        ADD_FAILURE() << "a call on a dead server succeeded";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Number(), kbus::kEServerUnavailable) << e.Description();
    }
    engine.Release();
    kbus::Aprsparser next(&events);
    EXPECT_NE(kbustest::ServerPid(next.Object().Server()), pid);
    next.FeedPacket(QStringLiteral("N0CALL>APRS:>new server"));
    ASSERT_FALSE(events.log.empty());
    EXPECT_EQ(events.log.front(), "ReportRawData N0CALL>APRS:>new server");
}
