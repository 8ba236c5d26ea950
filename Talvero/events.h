// Event interfaces of the engine (Aprsparser) and the GPS reader (Device).
//
// Sinks receive every event synchronously on the firing thread. Strings are
// byte strings valid only for the duration of the call; a sink that keeps one
// copies it. Missing doubles are kMissingDouble, missing integers kMissingInt,
// missing text is empty.
#pragma once

#include <cmath>
#include <cstddef>
#include <memory>
#include <mutex>
#include <source_location>
#include <string_view>
#include <vector>

#include "CaughtFailure.h"
#include "Coordinates.h"

namespace talvero {

using Text = std::string_view;

// These are compared by exact equality (for example fix.alt != kMissingDouble in ParsePacket), so
// a decoder must store exactly this value to mark a field missing.
inline constexpr double kMissingDouble = -1000.0;
inline constexpr int kMissingInt = -1;

using kcommon::Trunc5;

// _IAprsparserEvents: 21 members, in dispatch-id order. Defaults do nothing.
class IAprsparserEvents {
public:
    // The virtual destructor lets a sink be destroyed through an interface pointer.
    virtual ~IAprsparserEvents() = default;
    // Every member is a no-op by default, so a sink overrides only the events it handles;
    // AprsparserEventFanout overrides all of them.
    virtual void ReportPos(Text bstrCall, Text bstrDest, Text bstrVia, double dLat, double dLon,
                           Text bstrSymbol, Text bstrComment) {}
    virtual void ReportPacket(Text bstrPacket) {}
    virtual void ReportTime(Text bstrCall, Text bstrDest, double dLat, double dLon, int iMonth,
                            int iDay, int iHour, int iMin, int iSec, Text bstrZone, Text bstrFor) {}
    virtual void ReportDataExt(Text bstrCall, Text bstrDest, double dLat, double dLon, int iPower,
                               int iHeight, int iGain, Text bstrDir) {}
    virtual void ReportPosExt(Text bstrCall, Text bstrDest, double dLat, double dLon,
                              double dAltitude, double dSpeed, double dCourse) {}
    virtual void ReportStatus(Text bstrCall, Text bstrDest, Text bstrVia, double dLat, double dLon,
                              Text bstrStatus) {}
    virtual void ReportStatusTime(Text bstrCall, Text bstrDest, int day, int hour, int minute,
                                  Text bstrZone) {}
    virtual void ReportStatusPower(Text bstrCall, Text bstrDest, int iBeam, int iPower) {}
    virtual void ReportStatusGrid(Text bstrCall, Text bstrDest, Text bstrGrid, Text bstrSymbol) {}
    virtual void ReportInfo(Text bstrCall, Text bstrDest, Text bstrVia, Text bstrInfo) {}
    virtual void ReportWeather(Text bstrCall, Text bstrDest, Text bstrVia, double dLat, double dLon,
                               int iWindDir, double dWindSpeed, double dTemperature, double dRain,
                               double dHumidity, double dPressure) {}
    virtual void ReportCapabilities(Text bstrCall, Text bstrDest, Text bstrVia,
                                    Text bstrCapabilities) {}
    virtual void ReportAprsMsg(Text bstrCall, Text bstrDest, Text bstrVia, Text bstrRecipient,
                               Text bstrAprsMsg, Text bstrMsgID) {}
    virtual void SocketConnected() {}
    virtual void SocketConnectionError() {}
    virtual void SerialConnectionError() {}
    virtual void SocketConnectionClosed() {}
    virtual void ServerConnectionError() {}
    virtual void ReportObjectItem(Text bstrName, Text bstrDest, double dLat, double dLon,
                                  Text bstrSender, int nActive) {}
    // ParsePacket fires this for a bare NMEA line: with nFix 1 for a decoded fix, and with all
    // zeros and nFix 0 for a sentence without a fix.
    virtual void ReportGpsData(double dLat, double dLon, double dAlt, double dCourse, double dSpeed,
                               int iHour, int iMin, int iSec, short nFix) {}
    // ParsePacket fires this first for every line, before any decoding. Each NUL in the line
    // appears as the two characters backslash and 0.
    virtual void ReportRawData(Text bstrRawData) {}
};

// _IDeviceEvents: 2 members.
class IDeviceEvents {
public:
    virtual ~IDeviceEvents() = default;
    // Its arguments are laid out like ReportGpsData's. The serial transport fires it with nFix 1,
    // or with all zeros and nFix 0.
    virtual void PositionFix(double dLat, double dLon, double dAlt, double dCourse, double dSpeed,
                             int iHour, int iMin, int iSec, short nFix) {}
    virtual void ConnectionError() {}
};

// The connected sinks of one object. Firing reads the count once, then takes
// each sink under the lock and calls it outside the lock, so a handler may
// advise, unadvise or call back into the object. A throwing sink neither stops
// the loop nor reaches the caller.
template <class Sink>
class SinkList {
public:
    using Cookie = unsigned;

    // Cookies are 1, 2, 3 and so on, taken under the lock, so concurrent advises get distinct
    // ones. Entries are appended, so Fire reaches sinks in advise order.
    Cookie Advise(std::shared_ptr<Sink> sink) {
        std::lock_guard<std::mutex> lock(mutex_);
        const Cookie cookie = ++lastCookie_;
        sinks_.push_back({cookie, std::move(sink)});
        return cookie;
    }

