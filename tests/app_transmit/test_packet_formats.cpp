// The outgoing information fields: settings in, line out, and the line read
// back by two decoders, decode_aprs (Dire Wolf) and our own parser.

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>
#include <QString>

#include <cmath>
#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "messaging/OwnBeaconFields.h"
#include "messaging/MessageRules.h"
#include "messaging/PacketFormats.h"
#include "parser/ParsePacket.h"
#include "peers/direwolf/DecodeAprs.h"

namespace {

using Settings = std::vector<std::pair<const char*, const char*>>;

// Builds the settings table for one case, with Call always preset to N0CALL. Pairs are set in
// order, and the tests rely on a later pair replacing an earlier one for the same key:
// OwnPositionRefusals appends an empty Lat after the base Lat and expects a throw.
StringTable Table(const Settings& pairs) {
  StringTable t;
  // BeaconSourceAndCompleteness expects this call back whenever the tactical call is not used.
  t.Set(QStringLiteral("Call"), QStringLiteral("N0CALL"));
  for (const auto& [k, v] : pairs) t.Set(QLatin1String(k), QString::fromUtf8(v));
  return t;
}

// Fixed time for the weather timestamp, so the field is reproducible: 9 October 05:56 UTC appears
// as "10090556", month, day, hour and minute.
const QDateTime kUtc(QDate(2026, 10, 9), QTime(5, 56), QTimeZone::utc());

// Gives both decoders a whole packet by putting a fixed header in front of the information field:
// source N0CALL, destination APRS, path WIDE2-2.
std::string Line(const QString& field) { return "N0CALL>APRS,WIDE2-2:" + field.toStdString(); }

// What our parser reports of a line.
struct Parsed : talvero::IAprsparserEvents {
  using Text = talvero::Text;
  // Stays empty unless a position or an object report arrives, so ASSERT_TRUE(p.pos) requires one
  // of them.
  std::optional<std::pair<double, double>> pos;
  std::string symbol, comment;
  std::optional<std::array<int, 3>> phg;
  // -1000 marks "not reported". Rows use the same value, and the checks only run for expected
  // values above -999.
  double alt = -1000, speed = -1000, course = -1000;
  // Order is direction, the reported wind value, temperature, rain, humidity, pressure, matching
  // Row::ours in OwnWeatherBeacon.
  std::optional<std::array<double, 6>> weather;
  std::string objectName;
  // -1 until an object report arrives; the tests expect 1 for a live object and 0 for a killed
  // one.
  int objectLive = -1;
  std::string status, recipient, message, messageId;

