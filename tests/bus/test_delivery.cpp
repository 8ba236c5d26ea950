// Events go one way with a bounded window: what a client sees of that.
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstring>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>
#include <dbus/dbus.h>

#include "BusTest.h"
#include "PrivateBus.h"
#include "Proxies.h"
#include "EventLink.h"
#include "SenderThread.h"
#include "TestClient.h"
#include "common/PtyDevice.h"
#include "peers/agw_fake/AgwFake.h"
#include "peers/aprsis_server/AprsIsServer.h"

using kbustest::ProcStatus;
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

// A client process that writes every raw line it gets to a file.
struct LineClient : kbustest::TestClient {
    QString file;
    uint serverPid = 0;

    // Opens the engine's APRS-IS link to the loopback port `port`.
    bool Start(std::uint16_t port, const QString& path) {
        return Start({QStringLiteral("aprsis"), QString::number(port)}, path);
    }

    // Opens the link `link` (the client's kind and target, see bus_test_client).
    bool Start(const QStringList& link, const QString& path) {
        file = path;
        if (!TestClient::Start(QStringList(link) << path, "connected")) return false;
        const QList<QByteArray> first = FirstLine();
        if (first.isEmpty()) return false;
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
    } catch (const RuntimeError&) {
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

    const long before = ProcStatus(slow.serverPid, "VmRSS:");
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
        peak = std::max(peak, ProcStatus(slow.serverPid, "VmRSS:"));
    }
    kbustest::SignalProcess(slow.process.processId(), SIGCONT);
    // The backlog stayed in the socket, not in the server.
    EXPECT_LT(peak - before, 20 * 1024) << "resident kB " << before << " -> " << peak;
    EXPECT_TRUE(WaitFor([&] { return slow.Seen().size() >= kLines; }, 120000));
    EXPECT_TRUE(AllInOrder(slow.Seen(), kLines));
    EXPECT_TRUE(AllInOrder(other.Seen(), turns));
}

namespace {

// How long a flood goes on at most when nothing takes it.
constexpr int kFloodMs = 30000;

// The far end of the link a window opens, as the give-up test drives it.
class FeedPeer {
public:
    virtual ~FeedPeer() = default;
    // The client's link: its kind and target.
    virtual QStringList Link() const = 0;
    // True once the peer holds the link the client opened.
    virtual bool Holds() = 0;
    // Sends the lines `from` to `to` (not included) within `ms`; false when
    // they did not all go (the link is gone, or nothing took them).
    virtual bool Offer(long from, long to, int ms) = 0;
    // True when the peer sees the engine let the link go within `ms`.
    virtual bool SeesItGo(int ms) = 0;

