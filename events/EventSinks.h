// Event interfaces of the engine (Aprsparser), the GPS reader (Device) and
// the weather-station service, made from the lists in EventList.h.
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
#include <tuple>
#include <vector>

#include "CaughtFailure.h"
#include "EventList.h"

namespace talvero {

using Text = std::string_view;

inline constexpr double kMissingDouble = -1000.0;
inline constexpr int kMissingInt = -1;

// The most arguments an event may have: what an event link carries.
inline constexpr int kMaxEventArgs = 15;

template <class F>
struct ParamCount;
template <class... P>
struct ParamCount<void(P...)> {
    static constexpr int value = int(sizeof...(P));
};

#define KESTROVA_CHECK_EVENT(Name, Params, Args)                 \
    static_assert(ParamCount<void Params>::value <= kMaxEventArgs, \
                  "the event " #Name " has more arguments than an event link carries");
KESTROVA_APRSPARSER_EVENTS(KESTROVA_CHECK_EVENT)
KESTROVA_DEVICE_EVENTS(KESTROVA_CHECK_EVENT)
KESTROVA_WXSTATION_EVENTS(KESTROVA_CHECK_EVENT)
#undef KESTROVA_CHECK_EVENT

#define KESTROVA_SINK_MEMBER(Name, Params, Args) virtual void Name Params {}

// _IAprsparserEvents, in list order. Defaults do nothing.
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

// _IStationEvents of the weather-station service.
class IWxStationEvents {
public:
    virtual ~IWxStationEvents() = default;
    KESTROVA_WXSTATION_EVENTS(KESTROVA_SINK_MEMBER)
};

#undef KESTROVA_SINK_MEMBER

// Passes every event of `Interface` to `Derived::OnEvent(name, args)`, `args`
// a tuple of references to the event's arguments: a sink that treats all
// events alike (a recorder, a counter) and so takes a new event by itself.
// Derived may still override single events.
template <class Interface, class Derived>
class EachEvent;

#define KESTROVA_EACH_MEMBER(Name, Params, Args)                                      \
    void Name Params override {                                                       \
        static_cast<Derived&>(*this).OnEvent(#Name, std::forward_as_tuple Args); \
    }
#define KESTROVA_EACH_EVENT(Interface, LIST)                      \
    template <class Derived>                                      \
    class EachEvent<Interface, Derived> : public Interface {      \
    public:                                                       \
        LIST(KESTROVA_EACH_MEMBER)                                \
    };
KESTROVA_EACH_EVENT(IAprsparserEvents, KESTROVA_APRSPARSER_EVENTS)
KESTROVA_EACH_EVENT(IDeviceEvents, KESTROVA_DEVICE_EVENTS)
KESTROVA_EACH_EVENT(IWxStationEvents, KESTROVA_WXSTATION_EVENTS)
#undef KESTROVA_EACH_EVENT
#undef KESTROVA_EACH_MEMBER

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

#define KESTROVA_FANOUT(Fanout, Interface, LIST)                                 \
    class Fanout : public Interface {                                            \
    public:                                                                      \
        using Sink = Interface;                                                  \
        explicit Fanout(const SinkList<Sink>& sinks) : sinks_(sinks) {}          \
        LIST(KESTROVA_FORWARD_MEMBER)                                            \
                                                                                 \
    private:                                                                     \
        const SinkList<Sink>& sinks_;                                            \
    };

// Forward every event to all sinks of a SinkList; the parser fires through
// an AprsparserEventFanout, the GPS reader through a DeviceEventFanout.
KESTROVA_FANOUT(AprsparserEventFanout, IAprsparserEvents, KESTROVA_APRSPARSER_EVENTS)
KESTROVA_FANOUT(DeviceEventFanout, IDeviceEvents, KESTROVA_DEVICE_EVENTS)
KESTROVA_FANOUT(WxStationEventFanout, IWxStationEvents, KESTROVA_WXSTATION_EVENTS)

#undef KESTROVA_FANOUT
#undef KESTROVA_FORWARD_MEMBER

}  // namespace talvero