  void ReportPos(Text, Text, Text, double lat, double lon, Text sym, Text c) override {
    pos = {lat, lon};
    symbol = sym;
    comment = c;
  }
  // Keeps power, height and gain but drops directivity, so the rows compare only three PHG values.
  void ReportDataExt(Text, Text, double, double, int p, int h, int g, Text) override {
    phg = std::array<int, 3>{p, h, g};
  }
  // Speed is kept as the parser reports it; OwnPositionBeacon converts it to mph before comparing.
  void ReportPosExt(Text, Text, double, double, double a, double s, double c) override {
    alt = a, speed = s, course = c;
  }
  void ReportWeather(Text, Text, Text, double, double, int dir, double wind, double temp,
                     double rain, double hum, double pres) override {
    weather = std::array<double, 6>{double(dir), wind, temp, rain, hum, pres};
  }
  // An object report fills pos too, so the same position check works for objects.
  void ReportObjectItem(Text name, Text, double lat, double lon, Text, int live) override {
    objectName = name;
    objectLive = live;
    pos = {lat, lon};
  }
  void ReportStatus(Text, Text, Text, double, double, Text s) override { status = s; }
  void ReportAprsMsg(Text, Text, Text, Text r, Text m, Text id) override {
    recipient = r, message = m, messageId = id;
  }
};

// A fresh Parsed for every line keeps fields from an earlier line from leaking into the next
// check.
Parsed Parse(const std::string& line) {
  Parsed p;
  talvero::ParsePacket(line, p);
  return p;
}

// Every line's decode_aprs report, asked once for the whole file.
const std::map<std::string, std::string>& Decoded(const std::vector<std::string>& lines) {
  // Static, so the cache lives for the whole test run and each distinct line goes to decode_aprs
  // at most once.
  static std::map<std::string, std::string> cache;
  // Only lines not yet cached go out, all in one Decode call. Tests that call Decoded(lines) first
  // therefore send their whole table at once, and the later per-line lookups hit the cache.
  std::vector<std::string> missing;
  for (const auto& l : lines)
    if (!cache.count(l)) missing.push_back(l);
  if (!missing.empty())
    for (auto& [k, v] : peers::DecodeAprs::Decode(missing)) cache[k] = v;
  // Returns the whole cache, not just the requested lines; callers must look up their own line.
  return cache;
}

void ExpectDecodes(const std::string& line, const std::vector<std::string>& fragments,
                   const std::vector<std::string>& absent = {}) {
  // When the decoder is unavailable the test is skipped, and the text from Missing() becomes the
  // skip reason.
  if (!peers::DecodeAprs::Missing().empty()) GTEST_SKIP() << peers::DecodeAprs::Missing();
  const auto& decoded = Decoded({line});
  // Asserted first so that at() below cannot throw for a line the decoder left out.
  ASSERT_TRUE(decoded.count(line)) << "decode_aprs did not report " << line;
  const std::string& text = decoded.at(line);
  // Fragments are substring matches, so a row lists only the parts of the report it cares about.
  // The absent list must not occur anywhere in the text.
  for (const auto& f : fragments) EXPECT_NE(text.find(f), std::string::npos) << f << " in\n" << text;
  for (const auto& f : absent) EXPECT_EQ(text.find(f), std::string::npos) << f << " in\n" << text;
}

}  // namespace

TEST(PacketFormats, PadStringAndPhgDigits) {
  struct Pad {
    const char* in;
    int width;
    const char* out;
  } pads[] = {{"5", 3, "005"}, {"-5", 3, "-05"}, {"-", 3, "-00"}, {"1234", 3, "1234"}, {"", 2, "00"}};
  for (const Pad& p : pads) {
    QString s = QString::fromLatin1(p.in);
    PadString(s, p.width);
    EXPECT_EQ(s, QString::fromLatin1(p.out)) << p.in;
  }
  // Each value goes through all three coders. Power takes the smallest digit whose square reaches
  // the value (10 gives '4' because 9 falls short and 16 covers it), with 0 still giving '1'.
  // Height takes the smallest n with 10·2^n reaching it (45 gives '3', i.e. 80). Direction is
  // value/45 rounded up (81 gives '2').
  struct Code {
    int value;
    char power, height, dir;
  } codes[] = {{0, '1', '0', '0'},  {1, '1', '0', '1'},  {10, '4', '0', '1'},
               {20, '5', '1', '1'}, {45, '7', '3', '1'}, {81, '9', '4', '2'},
               {100, ':', '4', '3'}, {360, 'C', '6', '8'}};
  for (const Code& c : codes) {
    EXPECT_EQ(PowerCode(c.value), c.power) << c.value;
    EXPECT_EQ(HeightCode(c.value), c.height) << c.value;
    EXPECT_EQ(DirCode(c.value), c.dir) << c.value;
  }
  // 5120 = 10·2^9 is the last height that fits the digit '9'; one more foot passes into ':'.
  EXPECT_EQ(HeightCode(5120), '9');
  EXPECT_EQ(HeightCode(5121), ':');
  // 25 W gives '5', 20 ft gives '1', gain 3 gives '3' and 90 gives '2'.
  EXPECT_EQ(PhgText(25, 20, 3, 90), QStringLiteral("PHG5132"));
  // 100 W would need ':' for power, and PhgText refuses it. The "strong" beacon row shows that
  // OwnPositionReport reduces 100 W to 81 W before this step.
  EXPECT_THROW(PhgText(100, 20, 3, 90), PacketFieldError);
  EXPECT_EQ(SymbolCode(9), QStringLiteral(">"));
  EXPECT_EQ(SymbolCode(31), QStringLiteral(")"));
  // -1 gives the same ')' as index 31; the "origin" beacon row uses this.
  EXPECT_EQ(SymbolCode(-1), QStringLiteral(")"));
  EXPECT_EQ(ObjectSymbolCode(1), QStringLiteral("^"));
  EXPECT_EQ(ObjectSymbolCode(29), QStringLiteral(")"));
  // Pins the caption counts: 31 position symbols and 29 object symbols.
  EXPECT_EQ(PositionSymbolCaptions().size(), 31);
  EXPECT_EQ(ObjectSymbolCaptions().size(), 29);
}

