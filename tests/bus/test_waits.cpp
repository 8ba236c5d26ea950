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

TEST(Waits, RepliesThatComeBeforeTheWaitAreNotMissed) {
    kbustest::Watchdog watchdog(std::chrono::seconds(60));
    kbustest::Recorder events;
    kbus::SetAfterSendHookForTests(SlowAfterSend);
    {
        kbus::Aprsparser engine(&events);
        // Methods with a result (the direct connection), methods without
        // one (the call link), and creation and advise.
        for (int i = 0; i < 2000; ++i) engine.GetTimeZoneBias();
        for (int i = 0; i < 2000; ++i) engine.CloseServer();
        for (int i = 0; i < 100; ++i) kbus::Aprsparser other(&events);
    }
    kbus::SetAfterSendHookForTests({});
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
