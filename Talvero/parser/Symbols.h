// Symbol names from symbol table/code characters, GPSxyz destinations and
// source-call SSIDs.
#pragma once

#include <optional>
#include <string_view>

namespace talvero {

std::string_view SymbolName(char table, char code);

// Name for a destination of the GPS/SPC/SYM family; nothing when the
// destination is not a symbol call.
std::optional<std::string_view> DestinationSymbolName(std::string_view dest);

// Name from the SSID in the source token ("Default" when none matches).
std::string_view SsidSymbolName(std::string_view source);

}  // namespace talvero
