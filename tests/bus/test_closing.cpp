// Handlers that close, reopen or release the link whose event they handle,
// and the share of each turn of the event loop that events take.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include <dbus/dbus.h>

#include "BusTest.h"
#include "EventLink.h"
#include "Proxies.h"
#include "SenderThread.h"
#include "Watchdog.h"
#include "common/PtyDevice.h"
#include "peers/aprsis_server/AprsIsServer.h"

using kbustest::WaitFor;
using talvero::Text;

namespace {

// Far above what any of these steps may take; reached only when one hangs.
constexpr int kHangMs = 60000;
// What "at once" means here: sooner than a call's limit, past which the
// caller would have given up on the engine (a close that waited for the
// window would wait until it is stuck). Not a speed asked of the machine.
constexpr qint64 kPromptMs = kbus::kCallLimitMs;

std::string Line(const char* tag, long n) {
    return std::string("N0CALL>APRS:>") + tag + " " + std::to_string(n);
}

std::string Lines(const char* tag, long from, long to) {
    std::string out;
    for (long n = from; n < to; ++n) out += Line(tag, n) + "\r\n";
    return out;
}

// The engine's lines as its handlers saw them, the server's own aside.
struct Lines_ : talvero::IAprsparserEvents {
    std::vector<std::string> seen;
    int banners = 0;  // one per connection the server took
    bool ended = false;  // the link's end was handled
    void ReportRawData(Text a) override {
        if (a.substr(0, 6) == "N0CALL") Seen(std::string(a));
        if (a == peers::AprsIsServer::Banner()) ++banners;
    }
    virtual void Seen(const std::string& line) { seen.push_back(line); }
    void ServerConnectionError() override { ended = true; }
};

// An engine reading a loopback APRS-IS server.
struct Feed {
    peers::AprsIsServer server;

    bool Open(kbus::Aprsparser& engine) {
        engine.OpenServer(QStringLiteral("127.0.0.1"), qint16(server.Port()), kbus::CallerCode());
        return server.WaitForClientCount(1);
    }
};

struct CloseCase {
    const char* name;
    long lines;        // the feed sends these at once
    int busyMs;        // the handler is busy, handling nothing, for this long
    int nestedLoopMs;  // then runs a nested event loop this long
    int engineCalls;   // then makes this many FeedPacket calls before the close
    // The server closes the connection after its lines: the reader has read
    // them all and waits, ending, for the window when the handler closes.
    bool serverCloses = false;
};

class CloseInsideEvent : public ::testing::TestWithParam<CloseCase> {};

}  // namespace

// The handler of one of the reader's own events closes its link: the close
// returns at once, and nothing the reader sent before is handled after it.
TEST_P(CloseInsideEvent, ReturnsAtOnceAndNothingFollows) {
    const CloseCase& c = GetParam();
    struct Closing : Lines_ {
        kbus::Aprsparser* engine = nullptr;
        const CloseCase* c = nullptr;
        qint64 closeMs = -1;
        std::size_t atClose = 0;
        void Seen(const std::string& line) override {
            Lines_::Seen(line);
            if (line != Line("line", 2)) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(c->busyMs));
            if (c->nestedLoopMs > 0) {
                QEventLoop loop;
                QTimer::singleShot(c->nestedLoopMs, &loop, &QEventLoop::quit);
                loop.exec();
            }
            for (int i = 0; i < c->engineCalls; ++i) {
                engine->FeedPacket(QStringLiteral("N1CALL>APRS:>fed"));
            }
            QElapsedTimer took;
            took.start();
            engine->CloseServer();
            closeMs = took.elapsed();
            atClose = seen.size();
        }
    } events;
    events.c = &c;
    kbus::Aprsparser engine(&events);
    events.engine = &engine;
    Feed feed;
    ASSERT_TRUE(feed.Open(engine));
    kbustest::Watchdog watchdog(std::chrono::milliseconds(kHangMs), c.name);
    feed.server.SendRaw(Lines("line", 0, c.lines));
    if (c.serverCloses) feed.server.DropClients();
    ASSERT_TRUE(WaitFor([&] { return events.closeMs >= 0; }, kHangMs));
    WaitFor([] { return false; }, 500);
    std::printf("%s: close took %lld ms\n", c.name, static_cast<long long>(events.closeMs));
    EXPECT_LT(events.closeMs, kPromptMs);
    EXPECT_EQ(events.seen.size(), events.atClose);
    EXPECT_EQ(events.seen.back(), Line("line", 2));
    EXPECT_FALSE(events.ended);
}

