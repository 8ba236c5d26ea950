// The packet parser: one received line in, events out.
#pragma once

#include <string_view>

#include "EventSinks.h"

namespace talvero {

inline constexpr std::size_t kMaxLine = 390;

// Parses one packet line in monitor form and fires its events on `events`,
// synchronously on the calling thread. Keeps no state between calls. A line
// longer than kMaxLine is cut to that length before anything else.
void ParsePacket(std::string_view line, IAprsparserEvents& events);

}  // namespace talvero
