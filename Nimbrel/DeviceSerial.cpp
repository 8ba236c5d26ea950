// Serial GPS transport of the GPS reader object: NMEA sentences in, position
// fixes out.
#include <mutex>

#include "Device.h"
#include "Nmea.h"
#include "SerialLine.h"

namespace nimbrel {

namespace {

// Turns one NMEA line into at most one PositionFix. A decoded sentence fires its values with nFix
// 1, a sentence without a fix fires all zeros with nFix 0, and a failed parse fires nothing.
void ReportSentence(std::string_view line, IDeviceEvents& events) {
    const kcommon::NmeaFix fix = kcommon::ParseNmeaSentence(line);
    switch (fix.outcome) {
        case kcommon::NmeaOutcome::Decoded:
            events.PositionFix(fix.lat, fix.lon, fix.alt, fix.course, fix.speed, fix.hour, fix.min,
                               fix.sec, 1);
            break;
        case kcommon::NmeaOutcome::NoFix:
            events.PositionFix(0, 0, 0, 0, 0, 0, 0, 0, 0);
            break;
        case kcommon::NmeaOutcome::Failed:
            break;
    }
}

}  // namespace

// Both transport callbacks copy the shared event target, so the target stays alive as long as the
// transport holds them, even after the Device has gone.
struct GpsLink {
    explicit GpsLink(const std::shared_ptr<DeviceEventTarget>& events)
        : transport(
              kcommon::kGpsLineLimits,
              [events](std::string_view line) { ReportSentence(line, *events); },
              [events] { events->ConnectionError(); }) {}

    std::mutex control;  // one Open or Close at a time
    kcommon::SerialLineTransport transport;
};

std::shared_ptr<GpsLink> Device::NewGpsLink(const std::shared_ptr<DeviceEventTarget>& events) {
    return std::make_shared<GpsLink>(events);
}

bool Device::OpenSerialPort(const std::string& bstrPort, int iBaud, const std::string& bstrName) {
    // The caller code is checked before the lock is taken, so a wrong code returns false without
    // waiting on another Open or Close.
    if (!CheckCallerCode(bstrName)) return false;
    std::lock_guard<std::mutex> lock(gps_->control);
    return gps_->transport.Open(bstrPort, iBaud);
}

bool Device::CloseSerialPort() {
    // This takes the same lock as OpenSerialPort, so a Close never runs in the middle of an Open.
    std::lock_guard<std::mutex> lock(gps_->control);
    return gps_->transport.Close();
}

}  // namespace nimbrel