INSTANTIATE_TEST_SUITE_P(
    Closing, CloseInsideEvent,
    // The reader goes on while the handler runs: a nested loop takes in what
    // it sends until the window is full.
    ::testing::Values(CloseCase{"plain", 10, 0, 0, 0},
                      CloseCase{"after a nested loop", 20000, 0, 300, 0},
                      CloseCase{"after 50 engine calls", 20000, 0, 0, 50},
                      CloseCase{"with the window full", 20000, 300, 300, 0},
                      CloseCase{"while its reader ends", 100, 300, 0, 0, true}),
    [](const ::testing::TestParamInfo<CloseCase>& info) {
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        std::erase_if(name, [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)) && ch != '_'; });
        return name;
    });

// The handler of the link's own error opens it again: at once.
TEST(Closing, ReopenInsideServerConnectionErrorReturnsAtOnce) {
    struct Reopening : Lines_ {
        kbus::Aprsparser* engine = nullptr;
        std::uint16_t port = 0;
        qint64 openMs = -1;
        void ServerConnectionError() override {
            if (openMs >= 0) return;
            QElapsedTimer took;
            took.start();
            engine->OpenServer(QStringLiteral("127.0.0.1"), qint16(port), kbus::CallerCode());
            openMs = took.elapsed();
        }
    } events;
    kbus::Aprsparser engine(&events);
    events.engine = &engine;
    Feed feed;
    events.port = feed.server.Port();
    ASSERT_TRUE(feed.Open(engine));
    kbustest::Watchdog watchdog(std::chrono::milliseconds(kHangMs), "reopen");
    feed.server.DropClients();
    ASSERT_TRUE(WaitFor([&] { return events.openMs >= 0; }, kHangMs));
    EXPECT_LT(events.openMs, kPromptMs);
    EXPECT_TRUE(WaitFor([&] { return events.banners == 2; }, 10000));
    feed.server.SendRaw(Lines("new", 0, 3));
    EXPECT_TRUE(WaitFor([&] { return events.seen.size() == 3; }, 10000));
}

// Closed and opened again inside a handler: the object's lines come in the
// order the links gave them, the old link's before the new one's.
TEST(Closing, ReconnectKeepsTheObjectsOrder) {
    struct Reconnecting : Lines_ {
        kbus::Aprsparser* engine = nullptr;
        Feed* feed = nullptr;
        bool done = false;
        void Seen(const std::string& line) override {
            Lines_::Seen(line);
            if (line != Line("line", 2)) return;
            // The server greets the new connection before it sends to it.
            const int before = banners;
            engine->CloseServer();
            engine->OpenServer(QStringLiteral("127.0.0.1"), qint16(feed->server.Port()),
                               kbus::CallerCode());
            WaitFor([&] { return banners > before; }, 3000);
            feed->server.SendRaw(Lines("new", 0, 3));
            // The new link's lines may come while this handler still runs.
            WaitFor([&] { return std::count(seen.begin(), seen.end(), Line("new", 1)) > 0; }, 3000);
            done = true;
        }
    } events;
    kbus::Aprsparser engine(&events);
    Feed feed;
    events.engine = &engine;
    events.feed = &feed;
    ASSERT_TRUE(feed.Open(engine));
    kbustest::Watchdog watchdog(std::chrono::milliseconds(kHangMs), "reconnect");
    feed.server.SendRaw(Lines("line", 0, 10));
    ASSERT_TRUE(WaitFor([&] { return events.done; }, kHangMs));
    ASSERT_TRUE(WaitFor([&] {
        return std::count(events.seen.begin(), events.seen.end(), Line("new", 2)) > 0;
    }, 10000));
    WaitFor([] { return false; }, 300);
    const auto firstNew = std::find(events.seen.begin(), events.seen.end(), Line("new", 0));
    ASSERT_NE(firstNew, events.seen.end());
    for (auto it = firstNew; it != events.seen.end(); ++it) {
        EXPECT_EQ(it->rfind("N0CALL>APRS:>new", 0), 0u) << *it;
    }
}

