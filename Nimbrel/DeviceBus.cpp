#include "DeviceBus.h"

#include "Device.h"
#include "EventCodec.h"
#include "ServedMethods.h"

namespace nimbrel {

namespace {

const kbus::MethodTable<Device>& Methods() {
    static const auto table = KBUS_METHOD_TABLE(Device, KESTROVA_DEVICE_METHODS);
    return table;
}

class ServedDevice : public kbus::ServedMethods<Device, kbus::DeviceEventEncoder> {
public:
    ServedDevice() : ServedMethods(kbus::kDeviceClass, Methods()) {}
};

}  // namespace

kbus::ServedClass DeviceServedClass() {
    return {&kbus::kDeviceClass, []() -> std::shared_ptr<kbus::ServedObject> {
                return std::make_shared<ServedDevice>();
            }};
}

}  // namespace nimbrel
