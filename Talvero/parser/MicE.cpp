#include "parser/Decoders.h"

namespace talvero {

bool ParseMicE(std::string_view, std::string_view, MicEResult&) { return false; }

}  // namespace talvero
