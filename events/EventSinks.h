// Event interfaces of the engine (Aprsparser) and the GPS reader (Device),
// made from the lists in EventList.h.
//
// Sinks receive every event synchronously on the firing thread. Strings are
// byte strings valid only for the duration of the call; a sink that keeps one
// copies it. Missing doubles are kMissingDouble, missing integers kMissingInt,
// missing text is empty.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "CaughtFailure.h"
#include "EventList.h"

namespace talvero {

using Text = std::string_view;

inline constexpr double kMissingDouble = -1000.0;
inline constexpr int kMissingInt = -1;

#define KESTROVA_SINK_MEMBER(Name, Params, Args) virtual void Name Params {}

// _IAprsparserEvents, in dispatch-id order. Defaults do nothing.
class IAprsparserEvents {
public:
    virtual ~IAprsparserEvents() = default;
    KESTROVA_APRSPARSER_EVENTS(KESTROVA_SINK_MEMBER)
};

// _IDeviceEvents.
class IDeviceEvents {
public:
    virtual ~IDeviceEvents() = default;
    KESTROVA_DEVICE_EVENTS(KESTROVA_SINK_MEMBER)
};

#undef KESTROVA_SINK_MEMBER

// The connected sinks of one object. Firing reads the count once, then takes
// each sink under the lock and calls it outside the lock, so a handler may
// advise, unadvise or call back into the object. A throwing sink neither stops
// the loop nor reaches the caller.
template <class Sink>
class SinkList {
public:
    using Cookie = unsigned;

    Cookie Advise(std::shared_ptr<Sink> sink) {
        std::lock_guard<std::mutex> lock(mutex_);
        const Cookie cookie = ++lastCookie_;
        sinks_.push_back({cookie, std::move(sink)});
        return cookie;
    }

    bool Unadvise(Cookie cookie) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = sinks_.begin(); it != sinks_.end(); ++it) {
            if (it->cookie == cookie) {
                sinks_.erase(it);
                return true;
            }
        }
        return false;
    }

    std::size_t Count() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return sinks_.size();
    }

    // Calls each sink; a sink that fails is told on stderr (once per kind
    // and place) and passed over.
    template <class Call>
    void Fire(const char* doing, Call&& call,
              kcommon::SourcePlace where = kcommon::SourcePlace::current()) const {
        const std::size_t n = Count();
        for (std::size_t i = 0; i < n; ++i) {
            std::shared_ptr<Sink> sink;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (i < sinks_.size()) sink = sinks_[i].sink;
            }
            if (!sink) continue;
            try {
                call(*sink);
            } catch (...) {
                kcommon::LogCaughtFailure(doing, where);
            }
        }
    }

private:
    struct Entry {
        Cookie cookie;
        std::shared_ptr<Sink> sink;
    };
    mutable std::mutex mutex_;
    std::vector<Entry> sinks_;
    Cookie lastCookie_ = 0;
};

#define KESTROVA_FORWARD_MEMBER(Name, Params, Args) \
    void Name Params override {                     \
        sinks_.Fire("handling the event " #Name, [&](Sink& s) { s.Name Args; }); \
    }

// Forwards every engine event to all sinks of a SinkList; the parser fires
// through one of these.
class AprsparserEventFanout : public IAprsparserEvents {
public:
    using Sink = IAprsparserEvents;
    explicit AprsparserEventFanout(const SinkList<Sink>& sinks) : sinks_(sinks) {}
    KESTROVA_APRSPARSER_EVENTS(KESTROVA_FORWARD_MEMBER)

private:
    const SinkList<Sink>& sinks_;
};

// The same for the GPS reader's events.
class DeviceEventFanout : public IDeviceEvents {
public:
    using Sink = IDeviceEvents;
    explicit DeviceEventFanout(const SinkList<Sink>& sinks) : sinks_(sinks) {}
    KESTROVA_DEVICE_EVENTS(KESTROVA_FORWARD_MEMBER)

private:
    const SinkList<Sink>& sinks_;
};

#undef KESTROVA_FORWARD_MEMBER

}  // namespace talvero
