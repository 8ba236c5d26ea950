// The GPS reader object as the server hosts it on the bus.
#pragma once

#include "Server.h"

namespace nimbrel {

kbus::ServedClass DeviceServedClass();

}  // namespace nimbrel
