// Calls that wait for their reply must end also when the reply is handled
// before the wait begins (the client's thread is held up right after each
// call went out, often long enough for the reply to be in first), and a
// call's limit counts only the time the call itself waits.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <QEventLoop>
#include <QTimer>

#include "BusTest.h"
#include "Client.h"
#include "Proxies.h"
#include "Watchdog.h"

namespace {

// Sleeps 0 to about 150 microseconds after every other call went out.
void SlowAfterSend() {
    static unsigned state = 12345;
    state = state * 1103515245u + 12345u;
    if ((state >> 16) & 1) std::this_thread::sleep_for(std::chrono::microseconds((state >> 20) % 150));
}

}  // namespace

// How many of `times` runs of `call` missed their reply: a call that misses
// it waits out its limit, then fails. Each miss is told; after a few the
// rest are not waited out.
template <class Call>
int MissedReplies(const char* what, int times, const Call& call) {
    int missed = 0;
    for (int i = 0; i < times && missed < 3; ++i) {
        const auto began = std::chrono::steady_clock::now();
        try {
            call();
        } catch (const RuntimeError& e) {
            std::fprintf(stderr, "%s %d failed: %s\n", what, i, e.what());
            ++missed;
            continue;
        }
        const auto took = std::chrono::steady_clock::now() - began;
        if (took >= std::chrono::milliseconds(kbus::kCallLimitMs)) {
            std::fprintf(stderr, "%s %d waited out its limit\n", what, i);
            ++missed;
        }
    }
    return missed;
}

TEST(Waits, RepliesThatComeBeforeTheWaitAreNotMissed) {
    // Only a guard: a wait that never ends would not fail by itself.
    kbustest::Watchdog watchdog(std::chrono::seconds(120));
    kbustest::Recorder events;
    kbus::SetAfterSendHookForTests(SlowAfterSend);
    struct Unhook {
        ~Unhook() { kbus::SetAfterSendHookForTests({}); }
    } unhook;
    kbus::Aprsparser engine(&events);
    // Methods with a result (the direct connection), methods without one
    // (the call link), and creation and advise.
    EXPECT_EQ(MissedReplies("GetTimeZoneBias", 2000, [&] { engine.GetTimeZoneBias(); }), 0);
    EXPECT_EQ(MissedReplies("CloseServer", 2000, [&] { engine.CloseServer(); }), 0);
    EXPECT_EQ(MissedReplies("creating an engine object", 100, [&] { kbus::Aprsparser other(&events); }),
              0);
}

TEST(Waits, AHandlersOwnLongLoopDoesNotUseUpTheCallsLimit) {
    // A handler that runs a loop of its own for longer than a call's limit,
    // as a message box would.
    struct Lingering : kbustest::Recorder {
        bool lingered = false;
        void ReportRawData(talvero::Text t) override {
            Recorder::ReportRawData(t);
            if (lingered) return;
            lingered = true;
            QEventLoop loop;
            QTimer::singleShot(kbus::kCallLimitMs + 1500, &loop, &QEventLoop::quit);
            loop.exec();
        }
    } events;
    kbus::Aprsparser engine(&events);
    EXPECT_NO_THROW(engine.FeedPacket(QStringLiteral("N0CALL>APRS:>slow reader")));
    EXPECT_TRUE(events.lingered);
    EXPECT_NO_THROW(engine.GetTimeZoneBias());
}
