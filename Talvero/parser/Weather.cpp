#include "parser/Decoders.h"

namespace talvero {

bool ParseWeather(std::string_view, WeatherValues&) { return false; }
bool ParsePositionWeather(std::string_view, WeatherValues&) { return false; }
std::string_view StationTypeText(std::string_view) { return {}; }

}  // namespace talvero
