// Thread-safe record of what a transport's reader delivers, wired as the
// engine object wires it: each line goes through ParsePacket (recorded as
// "raw:" + the line), each connection event by its name.
#pragma once

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "EventSinks.h"
#include "parser/ParsePacket.h"
#include "transport/Agw.h"
#include "transport/AprsIs.h"

namespace testing_support {

class TransportSink : public talvero::IAprsparserEvents {
public:
    void ReportRawData(talvero::Text line) override { Add("raw:" + std::string(line)); }
    void SocketConnected() override { Add("SocketConnected"); }
    void SocketConnectionError() override { Add("SocketConnectionError"); }
    void SocketConnectionClosed() override { Add("SocketConnectionClosed"); }
    void ServerConnectionError() override { Add("ServerConnectionError"); }

    std::vector<std::string> Events() {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }

    // Waits until `count` events have arrived.
    bool WaitForCount(std::size_t count, int ms = 5000) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(ms),
                                 [&] { return events_.size() >= count; });
    }

    // Waits until `event` has arrived.
    bool WaitFor(const std::string& event, int ms = 5000) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] {
            for (const auto& e : events_) {
                if (e == event) return true;
            }
            return false;
        });
    }

    void Clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.clear();
    }

    // The thread that delivered the last event (a reader's), 0 before any.
    pid_t LastThread() {
        std::lock_guard<std::mutex> lock(mutex_);
        return lastThread_;
    }

private:
    void Add(std::string event) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            events_.push_back(std::move(event));
            lastThread_ = gettid();
        }
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> events_;
    pid_t lastThread_ = 0;
};

// True once the thread `thread` of this process has ended (within `ms`):
// nothing more can come from it.
inline bool WaitThreadEnded(pid_t thread, int ms = 5000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (thread > 0) {
        if (syscall(SYS_tgkill, getpid(), thread, 0) != 0 && errno == ESRCH) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

inline talvero::AgwClient::Callbacks AgwCallbacks(const std::shared_ptr<TransportSink>& sink) {
    return {
        [sink](std::string_view line) { talvero::ParsePacket(line, *sink); },
        [sink] { sink->SocketConnected(); },
        [sink] { sink->SocketConnectionError(); },
        [sink] { sink->SocketConnectionClosed(); },
    };
}

inline talvero::AprsIsClient::Callbacks AprsIsCallbacks(const std::shared_ptr<TransportSink>& sink) {
    return {
        [sink](std::string_view line) { talvero::ParsePacket(line, *sink); },
        [sink] { sink->ServerConnectionError(); },
    };
}

}  // namespace testing_support
