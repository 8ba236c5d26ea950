/*
 * Builds the plain-text APRS information fields from plain values. Small encoders (RoundEven,
 * PadString, Fixed, DegreesMinutes and the PHG digit codes) feed the latitude, longitude, PHG,
 * altitude and weather fields, and the report functions join these into whole fields. A value that
 * cannot be written goes through Refuse as a PacketFieldError. The position and object reports
 * check their extension and comment tail against kMaxCommentLength before converting any
 * coordinate. The two symbol tables give both the characters and the caption lists, and those
 * caption lists are the only state kept between calls.
 */
#include "messaging/PacketFormats.h"

#include <cmath>

namespace {

// Every field failure ends here; [[noreturn]] lets callers use it where a return value would
// otherwise be needed.
[[noreturn]] void Refuse(const QString& what) { throw PacketFieldError(what.toStdString()); }

// The number padded to width; refused when it comes out wider or lies
// outside [low, high].
QString Fixed(qint64 value, int width, qint64 low, qint64 high, const char* field) {
  // The range check runs first. The width check after padding catches a range that admits more
  // digits than the width allows, because PadString never shortens the text.
  if (value < low || value > high)
    Refuse(QStringLiteral("%1 %2 does not fit its field").arg(QLatin1String(field)).arg(value));
  QString s = QString::number(value);
  PadString(s, width);
  if (s.size() > width)
    Refuse(QStringLiteral("%1 %2 does not fit its field").arg(QLatin1String(field)).arg(value));
  return s;
}

// Whole degrees and hundredths of minutes of an absolute value.
QString DegreesMinutes(double value, int degreeWidth) {
  // The sign is dropped here; the caller appends the hemisphere letter instead.
  const double a = std::fabs(value);
  qint64 degrees = qint64(std::floor(a));
  // 60 minutes times 100 hundredths: 46.5 gives 46 degrees and 0.5 × 6000 = 3000, which is written
  // "4630.00".
  qint64 hundredths = RoundEven((a - double(degrees)) * 6000.0);
  // Rounding can reach a whole degree: 45.999999 gives 5999.994, which rounds to 6000 and carries
  // to 46 degrees and 0, written "4600.00".
  if (hundredths >= 6000) {
    ++degrees;
    hundredths -= 6000;
  }
  QString d = QString::number(degrees);
  PadString(d, degreeWidth);
  // Whole minutes and then their hundredths, each two wide: 3000 gives "30" and "00".
  QString m = QString::number(hundredths / 100);
  PadString(m, 2);
  QString f = QString::number(hundredths % 100);
  PadString(f, 2);
  return d + m + QLatin1Char('.') + f;
}

// Two-digit date and time fields: 7 becomes "07".
QString Utc2(int value) {
  QString s = QString::number(value);
  PadString(s, 2);
  return s;
}

QString Altitude(qint32 feet) {
  // Six characters, a minus counting as one of them.
  return QStringLiteral("/A=") + Fixed(feet, 6, -99999, 999999, "altitude");
}

// A three-wide weather field, or dots when the value is missing.
QString WeatherField(const std::optional<int>& v, int width, qint64 low, qint64 high,
                     const char* field) {
  // A missing value gives width dots, such as "...". A present value is range-checked like any
  // other fixed field.
  if (!v) return QString(width, QLatin1Char('.'));
  return Fixed(*v, width, low, high, field);
}

}  // namespace

CommentTooLongError::CommentTooLongError()
    : RuntimeError(kErrInvalidCall, kCommentTooLongMessage.toStdString()) {}

// Beyond about 9e15 a double no longer holds every whole number, and the cast to qint64 could
// overflow. std::nearbyint rounds halves to even under the default rounding mode.
qint64 RoundEven(double value) {
  if (!std::isfinite(value) || std::fabs(value) > 9.0e15) Refuse(QStringLiteral("not a number"));
  return qint64(std::nearbyint(value));
}

// Zeros go after a leading minus, one character per pass: "-5" at width 3 becomes "-05".
void PadString(QString& s, int width) {
  while (s.size() < width) {
    if (s.startsWith(QLatin1Char('-')))
      s.replace(0, 1, QStringLiteral("-0"));
    else
      s.prepend(QLatin1Char('0'));
  }
}

// The smallest n of at least 1 with n*n ≥ watts: 25 W gives 5 (code 53), and anything up to 1 W
// gives 1. The qint64 product keeps large inputs from overflowing.
int PowerCode(int watts) {
  int n = 1;
  while (qint64(n) * n < watts) ++n;
  return 48 + n;
}