    // Offers far more than an event window takes, for at most kFloodMs;
    // ends early once the link is gone.
    void Flood() {
        QElapsedTimer took;
        took.start();
        for (long n = 0; n < 100'000; n += 1000) {
            const int left = kFloodMs - int(took.elapsed());
            if (left <= 0 || !Offer(n, n + 1000, left)) return;
        }
    }
};

class AprsIsPeer : public FeedPeer {
public:
    QStringList Link() const override {
        return {QStringLiteral("aprsis"), QString::number(feed_.Port())};
    }
    bool Holds() override { return feed_.WaitForClientCount(1); }
    // The server's own thread writes them.
    bool Offer(long from, long to, int) override {
        feed_.SendRaw(Lines(from, to));
        return true;
    }
    bool SeesItGo(int ms) override { return feed_.WaitForClientCount(0, ms); }

private:
    peers::AprsIsServer feed_;
};

class AgwPeer : public FeedPeer {
public:
    QStringList Link() const override {
        return {QStringLiteral("agw"), QString::number(agw_.Port())};
    }
    bool Holds() override {
        if (!agw_.Accept(20000)) return false;
        // The engine asks for monitoring first.
        const auto first = agw_.ReadFrame(20000);
        return first && first->Kind() == 'm';
    }
    bool Offer(long from, long to, int ms) override {
        std::string frames;
        for (long n = from; n < to; ++n) {
            frames += peers::AgwMonitoredFrame("N0CALL", "APRS", "", ">line " + std::to_string(n));
        }
        return agw_.SendWithin(frames, ms);
    }
    bool SeesItGo(int ms) override { return agw_.WaitForEnd(ms); }

private:
    peers::AgwFake agw_;
};

std::string TncLine(long n) { return Line(n) + "\r"; }

// A device on a pseudo-terminal: a TNC sending monitor lines, or a GPS
// receiver sending sentences. The engine's closing the port shows as a
// hang-up here.
class PtyPeer : public FeedPeer {
public:
    PtyPeer(QString kind, std::string (*line)(long)) : kind_(std::move(kind)), line_(line) {}
    QStringList Link() const override {
        return {kind_, QString::fromStdString(device_.Path())};
    }
    bool Holds() override { return !device_.Path().empty() && !device_.SlaveClosedNow(); }
    bool Offer(long from, long to, int ms) override {
        std::string lines;
        for (long n = from; n < to; ++n) lines += line_(n);
        return device_.SendWithin(lines, std::chrono::milliseconds(ms));
    }
    bool SeesItGo(int ms) override {
        return WaitFor([this] { return device_.SlaveClosedNow(); }, ms);
    }

private:
    ktest::FakeDevice device_;
    QString kind_;
    std::string (*line_)(long);
};

struct GiveUpLink {
    const char* name;
    const char* server;  // the bus name of the server that reads the feed
    std::unique_ptr<FeedPeer> (*peer)();
};

const GiveUpLink kGiveUpLinks[] = {
    {"aprs_is", "Talvero.Aprsparser", [] { return std::unique_ptr<FeedPeer>(new AprsIsPeer); }},
    {"agw", "Talvero.Aprsparser", [] { return std::unique_ptr<FeedPeer>(new AgwPeer); }},
    {"serial_tnc", "Talvero.Aprsparser",
     [] { return std::unique_ptr<FeedPeer>(new PtyPeer(QStringLiteral("tnc"), TncLine)); }},
    {"gps", "Nimbrel.Device",
     [] { return std::unique_ptr<FeedPeer>(new PtyPeer(QStringLiteral("gps"), kbustest::RmcSentence)); }},
};

// When the window stops: as soon as its link is open (before the first
// event, so the engine opens the event link to a stopped window; an APRS-IS
// server's banner comes first though), or once a few lines reached it.
enum class StopAt { Start, Fed };

void PrintTo(const GiveUpLink& link, std::ostream* os) { *os << link.name; }
void PrintTo(StopAt at, std::ostream* os) { *os << (at == StopAt::Start ? "at once" : "when fed"); }

using GiveUpCase = std::tuple<GiveUpLink, StopAt>;

std::string GiveUpCaseName(const ::testing::TestParamInfo<GiveUpCase>& info) {
    return std::string(std::get<0>(info.param).name) +
           (std::get<1>(info.param) == StopAt::Start ? "_stopped_at_once" : "_stopped_when_fed");
}

class AWindowGivenUp : public ::testing::TestWithParam<GiveUpCase> {};

}  // namespace

// A window that stays stopped past the limit is given up: the engine ends
// the feed it served (its peer sees it go) instead of reading on into
// nothing, and the window, once it runs again, is told why.
TEST_P(AWindowGivenUp, IsToldAndItsFeedEnds) {
    const auto& [link, stopAt] = GetParam();
    const kbustest::ShortStuckLimit limit(1500, QLatin1String(link.server));
    ASSERT_TRUE(limit.Ok());

    QTemporaryDir dir;
    const std::unique_ptr<FeedPeer> peer = link.peer();
    LineClient window;
    ASSERT_TRUE(window.Start(peer->Link(), dir.filePath(QStringLiteral("lines"))));
    ASSERT_TRUE(peer->Holds());
    if (stopAt == StopAt::Fed) {
        ASSERT_TRUE(peer->Offer(0, 10, 5000));
        ASSERT_TRUE(WaitFor([&] { return window.Seen().size() >= 10; }, 20000))
            << window.Seen().size();
    }
    const qint64 pid = window.process.processId();
    ASSERT_TRUE(kbustest::SignalProcess(pid, SIGSTOP));
    peer->Flood();
    // The engine let the feed go while the window was still stopped.
    const bool ended = peer->SeesItGo(30000);
    kbustest::SignalProcess(pid, SIGCONT);
    EXPECT_TRUE(ended);
    EXPECT_TRUE(window.ReadUntil("lost WINDOW_STUCK", 20000)) << window.out.constData();
}

