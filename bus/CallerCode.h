// The fixed code every Open method of the servers checks, and the main
// program passes. Set by the build (KESTROVA_CALLER_CODE). Qt-free.
#pragma once

#include <string_view>

namespace kbus {

inline constexpr std::string_view kCallerCode = KESTROVA_CALLER_CODE;

// Byte for byte, letter case included.
inline bool CheckCallerCode(std::string_view name) { return name == kCallerCode; }

}  // namespace kbus