TEST(PacketFormats, DegreesAndMinutes) {
  struct Row {
    double lat, lon;
    const char* latText;
    const char* lonText;
  } rows[] = {
      {45.999999, -0.5, "4600.00N", "00030.00W"},
      {0.0, 0.0, "0000.00N", "00000.00E"},
      {-33.8688, 151.2093, "3352.13S", "15112.56E"},
      {90.0, -180.0, "9000.00N", "18000.00W"},
      // 0.125 minutes lies halfway: to the even hundredth.
      {10.0 + 0.125 / 60, 0.0, "1000.12N", "00000.00E"},
  };
  // Copies the current default so it can be restored below. Only EXPECTs come between, so a
  // failure does not skip the restore and later tests do not run under German.
  const QLocale saved;
  QLocale::setDefault(QLocale(QLocale::German));  // a comma as decimal sign changes nothing
  // Traces: -33.8688 gives 0.8688·60 = 52.128, written "3352.13S". 151.2093 gives 12.558, written
  // "15112.56E" with three degree digits. 45.999999 gives 59.99994 minutes, which rounds to 60.00
  // and carries to "4600.00N".
  for (const Row& r : rows) {
    EXPECT_EQ(LatitudeText(r.lat), QString::fromLatin1(r.latText)) << r.lat;
    EXPECT_EQ(LongitudeText(r.lon), QString::fromLatin1(r.lonText)) << r.lon;
  }
  QLocale::setDefault(saved);
  // Out-of-range and NaN degrees raise PacketFieldError, not text.
  EXPECT_THROW(LatitudeText(90.5), PacketFieldError);
  EXPECT_THROW(LongitudeText(-181), PacketFieldError);
  EXPECT_THROW(LatitudeText(std::nan("")), PacketFieldError);
}

