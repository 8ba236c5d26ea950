// Events go one way with a bounded window: what a client sees of that.
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstring>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include <dbus/dbus.h>

#include "BusTest.h"
#include "PrivateBus.h"
#include "Proxies.h"
#include "EventLink.h"
#include "SenderThread.h"
#include "common/PtyDevice.h"
#include "peers/aprsis_server/AprsIsServer.h"

using kbustest::Recorder;
using kbustest::WaitFor;

namespace {

std::string Line(long n) { return "N0CALL>APRS:>line " + std::to_string(n); }

// The lines `from` to `to` (not included) as one write's worth.
std::string Lines(long from, long to) {
    std::string out;
    for (long n = from; n < to; ++n) out += Line(n) + "\r\n";
    return out;
}

long ResidentKb(uint pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// A client process that writes every raw line it gets to a file.
struct LineClient {
    QProcess process;
    QString file;
    uint serverPid = 0;

    bool Start(std::uint16_t port, const QString& path) {
        file = path;
        process.setProcessEnvironment(kbustest::gBus->Environment());
        process.start(QStringLiteral(BUS_TEST_CLIENT_EXE),
                      {QStringLiteral("aprsis"), QString::number(port), path});
        if (!process.waitForStarted()) return false;
        QByteArray out;
        if (!WaitFor(
                [&] {
                    process.waitForReadyRead(10);
                    out += process.readAllStandardOutput();
                    return out.contains("connected");
                },
                20000)) {
            return false;
        }
        const QList<QByteArray> first = out.split('\n').first().split(' ');
        if (first.size() != 2) return false;
        serverPid = kbustest::ServerPid(QString::fromUtf8(first[1]));
        return serverPid != 0;
    }

    QList<QByteArray> Seen() const {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) return {};
        QList<QByteArray> lines;
        // The server's own lines (banner, login answer) aside.
        for (const QByteArray& line : f.readAll().split('\n')) {
            if (!line.isEmpty() && !line.startsWith('#')) lines << line;
        }
        return lines;
    }
};

// Two windows of one server, each fed by its own loopback APRS-IS server.
struct TwoWindows {
    QTemporaryDir dir;
    peers::AprsIsServer firstFeed, secondFeed;
    LineClient first, second;

