// Calls and events on the direct links past the bus connection: which
// addresses the server will connect to, what the calls it builds carry, and
// the plain bus path for clients that take events as bus messages.
#include <gtest/gtest.h>

#include <QDBusMessage>
#include <QEventLoop>
#include <QTimer>
#include <csignal>

#include "BusTest.h"
#include "CallLink.h"
#include "EventLink.h"
#include "Proxies.h"

TEST(Links, ServerConnectsOnlyToOneLocalSocket) {
    const struct {
        const char* address;
        bool accepted;
    } cases[] = {
        {"unix:path=/run/user/1000/dbus-abc,guid=0123", true},
        {"unix:abstract=/tmp/dbus-abc,guid=0123", true},
        {"tcp:host=127.0.0.1,port=4000", false},
        {"nonce-tcp:host=127.0.0.1,port=4000", false},
        {"unixexec:path=/bin/sh", false},
        {"unix:path=/nonexistent;unixexec:path=/bin/sh", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kbus::IsEventLinkAddress(QString::fromLatin1(c.address)), c.accepted)
            << c.address;
    }
}

TEST(Links, SignatureOfACallBuiltFromALinkMessage) {
    const struct {
        QVariantList args;
        const char* signature;
    } cases[] = {
        {{}, ""},
        {{QStringLiteral("x")}, "s"},
        {{QStringLiteral("COM1"), 9600, QStringLiteral("tnc")}, "sis"},
        {{QStringLiteral("host"), QVariant::fromValue<short>(14580), QStringLiteral("n")}, "sns"},
        {{1.5, 2u, true}, "dub"},
    };
    for (const auto& c : cases) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QString(), QStringLiteral("/Aprsparser/1"), QStringLiteral("Talvero.IAprsparser"),
            QStringLiteral("M"));
        call.setArguments(c.args);
        EXPECT_EQ(kbus::CallSignature(call), QLatin1String(c.signature));
    }
}

TEST(Links, ClientTakingBusMessagesGetsEveryEventAsAMessage) {
    QStringList members;
    kbus::RemoteObject engine(kbustest::kEngine, [&members](const QDBusMessage& event) {
        members << event.member() + QLatin1Char(' ') + event.signature();
    });
    engine.Invoke(QStringLiteral("FeedPacket"), {QStringLiteral("N0CALL>APRS:>status text")});
    ASSERT_FALSE(members.isEmpty());
    EXPECT_EQ(members.front(), QStringLiteral("ReportRawData s"));
    EXPECT_TRUE(members.contains(QStringLiteral("ReportStatus sssdds"))) << members.join(',');
}

TEST(Links, FailuresOnTheCallLinkKeepTheirNumbers) {
    kbus::RemoteObject engine(kbustest::kEngine);
    try {
        engine.Invoke(QStringLiteral("NoSuchMethod"));
        FAIL() << "no error";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Number(), kbus::kEFail);
    }
    try {
        engine.Invoke(QStringLiteral("FeedPacket"), {42});
        FAIL() << "no error";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Number(), kbus::kEFail);
    }
    engine.Release();
    try {
        engine.Invoke(QStringLiteral("FeedPacket"), {QString()});
        FAIL() << "no error";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Number(), kbus::kEObjectReleased);
    }
}

TEST(Links, ServerThatDiesAfterServingCallsFailsTheNextOne) {
    kbustest::Recorder events;
    kbus::Aprsparser engine(&events);
    engine.FeedPacket(QStringLiteral("N0CALL>APRS:>first"));
    ASSERT_FALSE(events.log.empty());
    const uint pid = kbustest::ServerPid(engine.Object().Server());
    ASSERT_TRUE(kbustest::ProcessAlive(pid));
    ::kill(static_cast<pid_t>(pid), SIGKILL);  // the test's own server, started for this test
    ASSERT_TRUE(kbustest::WaitFor([pid] { return !kbustest::ProcessAlive(pid); }, 10000));
    try {
        engine.FeedPacket(QStringLiteral("N0CALL>APRS:>anyone there"));
        ADD_FAILURE() << "a call on a dead server succeeded";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Number(), kbus::kEServerUnavailable) << e.Description();
    }
}

// Lines fed in a row (several on the way at once) keep their order, every
// event of every line comes before the return, and sending stops when asked
// or once a handler released the object.
TEST(Links, LinesFedInARowKeepTheirOrderAndStopWhenAsked) {
    struct Releasing : kbustest::Recorder {
        kbus::Aprsparser* engine = nullptr;
        std::size_t releaseAfter = 0;  // raw lines seen; 0: never
        std::size_t raw = 0;
        void ReportRawData(talvero::Text a) override {
            Recorder::ReportRawData(a);
            if (++raw == releaseAfter) engine->Release();
        }
    };
    QStringList lines;
    for (int i = 0; i < 40; ++i) lines << QStringLiteral("N0CALL>APRS:>line %1").arg(i);
    const struct {
        int askedLines;     // `more` answers true this often; -1: no `more`
        std::size_t releaseAfter;
        int fed;            // lines fed, as returned (-1: the call reports the release)
        std::size_t seen;   // raw lines handled
    } cases[] = {
        {-1, 0, 40, 40},
        {7, 0, 7, 7},
        {0, 0, 0, 0},
        {-1, 5, -1, 5},
    };
    for (const auto& c : cases) {
        Releasing events;
        events.releaseAfter = c.releaseAfter;
        kbus::Aprsparser engine(&events);
        events.engine = &engine;
        int asked = 0;
        std::function<bool()> more;
        if (c.askedLines >= 0) more = [&] { return asked++ < c.askedLines; };
        int fed = -1;
        try {
            fed = engine.FeedPackets(lines, more);
        } catch (const RuntimeError&) {
            fed = -1;
        }
        if (c.fed >= 0) {
            EXPECT_EQ(fed, c.fed) << c.askedLines;
        }
        std::vector<std::string> raw;
        for (const std::string& e : events.log) {
            if (e.rfind("ReportRawData ", 0) == 0) raw.push_back(e.substr(14));
        }
        ASSERT_EQ(raw.size(), c.seen) << c.askedLines << " " << c.releaseAfter;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            EXPECT_EQ(raw[i], lines.at(qsizetype(i)).toStdString());
        }
    }
}

// Events of a row go out without waiting for each handler; a handler that
// runs a nested event loop still gets the later events only after it returns.
TEST(Links, HandlerWaitingInANestedLoopKeepsTheRowInOrder) {
    struct Waiting : kbustest::Recorder {
        std::size_t raw = 0;
        bool nested = false;
        int duringNested = 0;
        void ReportRawData(talvero::Text a) override {
            if (nested) ++duringNested;
            Recorder::ReportRawData(a);
            if (++raw != 3) return;
            nested = true;
            QEventLoop loop;
            QTimer::singleShot(100, &loop, &QEventLoop::quit);
            loop.exec();
            nested = false;
        }
    };
    QStringList lines;
    for (int i = 0; i < 40; ++i) lines << QStringLiteral("N0CALL>APRS:>line %1").arg(i);
    Waiting events;
    kbus::Aprsparser engine(&events);
    EXPECT_EQ(engine.FeedPackets(lines), 40);
    EXPECT_EQ(events.duringNested, 0);
    std::vector<std::string> raw;
    for (const std::string& e : events.log) {
        if (e.rfind("ReportRawData ", 0) == 0) raw.push_back(e.substr(14));
    }
    ASSERT_EQ(raw.size(), 40u);
    for (std::size_t i = 0; i < raw.size(); ++i) {
        EXPECT_EQ(raw[i], lines.at(qsizetype(i)).toStdString());
    }
}
