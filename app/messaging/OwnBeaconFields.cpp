/*
 * Turns string settings into the value structs that PositionReport and WeatherReport format, and
 * picks the call the beacons go out under. The helpers differ in how they treat empty or
 * out-of-range text. Direct conversion throws, and WholeOrZero gives 0. RoundedWithin gives 0
 * outside its bounds, and Optional leaves the field unset.
 */
#include "messaging/OwnBeaconFields.h"

#include "core/SettingsConvert.h"

namespace {

QString Get(const StringTable& s, const char* key) { return s.Item(QLatin1String(key)); }

// A whole number; 0 for an empty text.
qint32 WholeOrZero(const QString& text) { return text.isEmpty() ? 0 : ToLong(text); }

// A number rounded into [low, high]; 0 when empty or outside.
int RoundedWithin(const QString& text, double low, double high) {
  if (text.isEmpty()) return 0;
  const double v = ToNumber(text);
  // A value outside the bounds becomes 0, not the nearest bound: a Gain of 12 gives 0.
  return v >= low && v <= high ? int(RoundEven(v)) : 0;
}

std::optional<int> Optional(const QString& text) {
  // Trims first, so a blank setting counts as unset; WholeOrZero does not trim.
  if (text.trimmed().isEmpty()) return std::nullopt;
  return int(ToLong(text));
}

}  // namespace

PositionValues OwnPositionValues(const StringTable& s, bool validFix) {
  PositionValues v;
  v.latitude = ToNumber(Get(s, "Lat"));
  v.longitude = ToNumber(Get(s, "Lon"));
  v.symbolIndex = ToInteger(Get(s, "Symbol"));
  v.altitude = WholeOrZero(Get(s, "Alt"));
  // Power is rounded within 0 to 5000 and then capped at 81: 100 gives 81, while 6000 lies outside
  // the bounds and gives 0.
  v.power = std::min(RoundedWithin(Get(s, "Power"), 0, 5000), 81);
  // Only an upper cap applies here; a negative height passes through unchanged.
  v.height = std::min(WholeOrZero(Get(s, "Height")), qint32(5120));
  v.gain = RoundedWithin(Get(s, "Gain"), 0, 9);
  v.directivity = WholeOrZero(Get(s, "Directivity"));
  const QString speed = Get(s, "Speed"), course = Get(s, "Course");
  if (validFix && !speed.isEmpty() && !course.isEmpty()) {
    v.courseSpeed = true;
    v.course = ToLong(course);
    // Speed is stored in mph; dividing by 1.15 gives knots, so 23 mph becomes 20.
    v.speedKnots = int(RoundEven(ToNumber(speed) / 1.15));
  }
  v.comment = Get(s, "Comment");
  return v;
}

QString OwnPositionReport(const StringTable& settings, bool validFix) {
  return PositionReport(OwnPositionValues(settings, validFix));
}

WeatherValues OwnWeatherValues(const StringTable& s) {
  WeatherValues v;
  v.windDir = ToLong(Get(s, "WindDir"));
  v.windSpeed = ToLong(Get(s, "WindSpeed"));
  v.gust = ToLong(Get(s, "Gust"));
  v.temperature = ToLong(Get(s, "Temperature"));
  v.rain1 = Optional(Get(s, "Rain1"));
  v.rain24 = Optional(Get(s, "Rain24"));
  v.rain12 = Optional(Get(s, "Rain12"));
  v.humidity = Optional(Get(s, "Humidity"));
  v.pressure = Optional(Get(s, "Pressure"));
  return v;
}

QString OwnWeatherReport(const StringTable& settings, const QDateTime& utc) {
  return WeatherReport(OwnWeatherValues(settings), utc);
}

QString BeaconSourceCall(const StringTable& s) {
  bool tactical = false;
  try {
    // A RuntimeError from ToBoolean is swallowed, leaving tactical false.
    tactical = ToBoolean(Get(s, "BeaconTactical"));
  } catch (const RuntimeError&) {
  }
  const QString name = Get(s, "Tactical");
  return tactical && !name.isEmpty() ? name : Get(s, "Call");
}

bool OwnPositionComplete(const StringTable& s) {
  for (const char* key : {"Call", "Lat", "Lon"})
    if (Get(s, key).isEmpty()) return false;
  return true;
}

bool OwnWeatherComplete(const StringTable& s) {
  for (const char* key : {"Call", "WindDir", "WindSpeed", "Gust", "Temperature"})
    if (Get(s, key).isEmpty()) return false;
  return true;
}
