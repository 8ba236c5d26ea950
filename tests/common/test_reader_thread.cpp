#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "OneCpu.h"
#include "ReaderThread.h"

namespace {

using namespace std::chrono_literals;

TEST(ReaderThread, StopWaitsForTheLoopToEnd) {
    kcommon::ReaderThread reader;
    auto ended = std::make_shared<std::atomic<bool>>(false);
    reader.Start([ended](const std::atomic<bool>& stop) {
        while (!stop) std::this_thread::sleep_for(1ms);
        ended->store(true);
    });
    EXPECT_TRUE(reader.Running());
    reader.Stop();
    EXPECT_TRUE(ended->load());
    EXPECT_FALSE(reader.Running());
    reader.Stop();  // twice is harmless
}

TEST(ReaderThread, AbandonDoesNotWaitForABlockedLoop) {
    std::promise<void> release;
    auto gate = release.get_future().share();
    auto ended = std::make_shared<std::promise<void>>();
    auto endedFuture = ended->get_future();
    {
        kcommon::ReaderThread reader;
        reader.Start([gate, ended](const std::atomic<bool>& stop) {
            gate.wait();  // stands for a handler that has not returned yet
            while (!stop) std::this_thread::sleep_for(1ms);
            ended->set_value();
        });
    }  // destroyed while the loop is blocked: must return at once
    release.set_value();
    EXPECT_EQ(endedFuture.wait_for(5s), std::future_status::ready);
}

TEST(ReaderThread, StopFromTheReaderItselfDoesNotDeadlock) {
    kcommon::ReaderThread reader;
    std::promise<void> started, done;
    auto startedFuture = started.get_future().share();
    auto doneFuture = done.get_future();
    reader.Start([&, startedFuture](const std::atomic<bool>&) {
        startedFuture.wait();
        reader.Stop();
        done.set_value();
    });
    started.set_value();
    EXPECT_EQ(doneFuture.wait_for(5s), std::future_status::ready);
}

// A loop that stops its own reader at once, before Start has returned on the
// starting thread, still leaves the reader detached and nothing running.
TEST(ReaderThread, StopFromTheLoopRightAwayWhileStartReturns) {
    const ktest::OneCpu oneCpu;
    for (int round = 0; round < 200; ++round) {
        kcommon::ReaderThread reader;
        std::promise<void> stopped;
        reader.Start([&reader, &stopped](const std::atomic<bool>&) {
            reader.Stop();
            stopped.set_value();
        });
        ASSERT_EQ(stopped.get_future().wait_for(5s), std::future_status::ready);
        EXPECT_FALSE(reader.Running()) << "round " << round;
        if (HasFailure()) break;
    }
}

}  // namespace