// The smallest h with 10·2^h ≥ feet: 20 ft gives h = 1, 160 ft gives 4, and 10 ft or less gives 0.
int HeightCode(qint32 feet) {
  int h = 0;
  while (10.0 * std::ldexp(1.0, h) < double(feet)) ++h;
  return 48 + h;
}

// Steps of 45°: 90 gives 2, 0 (omni) gives 0, and 360 gives 8.
int DirCode(int degrees) {
  int d = 0;
  while (45 * qint64(d) < degrees) ++d;
  return 48 + d;
}

namespace {

struct SymbolItem {
  const char* caption;
  char character;
};

// The index into this list is both the caption position and the symbol choice, so reordering an
// entry changes what saved indices mean.
constexpr SymbolItem kPositionSymbols[] = {
    {"Default", ')'},          {"Digipeater", '#'},
    {"HF Gateway", '&'},       {"Plane", '\''},
    {"Snowmobile", '*'},       {"Church/Red Cross", '+'},
    {"House", '-'},            {"Park/Campground", ';'},
    {"Motorcycle", '<'},       {"Car", '>'},
    {"Eyeball", 'E'},          {"Hotel", 'H'},
    {"TCP/IP", 'I'},           {"NTS", 'N'},
    {"Balloon", 'O'},          {"RV", 'R'},
    {"Space Shuttle", 'S'},    {"Bus", 'U'},
    {"National Weather Service Site", 'W'}, {"Sailboat/Yacht", 'Y'},
    {"Jogger", '['},           {"Triangle", '\\'},
    {"Weather Station", '_'},  {"Bicycle", 'b'},
    {"Jeep", 'j'},             {"Pickup Truck", 'k'},
    {"Antenna", 'r'},          {"Ship/Power Boat", 's'},
    {"Truck (18 Wheeler)", 'u'}, {"Van", 'v'},
    {"Yagi at QTH", 'y'},
};

constexpr SymbolItem kObjectSymbols[] = {
    {"Default", ')'},        {"Aircraft", '^'},      {"Satellite", 'S'},
    {"Rain", '`'},           {"Snow", '*'},          {"Lightning", 'J'},
    {"Hurricane", '@'},      {"Tornado", 't'},       {"Earthquake", 'Q'},
    {"Crash Site", '\''},    {"Radiation", '%'},     {"Explosion", 'Z'},
    {"Road Closed", '='},    {"Detour", ']'},        {"Gas Station", '9'},
    {"First Aid", 'M'},      {"Civil Defense (RACES)", 'c'}, {"Coast Guard", 'C'},
    {"Phone Booth", 'x'},    {"Post Office", 'y'},   {"Rest Rooms", 'r'},
    {"Number 1", '1'},       {"Number 2", '2'},      {"Number 3", '3'},
    {"Number 4", '4'},       {"Number 5", '5'},      {"Number 6", '6'},
    {"Number 7", '7'},       {"Number 8", '8'},
};

template <size_t N>
QString SymbolOf(const SymbolItem (&list)[N], int index) {
  // The default index of -1, or any index past the end, falls back to ")".
  if (index < 0 || size_t(index) >= N) return QStringLiteral(")");
  return QString(QLatin1Char(list[index].character));
}

template <size_t N>
QStringList CaptionsOf(const SymbolItem (&list)[N]) {
  QStringList out;
  for (const SymbolItem& s : list) out << QLatin1String(s.caption);
  return out;
}

}  // namespace

QString SymbolCode(int index) { return SymbolOf(kPositionSymbols, index); }
QString ObjectSymbolCode(int index) { return SymbolOf(kObjectSymbols, index); }

const QStringList& PositionSymbolCaptions() {
  // Built once on first use and kept for the program's lifetime, so the returned reference stays
  // valid.
  static const QStringList captions = CaptionsOf(kPositionSymbols);
  return captions;
}

const QStringList& ObjectSymbolCaptions() {
  static const QStringList captions = CaptionsOf(kObjectSymbols);
  return captions;
}

QString LatitudeText(double latitude) {
  if (!std::isfinite(latitude) || std::fabs(latitude) > 90.0)
    Refuse(QStringLiteral("latitude out of range"));
  QString text = DegreesMinutes(latitude, 2);
  // Only "DDMM.mm" goes out. An example: -33.25 gives "3315.00S".
  if (text.size() != 7) Refuse(QStringLiteral("latitude out of range"));
  return text + QLatin1Char(latitude >= 0 ? 'N' : 'S');
}

QString LongitudeText(double longitude) {
  if (!std::isfinite(longitude) || std::fabs(longitude) > 180.0)
    Refuse(QStringLiteral("longitude out of range"));
  QString text = DegreesMinutes(longitude, 3);
  // An example: -0.5 gives "00030.00W".
  if (text.size() != 8) Refuse(QStringLiteral("longitude out of range"));
  return text + QLatin1Char(longitude >= 0 ? 'E' : 'W');
}

