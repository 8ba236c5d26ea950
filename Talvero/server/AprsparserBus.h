// The engine object as the server hosts it on the bus.
#pragma once

#include <memory>

#include "Server.h"

namespace talvero {

kbus::ServedClass AprsparserServedClass();

}  // namespace talvero
