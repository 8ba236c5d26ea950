#include "parser/ParsePacket.h"

namespace talvero {

void ParsePacket(std::string_view line, IAprsparserEvents& events) {
    events.ReportRawData(line);
}

}  // namespace talvero
