// The error numbers a failing call into a server raises in the calling
// procedure, as the one RuntimeError of the system (common/RuntimeError.h).
#pragma once

#include <cstdint>

#include "common/RuntimeError.h"

namespace kbus {

// The general failure a server method returns.
inline constexpr int kEFail = static_cast<std::int32_t>(0x80004005u);
// The server could not be reached or went away during the call.
inline constexpr int kEServerUnavailable = static_cast<std::int32_t>(0x800706BAu);
// No server is registered for the class name, or it refused to create the object.
inline constexpr int kECannotCreate = 429;
// A call on an object that has been released.
inline constexpr int kEObjectReleased = 91;

}  // namespace kbus