// Own position beacons: settings in, line out, both decoders read the
// settings back.
TEST(PacketFormats, OwnPositionBeacon) {
  // -1000 in alt, speedMph or course means unchecked. speedMph is in mph while the field carries
  // knots: 30 mph becomes "026" (30 / 1.15078 = 26.07).
  struct Row {
    const char* name;
    Settings settings;
    bool validFix;
    const char* field;
    std::vector<std::string> decodeAprs;
    std::optional<std::array<int, 3>> phg;
    double alt, speedMph, course;
  };
  const Row rows[] = {
      {"plain", {{"Lat", "51.5"}, {"Lon", "-0.25"}, {"Symbol", "9"}}, false,
       "!5130.00N/00015.00W>", {"N 51 30.0000, W 000 15.0000", "normal car"}, {}, -1000, -1000,
       -1000},
      {"phg",
       {{"Lat", "51.5"}, {"Lon", "-0.25"}, {"Symbol", "6"}, {"Power", "25"}, {"Height", "20"},
        {"Gain", "3"}, {"Directivity", "90"}, {"Comment", "home"}},
       false, "!5130.00N/00015.00W-PHG5132home", {"25 W height=20 3dBi E", "House", "home"},
       std::array<int, 3>{25, 20, 3}, -1000, -1000, -1000},
      // A fix with speed and course: course/speed in knots, no PHG.
      {"moving",
       {{"Lat", "45.999999"}, {"Lon", "-0.5"}, {"Symbol", "9"}, {"Alt", "1234"}, {"Speed", "30"},
        {"Course", "90"}, {"Power", "25"}, {"Height", "20"}, {"Comment", "mobile"}},
       true, "!4600.00N/00030.00W>090/026/A=001234mobile",
       {"N 46 00.0000, W 000 30.0000", "30 MPH, course 90", "alt 1234 ft", "mobile"}, {}, 1234,
       30, 90},
      // Without a fix the same settings give PHG.
      {"parked",
       {{"Lat", "45.999999"}, {"Lon", "-0.5"}, {"Symbol", "9"}, {"Speed", "30"}, {"Course", "90"},
        {"Power", "25"}, {"Height", "20"}},
       false, "!4600.00N/00030.00W>PHG5100", {"25 W height=20 0dBi omni"},
       std::array<int, 3>{25, 20, 0}, -1000, -1000, -1000},
      // Beyond the top digit: 100 W and 6000 ft take the digit 9; a gain
      // beyond 9 counts as 0.
      {"strong",
       {{"Lat", "-33.8688"}, {"Lon", "151.2093"}, {"Symbol", "1"}, {"Power", "100"},
        {"Height", "6000"}, {"Gain", "12"}},
       false, "!3352.13S/15112.56E#PHG9900", {"S 33 52.1300, E 151 12.5600", "81 W height=5120"},
       std::array<int, 3>{81, 5120, 0}, -1000, -1000, -1000},
      {"origin", {{"Lat", "0"}, {"Lon", "0"}, {"Symbol", "-1"}, {"Power", "0"}, {"Height", "20"}},
       false, "!0000.00N/00000.00E)", {"N 00 00.0000, E 000 00.0000"}, {}, -1000, -1000, -1000},
  };
  // All six lines are decoded in one batch before the loop; ExpectDecodes then reads them from the
  // cache.
  std::vector<std::string> lines;
  for (const Row& r : rows) lines.push_back(Line(QString::fromLatin1(r.field)));
  Decoded(lines);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const StringTable s = Table(r.settings);
    // validFix chooses between course/speed and PHG: "moving" and "parked" share settings and
    // differ only in this flag.
    const QString field = OwnPositionReport(s, r.validFix);
    ASSERT_EQ(field, QString::fromLatin1(r.field));
    const std::string line = Line(field);
    ExpectDecodes(line, r.decodeAprs);

    const Parsed p = Parse(line);
    ASSERT_TRUE(p.pos);
    // 1/6000 degree is one hundredth of a minute, the resolution of the position text.
    EXPECT_NEAR(p.pos->first, s.Item("Lat").toDouble(), 1.0 / 6000);
    EXPECT_NEAR(p.pos->second, s.Item("Lon").toDouble(), 1.0 / 6000);
    // The "phg" row shows the parser's comment excludes the PHG group: it reports "home", not
    // "PHG5132home".
    EXPECT_EQ(p.comment, s.Item("Comment").toStdString());
    EXPECT_EQ(p.phg, r.phg);
    if (r.speedMph > -999) {
      // The field rounds to whole knots, so the mph value is only near: 26 × 1.15078 = 29.92,
      // within 1 of 30.
      EXPECT_NEAR(p.speed * 1.15078, r.speedMph, 1.0);
      EXPECT_EQ(p.course, r.course);
    }
    if (r.alt > -999) {
      // Exact, since the /A= group carries whole feet.
      EXPECT_EQ(p.alt, r.alt);
    }
  }
}

