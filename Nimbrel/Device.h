// The GPS reader object: owns one serial port with a GPS receiver and
// reports position fixes to its connected sinks. Qt-free; the bus side lives
// in DeviceBus.cpp. The serial transport's methods live in DeviceSerial.cpp,
// beside the link struct that holds the transport.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "DetachableSinks.h"
#include "Talvero/events.h"

namespace nimbrel {

using talvero::IDeviceEvents;

// True when `bstrName` is the caller code of this build, byte for byte.
bool CheckCallerCode(std::string_view bstrName);

// The object's events, shared between the object and its reader thread.
// Forwards to every connected sink; after Detach() (the object was released)
// it forwards nothing. Thread-safe.
class DeviceEventTarget : public IDeviceEvents {
public:
    using Cookie = kbus::DetachableSinks<IDeviceEvents>::Cookie;

    void PositionFix(double dLat, double dLon, double dAlt, double dCourse, double dSpeed,
                     int iHour, int iMin, int iSec, short nFix) override {
        sinks_.List().Fire("handling the event PositionFix", [&](IDeviceEvents& s) {
            s.PositionFix(dLat, dLon, dAlt, dCourse, dSpeed, iHour, iMin, iSec, nFix);
        });
    }
    void ConnectionError() override {
        sinks_.List().Fire("handling the event ConnectionError", [](IDeviceEvents& s) { s.ConnectionError(); });
    }

    // 0 once detached.
    Cookie Advise(std::shared_ptr<IDeviceEvents> sink) { return sinks_.Advise(std::move(sink)); }
    bool Unadvise(Cookie cookie) { return sinks_.Unadvise(cookie); }
    void Detach() { sinks_.Detach(); }
    std::size_t SinkCount() const { return sinks_.Count(); }

private:
    kbus::DetachableSinks<IDeviceEvents> sinks_;
};

struct GpsLink;  // DeviceSerial.cpp

class Device {
public:
    Device();
    // Closes nothing and waits for nothing: the reader is told to stop and
    // winds down by itself.
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    bool OpenSerialPort(const std::string& bstrPort, int iBaud, const std::string& bstrName);
    bool CloseSerialPort();

    DeviceEventTarget::Cookie Advise(std::shared_ptr<IDeviceEvents> sink) {
        return events_->Advise(std::move(sink));
    }
    bool Unadvise(DeviceEventTarget::Cookie cookie) { return events_->Unadvise(cookie); }

    // The last reference went: no event reaches a sink from now on.
    void Release() { events_->Detach(); }

    // What the reader fires on; its callbacks capture this shared_ptr.
    const std::shared_ptr<DeviceEventTarget>& Events() const { return events_; }

private:
    // Defined in DeviceSerial.cpp; called once by the constructor.
    static std::shared_ptr<GpsLink> NewGpsLink(const std::shared_ptr<DeviceEventTarget>& events);

    std::shared_ptr<DeviceEventTarget> events_;
    std::shared_ptr<GpsLink> gps_;
};

}  // namespace nimbrel