    bool Start() {
        return first.Start(firstFeed.Port(), dir.filePath(QStringLiteral("first"))) &&
               second.Start(secondFeed.Port(), dir.filePath(QStringLiteral("second"))) &&
               first.serverPid == second.serverPid && firstFeed.WaitForClientCount(1) &&
               secondFeed.WaitForClientCount(1);
    }
    ~TwoWindows() {
        for (LineClient* c : {&first, &second}) {
            kbustest::SignalProcess(c->process.processId(), SIGCONT);
            c->process.kill();
            c->process.waitForFinished();
        }
    }
};

// Every line 0..count-1 once, in order.
::testing::AssertionResult AllInOrder(const QList<QByteArray>& seen, long count) {
    if (seen.size() != count) {
        return ::testing::AssertionFailure() << seen.size() << " lines, not " << count;
    }
    for (long n = 0; n < count; ++n) {
        if (seen[n].toStdString() != Line(n)) {
            return ::testing::AssertionFailure() << "line " << n << " is " << seen[n].constData();
        }
    }
    return ::testing::AssertionSuccess();
}

// Every number 0..count-1 once, in order.
::testing::AssertionResult CountsInOrder(const std::vector<int>& seen, int count) {
    if (seen.size() != std::size_t(count)) {
        return ::testing::AssertionFailure() << seen.size() << " events, not " << count;
    }
    for (int n = 0; n < count; ++n) {
        if (seen[std::size_t(n)] != n) {
            return ::testing::AssertionFailure() << "event " << n << " is " << seen[std::size_t(n)];
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace

// A handler that releases its object sees nothing more of it, although the
// reader has sent further events already.
TEST(Delivery, EventsInFlightForAReleasedObjectAreDropped) {
    ktest::FakeDevice tnc;
    ASSERT_FALSE(tnc.Path().empty());
    struct Releasing : Recorder {
        kbus::Aprsparser* engine = nullptr;
        int raw = 0;
        void ReportRawData(talvero::Text a) override {
            Recorder::ReportRawData(a);
            if (++raw == 3) engine->Release();
        }
    } events;
    kbus::Aprsparser engine(&events);
    events.engine = &engine;
    try {
        engine.OpenSerialTnc(QString::fromStdString(tnc.Path()), 9600, kbus::CallerCode());
    } catch (const kbus::RuntimeError&) {
        GTEST_SKIP() << "no serial transport in this build";
    }
    std::string burst;
    for (int i = 0; i < 50; ++i) burst += Line(i) + "\r";
    tnc.Send(burst);
    ASSERT_TRUE(WaitFor([&] { return events.raw >= 3; }, 10000));
    WaitFor([] { return false; }, 300);
    EXPECT_EQ(events.raw, 3);
}

// A window that stops reading holds the reader back instead of filling the
// server's memory; once it goes on, every line comes, in order. Meanwhile
// another client of the same server is served as usual.
TEST(Delivery, StoppedWindowLosesNothingAndHoldsUpNoOtherClient) {
    TwoWindows w;
    ASSERT_TRUE(w.Start());
    LineClient& slow = w.first;
    LineClient& other = w.second;

    const long before = ResidentKb(slow.serverPid);
    ASSERT_TRUE(kbustest::SignalProcess(slow.process.processId(), SIGSTOP));
    // About 10 MB of lines offered to the stopped window: held as events by
    // the server, they would take several times that.
    constexpr long kLines = 400'000;
    for (long n = 0; n < kLines; n += 10000) w.firstFeed.SendRaw(Lines(n, n + 10000));
    long peak = before;
    // About ten seconds, and never near the limit after which the server
    // gives up on a window that confirms nothing (a loaded machine makes
    // each turn below take longer).
    QElapsedTimer stopped;
    stopped.start();
    int turns = 0;
    for (; turns < 10 && stopped.elapsed() < kbus::kEventStuckMs / 4; ++turns) {
        w.secondFeed.SendRaw(Lines(turns, turns + 1));
        // The other client gets its line while the first one is stopped.
        EXPECT_TRUE(WaitFor([&] { return other.Seen().size() == turns + 1; }, 5000)) << turns;
        WaitFor([] { return false; }, 1000 - 20);
        peak = std::max(peak, ResidentKb(slow.serverPid));
    }
    kbustest::SignalProcess(slow.process.processId(), SIGCONT);
    // The backlog stayed in the socket, not in the server.
    EXPECT_LT(peak - before, 20 * 1024) << "resident kB " << before << " -> " << peak;
    EXPECT_TRUE(WaitFor([&] { return slow.Seen().size() >= kLines; }, 120000));
    EXPECT_TRUE(AllInOrder(slow.Seen(), kLines));
    EXPECT_TRUE(AllInOrder(other.Seen(), turns));
}

// A window that stays stopped past the limit is given up: the engine ends
// the feed it served (the APRS-IS server sees it go) instead of reading on
// into nothing, and the window, once it runs again, is told why.
TEST(Delivery, AWindowGivenUpIsToldAndItsFeedEnds) {
    const kbustest::ShortStuckLimit limit(1500);
    ASSERT_TRUE(limit.Ok());

    QTemporaryDir dir;
    peers::AprsIsServer feed;
    LineClient window;
    ASSERT_TRUE(window.Start(feed.Port(), dir.filePath(QStringLiteral("lines"))));
    ASSERT_TRUE(feed.WaitForClientCount(1));
    const qint64 pid = window.process.processId();
    ASSERT_TRUE(kbustest::SignalProcess(pid, SIGSTOP));
    for (long n = 0; n < 100'000; n += 10000) feed.SendRaw(Lines(n, n + 10000));
    // The engine let the feed go while the window was still stopped.
    const bool ended = feed.WaitForClientCount(0, 30000);
    kbustest::SignalProcess(pid, SIGCONT);
    EXPECT_TRUE(ended);
    QByteArray out;
    EXPECT_TRUE(WaitFor(
        [&] {
            window.process.waitForReadyRead(10);
            out += window.process.readAllStandardOutput();
            return out.contains("lost WINDOW_STUCK");
        },
        20000))
        << out.constData();
    window.process.kill();
    window.process.waitForFinished();
}

// A window killed in the middle of a feed frees its reader at once; the
// server goes on serving the other client.
TEST(Delivery, KilledWindowFreesItsReader) {
    TwoWindows w;
    ASSERT_TRUE(w.Start());
    LineClient& dead = w.first;
    LineClient& live = w.second;
    ASSERT_TRUE(kbustest::SignalProcess(dead.process.processId(), SIGSTOP));
    for (long n = 0; n < 200'000; n += 10000) w.firstFeed.SendRaw(Lines(n, n + 10000));
    WaitFor([] { return false; }, 500);
    dead.process.kill();
    dead.process.waitForFinished();
    // The dead window's reader sees its events refused and its feed ends.
    EXPECT_TRUE(w.firstFeed.WaitForClientCount(0, 20000));
    w.secondFeed.SendRaw(Lines(0, 1000));
    EXPECT_TRUE(WaitFor([&] { return live.Seen().size() == 1000; }, 20000));
    EXPECT_TRUE(AllInOrder(live.Seen(), 1000));
}

// A stream of events from one thread arrives whole and in order, however
// often the window fills, also when the thread ends right after its last.
TEST(Delivery, EveryEventOfAStreamArrivesInOrder) {
    std::vector<int> seen;
    std::unique_ptr<kbus::EventListener> listener(kbus::EventListener::Create(
        [&](const kbus::LinkEvent& event) { seen.push_back(int(event.args[0].i)); },
        nullptr));
    ASSERT_TRUE(listener);
    constexpr int kEvents = 50000;
    kbustest::SenderThread sender([address = listener->Address()](const std::atomic<bool>&) {
        const kbus::EventSend send = kbus::EventLinkCaller(
            address, QStringLiteral("/Sink/1"), QStringLiteral("Talvero._IAprsparserEvents"));
        for (int n = 0; n < kEvents; ++n) send(QStringLiteral("Count"), {n});
    });
    EXPECT_TRUE(WaitFor([&] { return seen.size() >= std::size_t(kEvents); }, 60000))
        << seen.size();
    // The thread's last marker is answered here while it ends.
    sender.Finish();
    WaitFor([] { return false; }, 100);
    EXPECT_TRUE(CountsInOrder(seen, kEvents));
}

// A link kept full does not hold up another: the other's events, read off
// its socket already, are all handled while the first goes on flooding.
TEST(Delivery, AFloodingLinkLeavesTheOthersTheirTurn) {
    long flooded = 0;
    int quiet = 0;
    std::unique_ptr<kbus::EventListener> listener(kbus::EventListener::Create(
        [&](const kbus::LinkEvent& event) {
            // Slow handling: a few events fill a turn.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (std::strcmp(event.path, "/Sink/quiet") == 0) ++quiet;
            else ++flooded;
        },
        nullptr));
    ASSERT_TRUE(listener);
    const QString address = listener->Address();
    const QString iface = QStringLiteral("Talvero._IAprsparserEvents");
    kbustest::SenderThread flood([&](const std::atomic<bool>& stop) {
        const kbus::EventSend send =
            kbus::EventLinkCaller(address, QStringLiteral("/Sink/flood"), iface);
        while (!stop) send(QStringLiteral("Count"), {0});
    });
    ASSERT_TRUE(WaitFor([&] { return flooded > 100; }, 20000));
    constexpr int kQuiet = 50;
    std::atomic<bool> confirmed{false};
    kbustest::SenderThread other([&](const std::atomic<bool>&) {
        const kbus::EventSend send =
            kbus::EventLinkCaller(address, QStringLiteral("/Sink/quiet"), iface);
        kbus::BeginEventBatch();
        for (int n = 0; n < kQuiet; ++n) send(QStringLiteral("Count"), {n});
        confirmed = kbus::EndEventBatch().Handled(true);
    });
    EXPECT_TRUE(WaitFor([&] { return confirmed && quiet == kQuiet; }, 20000)) << quiet;
    // The flood stops first: the other link is served then in any case.
    flood.Finish();
    other.Finish();
    EXPECT_EQ(quiet, kQuiet);
}

namespace {

// How the events of one stream are fired and handled.
struct FrameCase {
    const char* name;
    int events;
    int pauseEvery;  // the thread pauses after so many events (0: never)
    int pauseUs;
    int handleUs;    // what handling one event takes
};

class FrameBoundaries : public ::testing::TestWithParam<FrameCase> {};

}  // namespace

// The events of a thread that goes quiet now and then, or that are handled
// more slowly than they come, arrive whole and in order while the thread
// still runs, and the window gets its turns meanwhile.
TEST_P(FrameBoundaries, EventsArriveWholeAndInOrder) {
    const FrameCase c = GetParam();
    std::vector<int> seen;
    std::unique_ptr<kbus::EventListener> listener(kbus::EventListener::Create(
        [&](const kbus::LinkEvent& event) {
            const auto until =
                std::chrono::steady_clock::now() + std::chrono::microseconds(c.handleUs);
            while (std::chrono::steady_clock::now() < until) {
            }
            seen.push_back(int(event.args[0].i));
        },
        nullptr));
    ASSERT_TRUE(listener);
    int turns = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++turns; });
    timer.start(1);
    kbustest::SenderThread sender([&, address = listener->Address()](const std::atomic<bool>& stop) {
        const kbus::EventSend send = kbus::EventLinkCaller(
            address, QStringLiteral("/Sink/1"), QStringLiteral("Talvero._IAprsparserEvents"));
        for (int n = 0; n < c.events; ++n) {
            send(QStringLiteral("Count"), {n});
            if (c.pauseEvery && n % c.pauseEvery == c.pauseEvery - 1) {
                std::this_thread::sleep_for(std::chrono::microseconds(c.pauseUs));
            }
        }
        // Quiet until told to end: the last events must not wait for it.
        while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    EXPECT_TRUE(WaitFor([&] { return seen.size() >= std::size_t(c.events); }, 30000))
        << seen.size();
    timer.stop();
    sender.Finish();
    EXPECT_TRUE(CountsInOrder(seen, c.events));
    if (c.handleUs > 0) EXPECT_GT(turns, 10);
}

INSTANTIATE_TEST_SUITE_P(
    Delivery, FrameBoundaries,
    ::testing::Values(FrameCase{"a_few_then_quiet", 5, 0, 0, 0},
                      FrameCase{"pauses_around_the_frame_age", 3000, 7, 1500, 0},
                      FrameCase{"short_pauses", 20000, 50, 200, 0},
                      FrameCase{"handled_slower_than_fired", 1500, 0, 0, 300}),
    [](const ::testing::TestParamInfo<FrameCase>& info) { return std::string(info.param.name); });