TEST(PacketFormats, OwnPositionRefusals) {
  const Settings base = {{"Lat", "51.5"}, {"Lon", "-0.25"}, {"Symbol", "9"}};
  // Extra pairs are appended after the base ones, so a repeated key takes over from the base
  // value.
  auto with = [&](Settings extra) {
    Settings s = base;
    for (auto& e : extra) s.push_back(e);
    return Table(s);
  };
  // Settings that are not numbers end the beacon.
  EXPECT_THROW(OwnPositionReport(with({{"Lat", ""}}), false), RuntimeError);
  EXPECT_THROW(OwnPositionReport(with({{"Lon", "east"}}), false), RuntimeError);
  EXPECT_THROW(OwnPositionReport(with({{"Symbol", ""}}), false), RuntimeError);
  EXPECT_THROW(OwnPositionReport(with({{"Alt", "high"}}), false), RuntimeError);
  // A value that parses but is out of range gives PacketFieldError; text that is not a number
  // gives RuntimeError.
  EXPECT_THROW(OwnPositionReport(with({{"Lat", "91"}}), false), PacketFieldError);
  // 1000000 ft does not fit the six digits of the /A= group, e.g. "A=001234".
  EXPECT_THROW(OwnPositionReport(with({{"Alt", "1000000"}}), false), PacketFieldError);
  // 43 characters of extension and comment pass; 44 do not.
  const QString c43(43, QLatin1Char('x')), c36(36, QLatin1Char('x'));
  EXPECT_NO_THROW(OwnPositionReport(with({{"Comment", c43.toLatin1().constData()}}), false));
  EXPECT_THROW(OwnPositionReport(with({{"Comment", (c43 + "x").toLatin1().constData()}}), false),
               CommentTooLongError);
  EXPECT_THROW(OwnPositionReport(with({{"Power", "25"}, {"Height", "20"},
                                       {"Comment", (c36 + "x").toLatin1().constData()}}),
                                 false),
               CommentTooLongError);
  // Checks the error's text. The throw itself is already required by the earlier expectation with
  // the same comment.
  try {
    OwnPositionReport(with({{"Comment", (c43 + "x").toLatin1().constData()}}), false);
  } catch (const CommentTooLongError& e) {
    EXPECT_EQ(QString::fromStdString(e.Description()), kCommentTooLongMessage);
  }
}

