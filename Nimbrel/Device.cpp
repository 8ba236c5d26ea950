/*
 * Builds the GPS reader from one shared event target and the serial link that fires through it.
 */
#include "Device.h"

#include "CallerCode.h"

namespace nimbrel {

bool CheckCallerCode(std::string_view bstrName) { return kbus::CheckCallerCode(bstrName); }

Device::Device() : events_(std::make_shared<DeviceEventTarget>()), gps_(NewGpsLink(events_)) {}

Device::~Device() = default;

}  // namespace nimbrel