    // This is a linear search that removes only the matching entry. A cookie never handed out, or
    // one already removed, just returns false.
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

    // Count takes the lock itself, so Fire must call it while not holding mutex_, because
    // std::mutex is not recursive.
    std::size_t Count() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return sinks_.size();
    }

    // Calls each sink; a sink that fails is told on stderr (once per kind
    // and place) and passed over.
    template <class Call>
    void Fire(const char* doing, Call&& call,
              std::source_location where = std::source_location::current()) const {
        // The count is read once, so a sink advised during this round is not called until the next
        // event.
        const std::size_t n = Count();
        for (std::size_t i = 0; i < n; ++i) {
            // Copying the shared_ptr under the lock keeps the sink alive through its call, even if
            // another thread unadvises it meanwhile.
            std::shared_ptr<Sink> sink;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                // After removals during this round, i can lie past the end. The pointer then stays
                // null and the index is passed over.
                if (i < sinks_.size()) sink = sinks_[i].sink;
            }
            if (!sink) continue;
            // catch (...) takes every exception type, including those not derived from
            // std::exception. The default argument `where` records the caller's source location,
            // so the log names the firing site together with `doing`.
            try {
                call(*sink);
            } catch (...) {
                kcommon::LogCaughtFailure(doing, where);
            }
        }
    }

private:
    // The cookie travels with its sink, so Unadvise can still find the entry after earlier
    // erasures have shifted the indices.
    struct Entry {
        Cookie cookie;
        std::shared_ptr<Sink> sink;
    };
    // The mutex is mutable so that the const Count and Fire can lock it.
    mutable std::mutex mutex_;
    std::vector<Entry> sinks_;
    Cookie lastCookie_ = 0;
};

// Forwards every engine event to all sinks of a SinkList; the parser fires
// through one of these.
class AprsparserEventFanout : public IAprsparserEvents {
public:
    // The fanout keeps only a reference to the list. The list must outlive the fanout, and sinks
    // advised later are reached as well.
    explicit AprsparserEventFanout(const SinkList<IAprsparserEvents>& sinks) : sinks_(sinks) {}

// Each expansion defines one override whose lambda captures the arguments by reference. This holds
// because Fire calls the lambda synchronously before the override returns. #Member puts the event
// name into the log label, for example "handling the event ReportPos".
#define TALVERO_FORWARD(Member, Params, Args)                                                     \
    void Member Params override {                                                                 \
        sinks_.Fire("handling the event " #Member, [&](IAprsparserEvents& s) { s.Member Args; }); \
    }
    TALVERO_FORWARD(ReportPos, (Text a, Text b, Text c, double d, double e, Text f, Text g),
                    (a, b, c, d, e, f, g))
    TALVERO_FORWARD(ReportPacket, (Text a), (a))
    TALVERO_FORWARD(ReportTime,
                    (Text a, Text b, double c, double d, int e, int f, int g, int h, int i, Text j,
                     Text k),
                    (a, b, c, d, e, f, g, h, i, j, k))
    TALVERO_FORWARD(ReportDataExt,
                    (Text a, Text b, double c, double d, int e, int f, int g, Text h),
                    (a, b, c, d, e, f, g, h))
    TALVERO_FORWARD(ReportPosExt,
                    (Text a, Text b, double c, double d, double e, double f, double g),
                    (a, b, c, d, e, f, g))
    TALVERO_FORWARD(ReportStatus, (Text a, Text b, Text c, double d, double e, Text f),
                    (a, b, c, d, e, f))
    TALVERO_FORWARD(ReportStatusTime, (Text a, Text b, int c, int d, int e, Text f),
                    (a, b, c, d, e, f))
    TALVERO_FORWARD(ReportStatusPower, (Text a, Text b, int c, int d), (a, b, c, d))
    TALVERO_FORWARD(ReportStatusGrid, (Text a, Text b, Text c, Text d), (a, b, c, d))
    TALVERO_FORWARD(ReportInfo, (Text a, Text b, Text c, Text d), (a, b, c, d))
    TALVERO_FORWARD(ReportWeather,
                    (Text a, Text b, Text c, double d, double e, int f, double g, double h,
                     double i, double j, double k),
                    (a, b, c, d, e, f, g, h, i, j, k))
    TALVERO_FORWARD(ReportCapabilities, (Text a, Text b, Text c, Text d), (a, b, c, d))
    TALVERO_FORWARD(ReportAprsMsg, (Text a, Text b, Text c, Text d, Text e, Text f),
                    (a, b, c, d, e, f))
    TALVERO_FORWARD(SocketConnected, (), ())
    TALVERO_FORWARD(SocketConnectionError, (), ())
    TALVERO_FORWARD(SerialConnectionError, (), ())
    TALVERO_FORWARD(SocketConnectionClosed, (), ())
    TALVERO_FORWARD(ServerConnectionError, (), ())
    TALVERO_FORWARD(ReportObjectItem, (Text a, Text b, double c, double d, Text e, int f),
                    (a, b, c, d, e, f))
    TALVERO_FORWARD(ReportGpsData,
                    (double a, double b, double c, double d, double e, int f, int g, int h,
                     short i),
                    (a, b, c, d, e, f, g, h, i))
    TALVERO_FORWARD(ReportRawData, (Text a), (a))
#undef TALVERO_FORWARD

private:
    const SinkList<IAprsparserEvents>& sinks_;
};

}  // namespace talvero