TEST(PacketFormats, OwnWeatherBeacon) {
  struct Row {
    const char* name;
    Settings settings;
    const char* field;
    std::vector<std::string> decodeAprs, absent;
    std::array<double, 6> ours;  // direction, gust, temperature, 24 h rain, humidity, pressure
  };
  // Wind direction, speed and gust are the shared base for every row, with the other values added
  // per row.
  const Settings wind = {{"WindDir", "220"}, {"WindSpeed", "4"}, {"Gust", "5"}};
  auto plus = [&](Settings extra) {
    Settings s = wind;
    for (auto& e : extra) s.push_back(e);
    return s;
  };
  // Traces: Rain24 goes to p and Rain12 to P, which decode_aprs calls "since midnight". Pressure
  // 9900 is read back as 990 and 10132 as 1013.2. Humidity 100 is written "h00". Rain24 125 is
  // read back as 1.25. Temperature -15.4 is written "t-15".
  const Row rows[] = {
      {"full",
       plus({{"Temperature", "77"}, {"Rain1", "0"}, {"Rain24", "0"}, {"Rain12", "0"},
             {"Humidity", "50"}, {"Pressure", "9900"}}),
       "_10090556c220s004g005t077r000p000P000h50b09900",
       {"wind 4.0 mph, direction 220, gust 5, temperature 77, rain 0.00 in last hour, rain 0.00 "
        "in last 24 hours, rain 0.00 since midnight, humidity 50, barometer 29.24"},
       {},
       {220, 5, 77, 0, 50, 990}},
      // Empty settings leave their fields empty: no humidity 100, no barometer 0.
      {"sparse", plus({{"Temperature", "-5"}}), "_10090556c220s004g005t-05r...p...P...h..b.....",
       {"direction 220", "temperature -5"},
       {"humidity", "barometer", "rain"},
       {220, 5, -5, 0, 0, 0}},
      {"wet",
       plus({{"Temperature", "-15.4"}, {"Rain1", "1"}, {"Rain24", "125"}, {"Rain12", "999"},
             {"Humidity", "100"}, {"Pressure", "10132"}}),
       "_10090556c220s004g005t-15r001p125P999h00b10132",
       {"temperature -15", "rain 0.01 in last hour", "rain 1.25 in last 24 hours",
        "rain 9.99 since midnight", "humidity 100", "barometer 29.92"},
       {},
       {220, 5, -15, 1.25, 100, 1013.2}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // kUtc supplies the "_10090556" timestamp that opens every expected field.
    const QString field = OwnWeatherReport(Table(r.settings), kUtc);
    ASSERT_EQ(field, QString::fromLatin1(r.field));
    const std::string line = Line(field);
    ExpectDecodes(line, r.decodeAprs, r.absent);
    const Parsed p = Parse(line);
    ASSERT_TRUE(p.weather);
    EXPECT_EQ((*p.weather)[0], r.ours[0]);
    // Index 1 is compared with the gust, 5, not the wind speed, 4.
    EXPECT_EQ((*p.weather)[1], r.ours[1]);  // our parser reports the gust
    EXPECT_EQ((*p.weather)[2], r.ours[2]);
    if (std::string(r.name) != "sparse") {  // our parser reads dots as 0
      EXPECT_NEAR((*p.weather)[3], r.ours[3], 1e-9);
      EXPECT_EQ((*p.weather)[4], r.ours[4]);
      EXPECT_NEAR((*p.weather)[5], r.ours[5], 1e-9);
    }
  }
}

TEST(PacketFormats, WeatherValuesThatDoNotFit) {
  const Settings base = {{"WindDir", "220"}, {"WindSpeed", "4"}, {"Gust", "5"},
                         {"Temperature", "77"}};
  struct Row {
    const char* key;
    const char* value;
  } bad[] = {{"Temperature", "-100"}, {"Temperature", "1000"}, {"WindDir", "361"},
             {"WindSpeed", "-1"},     {"Rain1", "1000"},       {"Rain24", "-1"},
             {"Humidity", "-1"},      {"Pressure", "100000"},  {"Gust", "1000"}};
  // Each bad value is appended to a valid base and must give PacketFieldError. For example, -100
  // needs four characters where the field holds three, as in "t-05", and 100000 exceeds the five
  // pressure digits.
  for (const Row& r : bad) {
    Settings s = base;
    s.push_back({r.key, r.value});
    EXPECT_THROW(OwnWeatherReport(Table(s), kUtc), PacketFieldError) << r.key << " " << r.value;
  }
  // The four wind and temperature values are required; others must be numbers.
  for (const char* key : {"WindDir", "WindSpeed", "Gust", "Temperature"}) {
    Settings s = base;
    s.push_back({key, ""});
    EXPECT_THROW(OwnWeatherReport(Table(s), kUtc), RuntimeError) << key;
  }
  // An optional value may be absent, as in the "sparse" row, but text that is not a number is
  // refused.
  Settings s = base;
  s.push_back({"Pressure", "high"});
  EXPECT_THROW(OwnWeatherReport(Table(s), kUtc), RuntimeError);
}

TEST(PacketFormats, StatusObjectAndMessages) {
  ObjectValues leader;
  leader.name = QStringLiteral("LEADER");
  leader.latitude = 51.5;
  leader.longitude = -0.25;
  leader.symbolIndex = 1;
  // Day 9, 23:45 UTC appears in objects as "092345z".
  const QDateTime at(QDate(2026, 12, 9), QTime(23, 45), QTimeZone::utc());
  // Copied from leader, so only the kill flag, name, altitude and comment differ.
  ObjectValues killed = leader;
  killed.live = false;
  killed.name = QStringLiteral("ABC");
  killed.altitude = 1234;
  killed.comment = QStringLiteral("gone");

  struct Row {
    QString field;
    const char* expected;
    std::vector<std::string> decodeAprs;
  };
  // Object names are padded to nine characters, with '*' for live and '_' for killed. Message
  // addressees are padded to nine as well, while an 11-character address like LONGADDRESS is
  // written in full; decode_aprs is asked about nothing for that last row.
  const Row rows[] = {
      {ObjectReport(leader, at), ";LEADER   *092345z5130.00N\\00015.00W^",
       {"Object, \"LEADER\"", "N 51 30.0000, W 000 15.0000"}},
      {ObjectReport(killed, at), ";ABC      _092345z5130.00N\\00015.00W^/A=001234gone",
       {"Killed Object, \"ABC\"", "alt 1234 ft", "gone"}},
      {StatusReport(QStringLiteral("on the air")), ">on the air", {"Status Report", "on the air"}},
      {MessageInfoField(QStringLiteral("ABCDEF"), QStringLiteral("Hi"), QStringLiteral("7")),
       ":ABCDEF   :Hi{7", {"APRS Message 7 for \"ABCDEF\""}},
      {MessageInfoField(QStringLiteral("ABCDEF"), QStringLiteral("ack7"), {}), ":ABCDEF   :ack7",
       {"ACK message 7 for \"ABCDEF\""}},
      {MessageInfoField(QStringLiteral("BLN1"), QStringLiteral("Net at 8"), {}), ":BLN1     :Net at 8",
       {"for \"BLN1\"", "Net at 8"}},
      {MessageInfoField(QStringLiteral("LONGADDRESS"), QStringLiteral("x"), QStringLiteral("12345")),
       ":LONGADDRESS:x{12345", {}},
  };
  // One batch to the decoder for all rows before the per-row checks.
  std::vector<std::string> lines;
  for (const Row& r : rows) lines.push_back(Line(r.field));
  Decoded(lines);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.expected);
    ASSERT_EQ(r.field, QString::fromLatin1(r.expected));
    ExpectDecodes(Line(r.field), r.decodeAprs);
  }
  // Our parser, row by row.
  Parsed o = Parse(Line(rows[0].field));
  EXPECT_EQ(o.objectName, "LEADER");
  EXPECT_EQ(o.objectLive, 1);
  ASSERT_TRUE(o.pos);
  EXPECT_NEAR(o.pos->first, 51.5, 1e-4);
  o = Parse(Line(rows[1].field));
  EXPECT_EQ(o.objectName, "ABC");
  EXPECT_EQ(o.objectLive, 0);
  EXPECT_EQ(Parse(Line(rows[2].field)).status, "on the air");
  const Parsed m = Parse(Line(rows[3].field));
  EXPECT_EQ(m.recipient, "ABCDEF");
  EXPECT_EQ(m.message, "Hi");
  EXPECT_EQ(m.messageId, "7");
  EXPECT_EQ(Parse(Line(rows[4].field)).message, "ack7");

  // An object comment counts with the altitude group against 43 characters.
  killed.comment = QString(34, QLatin1Char('x'));
  EXPECT_NO_THROW(ObjectReport(killed, at));
  killed.comment += QLatin1Char('x');
  EXPECT_THROW(ObjectReport(killed, at), CommentTooLongError);

}

