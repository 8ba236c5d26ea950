// The life cycle every transport shares: one reader thread with a stop flag.
//
// The reader's loop owns (through shared_ptr) everything it touches, so the
// transport that started it may go away without waiting for it: Abandon()
// sets the stop flag and lets the thread end by itself, which is what an
// object released from inside one of its own events needs (its reader is
// blocked delivering that event). Stop() sets the flag and waits, except on
// the reader thread itself, where waiting would never end.
#pragma once

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <utility>

#include "CaughtFailure.h"

namespace kcommon {

// Longest single wait inside a reader pass, so a stop request is seen soon.
inline constexpr int kReaderPollMs = 10;

// The stop flag of the reader loop running on this thread (null on other
// threads): what the loop's callbacks wait for gives up once it is set.
inline std::shared_ptr<std::atomic<bool>>& ThisReaderStop() {
    thread_local std::shared_ptr<std::atomic<bool>> stop;
    return stop;
}

// What ends the port or socket of the reader loop running on this thread,
// set by the loop when it begins.
inline std::function<void()>& ThisReaderEnd() {
    thread_local std::function<void()> end;
    return end;
}

// Gives up the reader loop running on this thread, from inside one of its
// callbacks (its client stopped taking what it reads): the loop stops as if
// told to, quietly, and its port or socket is closed at once, so the peer
// sees it go. Does nothing on other threads.
inline void GiveUpThisReader() {
    const auto& stop = ThisReaderStop();
    if (!stop || stop->exchange(true)) return;
    if (const std::function<void()> end = std::exchange(ThisReaderEnd(), {})) end();
}

// True on a reader thread that was told to stop.
inline bool ThisReaderStopping() {
    const auto& stop = ThisReaderStop();
    return stop && stop->load();
}

// Runs a handler; what it throws never takes the reader down: it is told on
// stderr (once per kind and place) and passed over.
template <class F>
void CallQuietly(const F& f, SourcePlace where = SourcePlace::current()) {
    try {
        f();
    } catch (...) {
        LogCaughtFailure("handling a line or an error of a link", where);
    }
}

class ReaderThread {
public:
    using Loop = std::function<void(const std::atomic<bool>& stop)>;

    ReaderThread() = default;
    ReaderThread(const ReaderThread&) = delete;
    ReaderThread& operator=(const ReaderThread&) = delete;
    ~ReaderThread() { Abandon(); }

    // Starts `loop` on a new thread. Any thread still running is stopped first.
    // The loop begins once the thread is held here, so it may stop its own
    // reader right away.
    void Start(Loop loop) {
        Stop();
        stop_ = std::make_shared<std::atomic<bool>>(false);
        auto stop = stop_;
        std::promise<void> held;
        thread_ = std::thread([stop, loop = std::move(loop), ready = held.get_future()]() {
            ready.wait();
            ThisReaderStop() = stop;
            loop(*stop);
        });
        held.set_value();
    }

    // Sets the stop flag and waits until the loop has returned.
    void Stop() {
        if (stop_) stop_->store(true);
        if (thread_.joinable()) {
            if (thread_.get_id() == std::this_thread::get_id()) {
                thread_.detach();
            } else {
                thread_.join();
            }
        }
        stop_.reset();
    }

    // Sets the stop flag and returns at once; the loop ends by itself.
    void Abandon() {
        if (stop_) stop_->store(true);
        if (thread_.joinable()) thread_.detach();
        stop_.reset();
    }

    bool Running() const { return thread_.joinable(); }

private:
    std::shared_ptr<std::atomic<bool>> stop_;
    std::thread thread_;
};

}  // namespace kcommon
