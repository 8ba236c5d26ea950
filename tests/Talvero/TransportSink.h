// Thread-safe record of what a transport's reader delivers, wired as the
// engine object wires it: each line goes through ParsePacket (recorded as
// "raw:" + the line), each connection event by its name.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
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

private:
    void Add(std::string event) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            events_.push_back(std::move(event));
        }
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> events_;
};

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