// The tactical call is used only when BeaconTactical is "True" and Tactical is not empty;
// otherwise the Call preset by Table is returned.
TEST(PacketFormats, BeaconSourceAndCompleteness) {
  EXPECT_EQ(BeaconSourceCall(Table({{"BeaconTactical", "True"}, {"Tactical", "EOC"}})),
            QStringLiteral("EOC"));
  EXPECT_EQ(BeaconSourceCall(Table({{"BeaconTactical", "True"}, {"Tactical", ""}})),
            QStringLiteral("N0CALL"));
  EXPECT_EQ(BeaconSourceCall(Table({{"BeaconTactical", "False"}, {"Tactical", "EOC"}})),
            QStringLiteral("N0CALL"));
  // Position needs both Lat and Lon; weather needs all four of wind direction, speed, gust and
  // temperature.
  EXPECT_TRUE(OwnPositionComplete(Table({{"Lat", "1"}, {"Lon", "2"}})));
  EXPECT_FALSE(OwnPositionComplete(Table({{"Lat", "1"}})));
  EXPECT_FALSE(OwnWeatherComplete(Table({{"WindDir", "1"}, {"WindSpeed", "1"}, {"Gust", "1"}})));
  EXPECT_TRUE(OwnWeatherComplete(
      Table({{"WindDir", "1"}, {"WindSpeed", "1"}, {"Gust", "1"}, {"Temperature", "1"}})));
}
