// Serial GPS transport of the GPS reader object.
#include "Device.h"

namespace nimbrel {

struct GpsLink {};

std::shared_ptr<GpsLink> Device::NewGpsLink(const std::shared_ptr<DeviceEventTarget>& events) {
    return std::make_shared<GpsLink>();
}

bool Device::OpenSerialPort(const std::string& bstrPort, int iBaud, const std::string& bstrName) {
    if (!CheckCallerCode(bstrName)) return false;
    return false;
}

bool Device::CloseSerialPort() { return true; }

}  // namespace nimbrel
