// The engine object: owns up to three transports (serial TNC, AGW Packet
// Engine, APRS-IS), parses single lines on request, and reports what it
// decodes to its connected sinks. Qt-free; the bus side lives in
// AprsparserBus.cpp.
//
// Every method returns true for success and false for a general failure.
// Text arguments are byte strings. Each transport's methods live in their
// own file (AprsparserSerial.cpp, AprsparserAgw.cpp, AprsparserAprsIs.cpp),
// beside the link struct that holds that transport.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "DetachableSinks.h"
#include "EventSinks.h"

namespace talvero {

// True when `bstrName` is the caller code of this build, byte for byte.
bool CheckCallerCode(std::string_view bstrName);

// Holds the sink list on behalf of the event target (constructed first).
struct AprsparserSinkHolder {
    kbus::DetachableSinks<IAprsparserEvents> sinks;
};

// The object's events, shared between the object and its transports' reader
// threads: each reader keeps it alive for as long as it runs. Forwards every
// event to the connected sinks; after Detach() (the object was released) it
// has no sinks and forwards nothing. Thread-safe.
class AprsparserEventTarget : private AprsparserSinkHolder, public AprsparserEventFanout {
public:
    using Cookie = kbus::DetachableSinks<IAprsparserEvents>::Cookie;

    AprsparserEventTarget() : AprsparserEventFanout(sinks.List()) {}

    // 0 once detached.
    Cookie Advise(std::shared_ptr<IAprsparserEvents> sink) { return sinks.Advise(std::move(sink)); }
    bool Unadvise(Cookie cookie) { return sinks.Unadvise(cookie); }
    void Detach() { sinks.Detach(); }
    std::size_t SinkCount() const { return sinks.Count(); }
};

struct SerialTncLink;  // AprsparserSerial.cpp
struct AgwLink;        // AprsparserAgw.cpp
struct AprsIsLink;     // AprsparserAprsIs.cpp

class Aprsparser {
public:
    Aprsparser();
    // Closes nothing and waits for nothing: each transport's reader is told
    // to stop and winds down by itself.
    ~Aprsparser();
    Aprsparser(const Aprsparser&) = delete;
    Aprsparser& operator=(const Aprsparser&) = delete;

    // Serial TNC.
    bool OpenSerialTnc(const std::string& bstrPort, int iBaud, const std::string& bstrName);
    bool CloseSerialTnc();
    bool EnterCommandMode();
    bool WriteToSerialTnc(const std::string& bstrGeneral);

    // Minutes such that UTC = local time + bias, daylight saving included.
    bool GetTimeZoneBias(int& pBias);

    // AGW Packet Engine.
    bool OpenSocket(const std::string& bstrAddress, short nPort, const std::string& bstrName);
    bool CloseSocket();
    bool WriteToSocket(const std::string& bstrFrom, const std::string& bstrDest,
                       const std::string& bstrVia, const std::string& bstrData);

    // APRS-IS.
    bool OpenServer(const std::string& bstrAddress, short nPort, const std::string& bstrName);
    bool CloseServer();
    bool WriteToServer(const std::string& bstrReport);

    // Parses one line on the calling thread; every event of the line is
    // delivered before it returns. A longer line is cut to kMaxLine bytes.
    bool FeedPacket(std::string_view bstrPacket);
    // FeedPacket for each line of `bstrLines` in turn (lines end at LF; empty
    // ones are passed over): a station file's lines, many to a call.
    bool FeedPacketLines(std::string_view bstrLines);

    // Connection point.
    AprsparserEventTarget::Cookie Advise(std::shared_ptr<IAprsparserEvents> sink) {
        return events_->Advise(std::move(sink));
    }
    bool Unadvise(AprsparserEventTarget::Cookie cookie) { return events_->Unadvise(cookie); }

    // The last reference went: no event reaches a sink from now on.
    void Release() { events_->Detach(); }

    // What the transports fire on; their callbacks capture this shared_ptr.
    const std::shared_ptr<AprsparserEventTarget>& Events() const { return events_; }

private:
    // Each defined in its transport's file; called once by the constructor.
    static std::shared_ptr<SerialTncLink> NewSerialTncLink(
        const std::shared_ptr<AprsparserEventTarget>& events);
    static std::shared_ptr<AgwLink> NewAgwLink(const std::shared_ptr<AprsparserEventTarget>& events);
    static std::shared_ptr<AprsIsLink> NewAprsIsLink(
        const std::shared_ptr<AprsparserEventTarget>& events);

    std::shared_ptr<AprsparserEventTarget> events_;
    std::shared_ptr<SerialTncLink> serial_;
    std::shared_ptr<AgwLink> agw_;
    std::shared_ptr<AprsIsLink> aprsIs_;
};

}  // namespace talvero
