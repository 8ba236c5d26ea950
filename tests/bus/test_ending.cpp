// A firing thread that ends waits for the window to handle its last events,
// as long as the window goes on handling them.
#include <QElapsedTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "BusTest.h"
#include "EventLink.h"
#include "Proxies.h"
#include "SenderThread.h"
#include "peers/agw_fake/AgwFake.h"
#include "peers/aprsis_server/AprsIsServer.h"

using kbustest::WaitFor;
using talvero::Text;

namespace {

// How long the window takes at most to catch up with a feed.
constexpr int kWindowMs = 60000;
// How far behind the window is at least when its feed ends.
constexpr qint64 kFarBehindMs = 5000;

// Every number 0..count-1 once, in order.
template <class Number>
::testing::AssertionResult AllInOrder(const std::vector<Number>& seen, long count) {
    if (long(seen.size()) != count) {
        return ::testing::AssertionFailure() << seen.size() << " seen, not " << count;
    }
    for (long n = 0; n < count; ++n) {
        if (long(seen[std::size_t(n)]) != n) {
            return ::testing::AssertionFailure() << "number " << n << " is " << seen[std::size_t(n)];
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace

// Many threads fire their events and end while the window is far behind: the
// window handles every event of each, in order.
TEST(Ending, ThreadsThatEndLoseNoEvents) {
    constexpr int kThreads = 16;
    constexpr int kEvents = 800;
    std::vector<std::vector<int>> seen(kThreads);
    long handled = 0;
    std::unique_ptr<kbus::EventListener> listener(kbus::EventListener::Create(
        [&](const kbus::LinkEvent& event) {
            // Handling all of them takes well over the old 5 s.
            kbustest::BusyFor(std::chrono::microseconds(700));
            const int thread = std::atoi(event.path + std::strlen("/Sink/"));
            seen[std::size_t(thread)].push_back(int(event.args[0].i));
            ++handled;
        },
        nullptr));
    ASSERT_TRUE(listener);
    std::vector<std::unique_ptr<kbustest::SenderThread>> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.push_back(std::make_unique<kbustest::SenderThread>(
            [address = listener->Address(), t](const std::atomic<bool>&) {
                const kbus::EventSend send =
                    kbus::EventLinkCaller(address, QStringLiteral("/Sink/%1").arg(t),
                                          QStringLiteral("Talvero._IAprsparserEvents"));
                for (int n = 0; n < kEvents; ++n) send(QStringLiteral("Count"), {n});
            }));
    }
    QElapsedTimer took;
    took.start();
    // Each thread ends once the window confirmed its last events.
    for (auto& thread : threads) thread->Finish();
    std::printf("%ld of %d events handled in %lld ms\n", handled, kThreads * kEvents,
                static_cast<long long>(took.elapsed()));
    EXPECT_EQ(handled, long(kThreads) * kEvents);
    for (int t = 0; t < kThreads; ++t) EXPECT_TRUE(AllInOrder(seen[std::size_t(t)], kEvents)) << t;
}

namespace {

std::string Line(long n) { return "N0CALL>APRS:>line " + std::to_string(n); }

// The far end of a link that sends lines and then closes the connection.
class ClosingPeer {
public:
    virtual ~ClosingPeer() = default;
    // Opens the engine's link to it; true once it holds the connection.
    virtual bool Open(kbus::Aprsparser& engine) = 0;
    // Sends the lines 0 to `count` (not included), then closes.
    virtual bool SendAndClose(long count) = 0;
};

class AprsIsPeer : public ClosingPeer {
public:
    bool Open(kbus::Aprsparser& engine) override {
        engine.OpenServer(QStringLiteral("127.0.0.1"), qint16(server_.Port()), kbus::CallerCode());
        return server_.WaitForClientCount(1);
    }
    bool SendAndClose(long count) override {
        std::string lines;
        for (long n = 0; n < count; ++n) lines += Line(n) + "\r\n";
        server_.SendRaw(lines);
        server_.DropClients();
        return server_.WaitForClientCount(0);
    }

private:
    peers::AprsIsServer server_;
};

class AgwPeer : public ClosingPeer {
public:
    bool Open(kbus::Aprsparser& engine) override {
        engine.OpenSocket(QStringLiteral("127.0.0.1"), qint16(agw_.Port()), kbus::CallerCode());
        if (!agw_.Accept(20000)) return false;
        const auto first = agw_.ReadFrame(20000);  // the engine asks for monitoring
        return first && first->Kind() == 'm';
    }
    bool SendAndClose(long count) override {
        std::string frames;
        for (long n = 0; n < count; ++n) {
            frames += peers::AgwMonitoredFrame("N0CALL", "APRS", "", ">line " + std::to_string(n));
        }
        const bool sent = agw_.SendWithin(frames, 20000);
        agw_.Close();
        return sent;
    }

private:
    peers::AgwFake agw_;
};

struct ClosingLink {
    const char* name;
    std::unique_ptr<ClosingPeer> (*peer)();
};

void PrintTo(const ClosingLink& link, std::ostream* os) { *os << link.name; }

const ClosingLink kClosingLinks[] = {
    {"aprs_is", [] { return std::unique_ptr<ClosingPeer>(new AprsIsPeer); }},
    {"agw", [] { return std::unique_ptr<ClosingPeer>(new AgwPeer); }},
};

// The number of a feed's line ("... >line N"), or -1 for another line.
long LineNumber(Text raw) {
    const std::string line(raw);
    const std::size_t at = line.find(">line ");
    return at == std::string::npos ? -1 : std::atol(line.c_str() + at + 6);
}

// Records the feed's lines, each handled slowly, and the link's end.
struct SlowLines : talvero::IAprsparserEvents {
    std::chrono::milliseconds busy{0};
    std::vector<long> seen;
    long endedAfter = -1;  // lines seen when the link's end was reported
    QElapsedTimer lastLine;
    void ReportRawData(Text raw) override {
        const long n = LineNumber(raw);
        if (n < 0) return;
        kbustest::BusyFor(busy);
        seen.push_back(n);
        lastLine.start();
    }
    void ServerConnectionError() override { endedAfter = long(seen.size()); }
    void SocketConnectionClosed() override { endedAfter = long(seen.size()); }
};

class AFeedThatCloses : public ::testing::TestWithParam<ClosingLink> {};

}  // namespace

// The peer sends its lines and closes while the window, busy with each line,
// is far behind: the reader ends, and its last lines, and then the link's
// end, are all handled.
TEST_P(AFeedThatCloses, ReachesASlowWindowWhole) {
    constexpr long kLines = 400;
    SlowLines events;
    events.busy = std::chrono::milliseconds(30);
    kbus::Aprsparser engine(&events);
    const std::unique_ptr<ClosingPeer> peer = GetParam().peer();
    ASSERT_TRUE(peer->Open(engine));
    ASSERT_TRUE(peer->SendAndClose(kLines));
    QElapsedTimer sinceClose;
    sinceClose.start();
    EXPECT_TRUE(WaitFor([&] { return events.endedAfter >= 0; }, kWindowMs)) << events.seen.size();
    const qint64 behind = sinceClose.elapsed() - events.lastLine.elapsed();
    std::printf("%s: %zu of %ld lines, the last %lld ms after the close\n", GetParam().name,
                events.seen.size(), kLines, static_cast<long long>(behind));
    EXPECT_TRUE(AllInOrder(events.seen, kLines));
    EXPECT_EQ(events.endedAfter, kLines);
    // The window was far behind when the reader ended.
    EXPECT_GT(behind, kFarBehindMs);
}

INSTANTIATE_TEST_SUITE_P(Ending, AFeedThatCloses, ::testing::ValuesIn(kClosingLinks),
                         [](const ::testing::TestParamInfo<ClosingLink>& info) {
                             return std::string(info.param.name);
                         });
