#include "Nmea.h"

namespace kcommon {

NmeaFix ParseNmeaSentence(std::string_view) { return NmeaFix{}; }

}  // namespace kcommon