QString PhgText(int watts, qint32 feet, int gainDb, int directivity) {
  // The gain is added without conversion, so a gain outside 0..9 is refused by the digit check. An
  // example: 25 W, 20 ft, 3 dB and 90° give "PHG5132".
  const int codes[] = {PowerCode(watts), HeightCode(feet), 48 + gainDb, DirCode(directivity)};
  QString out = QStringLiteral("PHG");
  for (int code : codes) {
    if (code < '0' || code > '9') Refuse(QStringLiteral("PHG value beyond its digits"));
    out += QLatin1Char(char(code));
  }
  return out;
}

QString PositionPart(double latitude, double longitude, int symbolIndex) {
  const QString lat = LatitudeText(latitude), lon = LongitudeText(longitude);
  // Both coordinates are converted before anything is joined, so either one can raise. The "/"
  // selects the primary symbol table.
  return QLatin1Char('!') + lat + QLatin1Char('/') + lon + SymbolCode(symbolIndex);
}

QString PositionExtension(const PositionValues& v) {
  QString ext;
  // Course and speed take precedence over PHG. An example: course 90 and 12 knots give "090/012".
  if (v.courseSpeed)
    ext = Fixed(v.course, 3, 0, 999, "course") + QLatin1Char('/') +
          Fixed(v.speedKnots, 3, 0, 999, "speed");
  else if (v.power != 0 && v.height != 0)
    ext = PhgText(v.power, v.height, v.gain, v.directivity);
  if (v.altitude != 0) ext += Altitude(v.altitude);
  return ext;
}

QString PositionReport(const PositionValues& v) {
  const QString tail = PositionExtension(v) + v.comment;
  // The tail is checked before the coordinates, so a long comment raises CommentTooLongError even
  // when a coordinate is bad. Length counts QString UTF-16 units.
  if (tail.size() > kMaxCommentLength) throw CommentTooLongError();
  return PositionPart(v.latitude, v.longitude, v.symbolIndex) + tail;
}

QString WeatherReport(const WeatherValues& v, const QDateTime& utc) {
  // The timestamp fields are taken in UTC whatever the zone of utc.
  const QDateTime t = utc.toUTC();
  QString out = QStringLiteral("_") + Utc2(t.date().month()) + Utc2(t.date().day()) +
                Utc2(t.time().hour()) + Utc2(t.time().minute());
  out += QLatin1Char('c') + WeatherField(v.windDir, 3, 0, 360, "wind direction");
  out += QLatin1Char('s') + WeatherField(v.windSpeed, 3, 0, 999, "wind speed");
  out += QLatin1Char('g') + WeatherField(v.gust, 3, 0, 999, "gust");
  // The temperature alone may be negative: -5 is written "-05".
  out += QLatin1Char('t') + WeatherField(v.temperature, 3, -99, 999, "temperature");
  out += QLatin1Char('r') + WeatherField(v.rain1, 3, 0, 999, "rain");
  out += QLatin1Char('p') + WeatherField(v.rain24, 3, 0, 999, "rain");
  out += QLatin1Char('P') + WeatherField(v.rain12, 3, 0, 999, "rain");
  std::optional<int> humidity = v.humidity;
  if (humidity && *humidity >= 100) humidity = 0;  // "00" stands for 100 %
  out += QLatin1Char('h') + WeatherField(humidity, 2, 0, 99, "humidity");
  out += QLatin1Char('b') + WeatherField(v.pressure, 5, 0, 99999, "pressure");
  return out;
}

QString StatusReport(const QString& text) { return QLatin1Char('>') + text; }

QString ObjectReport(const ObjectValues& v, const QDateTime& utc) {
  const QString tail = (v.altitude != 0 ? Altitude(v.altitude) : QString()) + v.comment;
  if (tail.size() > kMaxCommentLength) throw CommentTooLongError();
  const QDateTime t = utc.toUTC();
  const QString lat = LatitudeText(v.latitude), lon = LongitudeText(v.longitude);
  // leftJustified pads a short name with spaces but does not cut a name longer than 9 characters.
  // The "\\" selects the alternate table for the object symbol.
  return QLatin1Char(';') + v.name.leftJustified(9, QLatin1Char(' ')) +
         QLatin1Char(v.live ? '*' : '_') + Utc2(t.date().day()) + Utc2(t.time().hour()) +
         Utc2(t.time().minute()) + QLatin1Char('z') + lat + QLatin1Char('\\') + lon +
         ObjectSymbolCode(v.symbolIndex) + tail;
}