// The GPS reader's port closed inside one of its own fixes: at once, and no
// later fix is handled.
TEST(Closing, GpsPortClosedInsideItsOwnFix) {
    ktest::FakeDevice receiver;
    ASSERT_FALSE(receiver.Path().empty());
    struct Closing : talvero::IDeviceEvents {
        kbus::Device* gps = nullptr;
        std::vector<int> seconds;
        qint64 closeMs = -1;
        std::size_t atClose = 0;
        void PositionFix(double, double, double, double, double, int, int, int s, short) override {
            seconds.push_back(s);
            if (seconds.size() != 2) return;
            QElapsedTimer took;
            took.start();
            gps->CloseSerialPort();
            closeMs = took.elapsed();
            atClose = seconds.size();
        }
    } events;
    kbus::Device gps(&events);
    events.gps = &gps;
    try {
        gps.OpenSerialPort(QString::fromStdString(receiver.Path()), 4800, kbus::CallerCode());
    } catch (const RuntimeError&) {
        GTEST_SKIP() << "no serial transport in this build";
    }
    kbustest::Watchdog watchdog(std::chrono::milliseconds(kHangMs), "gps close");
    std::string fixes;
    for (int second = 0; second < 10; ++second) fixes += kbustest::RmcSentence(second);
    receiver.Send(fixes);
    ASSERT_TRUE(WaitFor([&] { return events.closeMs >= 0; }, kHangMs));
    WaitFor([] { return false; }, 500);
    EXPECT_LT(events.closeMs, kPromptMs);
    EXPECT_EQ(events.seconds.size(), events.atClose);
}

namespace {

class TimerTurns : public ::testing::TestWithParam<int> {};

}  // namespace

// However many links flood the window, a timer still gets most of its turns:
// the links share one slice per turn of the event loop.
TEST_P(TimerTurns, ATimerKeepsItsPaceUnderFloodingLinks) {
    const int links = GetParam();
    long handled = 0;
    constexpr int kEventUs = 100;
    std::unique_ptr<kbus::EventListener> listener(kbus::EventListener::Create(
        [&](const kbus::LinkEvent&) {
            // Some work per event, as a window's handler has.
            kbustest::BusyFor(std::chrono::microseconds(kEventUs));
            ++handled;
        },
        nullptr));
    ASSERT_TRUE(listener);
    const QString address = listener->Address();
    kbustest::FloodingLinks floods(address, links);
    ASSERT_TRUE(WaitFor([&] { return handled > 1000; }, 20000));

    // A set number of timer turns, however long the machine takes for them.
    constexpr int kPeriodMs = 5;
    constexpr int kTurns = 100;
    int turns = 0;
    long mostEvents = 0;  // handled between two turns of the timer
    long handledAtTurn = handled;
    const long handledBefore = handled;
    QEventLoop loop;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++turns;
        if (turns > 1) mostEvents = std::max(mostEvents, handled - handledAtTurn);
        handledAtTurn = handled;
        if (turns == kTurns) loop.quit();
    });
    timer.start(kPeriodMs);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    loop.exec();
    timer.stop();
    const bool allTurns = turns >= kTurns;
    const long flooded = handled - handledBefore;
    floods.Finish();
    std::printf("%d links: %d timer turns, %ld events, at most %ld events between turns\n", links,
                turns, flooded, mostEvents);

    // Between two turns of the timer a slice's worth of events (about 60
    // here) for each turn of the event loop, which may take two while the
    // timer waits its due time; not one slice per link. Counted, so a busy
    // machine does not change it.
    EXPECT_TRUE(allTurns) << turns << " turns";
    EXPECT_LE(mostEvents, 6000 / kEventUs * 3) << links << " links";
    // The links were served meanwhile.
    EXPECT_GT(flooded, 0) << links << " links";
}

INSTANTIATE_TEST_SUITE_P(Closing, TimerTurns, ::testing::Values(1, 3, 8));