INSTANTIATE_TEST_SUITE_P(Delivery, AWindowGivenUp,
                         ::testing::Combine(::testing::ValuesIn(kGiveUpLinks),
                                            ::testing::Values(StopAt::Start, StopAt::Fed)),
                         GiveUpCaseName);

namespace {

// The sockets a process holds open.
int SocketCount(uint pid) {
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    int count = 0;
    for (const QFileInfo& fd : fds.entryInfoList(QDir::System | QDir::NoDotAndDotDot)) {
        if (fd.symLinkTarget().contains(QLatin1String("socket:"))) ++count;
    }
    return count;
}

// A window stopped while its feed's server closes the connection: the reader
// ends and holds on to its event link, waiting for its last events.
struct StoppedAtTheEnd {
    QTemporaryDir dir;
    peers::AprsIsServer feed;
    LineClient window;
    int sockets = 0;  // the server's, with the reader's event link

    bool Start() {
        if (!window.Start(feed.Port(), dir.filePath(QStringLiteral("lines"))) ||
            !feed.WaitForClientCount(1)) {
            return false;
        }
        feed.SendRaw(Lines(0, 10));
        if (!WaitFor([&] { return window.Seen().size() >= 10; }, 20000)) return false;
        sockets = SocketCount(window.serverPid);
        if (!kbustest::SignalProcess(window.process.processId(), SIGSTOP)) return false;
        feed.SendRaw(Lines(10, 20));
        feed.DropClients();
        return true;
    }
    // True once the reader let its event link go, within `ms`.
    bool LinkGone(int ms) {
        return WaitFor([&] { return SocketCount(window.serverPid) < sockets; }, ms);
    }
};

}  // namespace

// A window that stays stopped while the reader that ends waits for it is
// given up after the limit as any stuck window is, and, once it runs again,
// is told why.
TEST(Delivery, AWindowStuckAtItsReadersEndIsTold) {
    const kbustest::ShortStuckLimit limit(1500);
    ASSERT_TRUE(limit.Ok());
    StoppedAtTheEnd s;
    ASSERT_TRUE(s.Start());
    const bool gone = s.LinkGone(30000);
    kbustest::SignalProcess(s.window.process.processId(), SIGCONT);
    EXPECT_TRUE(gone);
    EXPECT_TRUE(s.window.ReadUntil("lost WINDOW_STUCK", 20000)) << s.window.out.constData();
}

// A window killed while the reader that ends waits for it ends that wait at
// once, long before the limit.
TEST(Delivery, AWindowKilledAtItsReadersEndEndsTheWait) {
    StoppedAtTheEnd s;
    ASSERT_TRUE(s.Start());
    s.window.process.kill();
    s.window.process.waitForFinished();
    EXPECT_TRUE(s.LinkGone(kbus::kEventStuckMs / 4));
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
    kbustest::FloodingLinks flood(address, 1);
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
            kbustest::BusyFor(std::chrono::microseconds(c.handleUs));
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
    if (c.handleUs > 0) {
        EXPECT_GT(turns, 10);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Delivery, FrameBoundaries,
    ::testing::Values(FrameCase{"a_few_then_quiet", 5, 0, 0, 0},
                      FrameCase{"pauses_around_the_frame_age", 3000, 7, 1500, 0},
                      FrameCase{"short_pauses", 20000, 50, 200, 0},
                      FrameCase{"handled_slower_than_fired", 1500, 0, 0, 300}),
    [](const ::testing::TestParamInfo<FrameCase>& info) { return std::string(info.param.name); });
