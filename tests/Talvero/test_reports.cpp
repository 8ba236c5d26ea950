/*
 * Decoder table tests for status reports, messages, capability reports, objects and items. Each
 * RunTable row pairs a raw packet with the exact ordered list of event strings the decoder must
 * emit. A Packet(raw) entry marks where a rejected packet or field is reported, and the rows show
 * whether decoding continues after it. A value of -1000 marks an absent reading throughout the
 * events.
 */
#include "DecoderTable.h"

namespace {

using decoder_table::Packet;
using decoder_table::RunTable;

// The two -1000 fields are the coordinates, which a status packet never carries.
std::string Status(const std::string& text) {
    return "ReportStatus(N0CALL,APRS,WIDE2-2,-1000,-1000," + text + ")";
}

// Per the table, the beam group "^B7" gives 110 and 490 and "^36" gives 30 and 360. The first
// character counts tens of degrees, with letters continuing past 9, and the second gives ten times
// its square. A beam group shorter than two characters emits no power event but is still stripped
// from the text. A time with a blank instead of z still reads as Zulu. Day 99 is reported as a bad
// packet while the status text is still emitted. A locator needs valid letters and digits, a
// symbol, then a blank or the end; otherwise the whole text is the status.
TEST(StatusReports, Forms) {
    const std::string h = "N0CALL>APRS,WIDE2-2:";
    RunTable({
        {h + ">IO91SX/G Net on 145.500^B7",
         {"ReportStatusGrid(N0CALL,APRS,IO91SX,Default)", "ReportStatusPower(N0CALL,APRS,110,490)",
          Status("Net on 145.500")}},
        {h + ">JO62QN/- QTH", {"ReportStatusGrid(N0CALL,APRS,JO62QN,House)", Status("QTH")}},
        {h + ">092345zOn the air",
         {"ReportStatusTime(N0CALL,APRS,9,23,45,Zulu)", Status("On the air")}},
        {h + ">092345 On the air",
         {"ReportStatusTime(N0CALL,APRS,9,23,45,Zulu)", Status("On the air")}},
        {h + ">992345zOn the air", {Packet(h + ">992345zOn the air"), Status("On the air")}},
        {h + ">092345z^^Net^36", {"ReportStatusTime(N0CALL,APRS,9,23,45,Zulu)",
                                  "ReportStatusPower(N0CALL,APRS,30,360)", Status("Net")}},
        {h + ">Hello world^56", {"ReportStatusPower(N0CALL,APRS,50,360)", Status("Hello world")}},
        {h + ">Just text, no beam^", {Status("Just text, no beam")}},
        {h + ">Short beam group^B", {Status("Short beam group")}},
        {h + ">", {Status("")}},
        // The locator form needs a well-formed locator, the symbol, then a
        // blank or the end; anything else is plain text, whole.
        {h + ">IO91/G Net", {"ReportStatusGrid(N0CALL,APRS,IO91,Default)", Status("Net")}},
        {h + ">io91sx/-", {"ReportStatusGrid(N0CALL,APRS,io91sx,House)", Status("")}},
        {h + ">In the shack", {Status("In the shack")}},
        {h + ">On the air", {Status("On the air")}},
        {h + ">EmComm exercise", {Status("EmComm exercise")}},
        {h + ">ZZ91SX/G Net", {Status("ZZ91SX/G Net")}},
        {h + ">IO91SY/G Net", {Status("IO91SY/G Net")}},
        {h + ">IO91SX/GNet", {Status("IO91SX/GNet")}},
    });
}

// The nine-character recipient field is trimmed of trailing blanks. The text after the last '{'
// becomes the message number, so the colons in "time: 12:30" stay in the text. Acknowledgements
// and rejections are reported as ordinary text. A recipient field made only of blanks, or a field
// too short, rejects the whole packet.
TEST(Messages, RecipientTextAndNumber) {
    const std::string h = "N1ABC>APRS,TCPIP*:";
    auto msg = [](const std::string& args) {
        return "ReportAprsMsg(N1ABC,APRS,TCPIP*," + args + ")";
    };
    RunTable({
        {h + ":N0CALL   :Hello{12", {msg("N0CALL,Hello,12")}},
        {h + ":N0CALL-9 :Hello, are you there?", {msg("N0CALL-9,Hello, are you there?,")}},
        {h + ":N0CALL   :ack12", {msg("N0CALL,ack12,")}},
        {h + ":N0CALL   :rej7", {msg("N0CALL,rej7,")}},
        {h + ":BLN1     :Net tonight at 8", {msg("BLN1,Net tonight at 8,")}},
        {h + ":N0CALL   :", {msg("N0CALL,,")}},
        {h + ":N0CALL   :time: 12:30{A1", {msg("N0CALL,time: 12:30,A1")}},
        {h + "::::", {Packet(h + "::::")}},
        {h + ":         :Hello", {Packet(h + ":         :Hello")}},
    });
}

// Counters with no digits after '=' are dropped from the summary, and the IGATE flag stays. An
// unknown capability such as "<ABC" yields no event at all, not even a bad-packet report.
TEST(Capabilities, CountersAndIgate) {
    const std::string h = "N0CALL>APRS:";
    RunTable({
        {h + "<IGATE,MSG_CNT=12,LOC_CNT=5",
         {"ReportCapabilities(N0CALL,APRS,,Igate, Msgs sent: 12, Local stations: 5)"}},
        {h + "<MSG_CNT=3,LOC_CNT=44", {"ReportCapabilities(N0CALL,APRS,,, Msgs sent: 3, Local stations: 44)"}},
        {h + "<IGATE,MSG_CNT=,LOC_CNT=x", {"ReportCapabilities(N0CALL,APRS,,Igate)"}},
        {h + "<ABC", {}},
    });
}

// A position of an object or item at 49.05833 -72.02916.
const std::string kPos = "4903.50N/07201.75W";
// This is kPos as decoded: 49 + 3.50/60 and -(72 + 1.75/60), both truncated to five decimals.
const std::string kLatLon = "49.05833,-72.02916";
const std::string kObjectHeader = "N0CALL>APRS,WIDE1-1:";
// The fields are month, day, hour, minute and second, then the zone and category. A DDHHMMz time
// has no month and no seconds, so those fields are -1.
const std::string kZulu = "-1,9,23,45,-1,Zulu,Positions";  // 09 23:45 Zulu

// Expected events for an object or item with no extension data. There is an optional time event,
// then the position with an empty comment, then the object/item event naming the sender. live is 1
// for the '*' or '!' marker and 0 for '_'.
std::vector<std::string> ObjectEvents(const std::string& name, const std::string& time,
                                      const std::string& symbol, int live) {
    std::vector<std::string> out;
    if (!time.empty()) out.push_back("ReportTime(" + name + ",APRS," + kLatLon + "," + time + ")");
    out.push_back("ReportPos(" + name + ",APRS,WIDE1-1," + kLatLon + "," + symbol + ",)");
    out.push_back("ReportObjectItem(" + name + ",APRS," + kLatLon + ",N0CALL," +
                  std::to_string(live) + ")");
    return out;
}

// The events come in this order: time, course/speed extension, position, object. A '/' time reads
// as Local. An 'h' time gives hour, minute and second with no day and an empty zone. An unknown
// time letter emits no time event and no error. A compressed position follows the same path.
TEST(Objects, NamesMarkersAndTimes) {
    const std::string& h = kObjectHeader;
    const std::string& zulu = kZulu;
    RunTable({
        {h + ";LEADER   *092345z" + kPos + ">088/036",
         {"ReportTime(LEADER,APRS," + kLatLon + "," + zulu + ")",
          "ReportPosExt(LEADER,APRS," + kLatLon + ",-1000,36,88)",
          "ReportPos(LEADER,APRS,WIDE1-1," + kLatLon + ",Car,)",
          "ReportObjectItem(LEADER,APRS," + kLatLon + ",N0CALL,1)"}},
        {h + ";LEADER   _092345z" + kPos + ">", ObjectEvents("LEADER", zulu, "Car", 0)},
        {h + ";LEADER   *092345/" + kPos + ">",
         ObjectEvents("LEADER", "-1,9,23,45,-1,Local,Positions", "Car", 1)},
        {h + ";LEADER   *234517h" + kPos + ">",
         ObjectEvents("LEADER", "-1,-1,23,45,17,,Positions", "Car", 1)},
        {h + ";LEADER   *111111x" + kPos + ">", ObjectEvents("LEADER", "", "Car", 1)},
        // Names are the whole 9-character field without trailing blanks.
        {h + ";MY OBJ   *092345z" + kPos + ">", ObjectEvents("MY OBJ", zulu, "Car", 1)},
        {h + ";MY CAR   *092345z" + kPos + ">", ObjectEvents("MY CAR", zulu, "Car", 1)},
        {h + ";MY_OBJ   *092345z" + kPos + ">", ObjectEvents("MY_OBJ", zulu, "Car", 1)},
        {h + ";A*B!C_D9X*092345z" + kPos + ">", ObjectEvents("A*B!C_D9X", zulu, "Car", 1)},
        {h + ";LEADER   *092345z/5L!!<*e7>7P[",
         {"ReportTime(LEADER,APRS,49.5,-72.75," + zulu + ")",
          "ReportPos(LEADER,APRS,WIDE1-1,49.5,-72.75,Car,)",
          "ReportObjectItem(LEADER,APRS,49.5,-72.75,N0CALL,1)"}},
    });
}

// A '_' symbol followed by a weather tail gives a weather event before the position. The gust 005
// becomes the wind speed 5. A bad marker, a blank name, a name field short of nine characters, a
// missing symbol or a bad hemisphere rejects the whole object.
TEST(Objects, WeatherAndRejects) {
    const std::string& h = kObjectHeader;
    const std::string& zulu = kZulu;
    RunTable({
        {h + ";WXOBJ    *092345z" + kPos + "_220/004g005t077",
         {"ReportTime(WXOBJ,APRS," + kLatLon + "," + zulu + ")",
          "ReportWeather(WXOBJ,APRS,WIDE1-1," + kLatLon + ",220,5,77,-1000,-1000,-1000)",
          "ReportPos(WXOBJ,APRS,WIDE1-1," + kLatLon + ",Weather,)",
          "ReportObjectItem(WXOBJ,APRS," + kLatLon + ",N0CALL,1)"}},
        // A bad time is reported and decoding goes on.
        {h + ";LEADER   *992345z" + kPos + ">",
         {Packet(h + ";LEADER   *992345z" + kPos + ">"), "ReportPos(LEADER,APRS,WIDE1-1," +
          kLatLon + ",Car,)", "ReportObjectItem(LEADER,APRS," + kLatLon + ",N0CALL,1)"}},
        {h + ";LEADER   x092345z" + kPos + ">", {Packet(h + ";LEADER   x092345z" + kPos + ">")}},
        {h + ";         *092345z" + kPos + ">", {Packet(h + ";         *092345z" + kPos + ">")}},
        {h + ";LEADER   *092345z" + kPos, {Packet(h + ";LEADER   *092345z" + kPos)}},
        {h + ";LEADER *092345z" + kPos + ">", {Packet(h + ";LEADER *092345z" + kPos + ">")}},
        {h + ";LEADER   *092345z4903.50X/07201.75W>",
         {Packet(h + ";LEADER   *092345z4903.50X/07201.75W>")}},
    });
}

// An item name runs to the first '!' or '_' and must be 3 to 9 characters long, and it may contain
// blanks, '#' and '*'. Items carry no time. Text after the symbol becomes the position comment.
// After a weather tail, the station code "xDvs" becomes the comment "Davis weather station".
TEST(Items, NamesAndPositions) {
    const std::string& h = kObjectHeader;
    RunTable({
        {h + ")AID#2!" + kPos + "A", ObjectEvents("AID#2", "", "Default", 1)},
        {h + ")AID#2_" + kPos + "A", ObjectEvents("AID#2", "", "Default", 0)},
        {h + ")AID 2!" + kPos + "-", ObjectEvents("AID 2", "", "House", 1)},
        {h + ")A*B!" + kPos + ">", ObjectEvents("A*B", "", "Car", 1)},
        {h + ")NINECHARS!" + kPos + ">", ObjectEvents("NINECHARS", "", "Car", 1)},
        {h + ")AID#2!" + kPos + ">088/036Convoy",
         {"ReportPosExt(AID#2,APRS," + kLatLon + ",-1000,36,88)",
          "ReportPos(AID#2,APRS,WIDE1-1," + kLatLon + ",Car,Convoy)",
          "ReportObjectItem(AID#2,APRS," + kLatLon + ",N0CALL,1)"}},
        {h + ")WXITEM_" + kPos + "_220/004g005t-03xDvs",
         {"ReportWeather(WXITEM,APRS,WIDE1-1," + kLatLon + ",220,5,-3,-1000,-1000,-1000)",
          "ReportPos(WXITEM,APRS,WIDE1-1," + kLatLon + ",Weather,Davis weather station)",
          "ReportObjectItem(WXITEM,APRS," + kLatLon + ",N0CALL,0)"}},
        {h + ")AID#2!/5L!!<*e7>7P[",
         {"ReportPos(AID#2,APRS,WIDE1-1,49.5,-72.75,Car,)",
          "ReportObjectItem(AID#2,APRS,49.5,-72.75,N0CALL,1)"}},
        // Names of 1-2 or over 9 characters, no marker, too short, bad position.
        {h + ")AB!" + kPos + ">", {Packet(h + ")AB!" + kPos + ">")}},
        {h + ")TENLETTERS!" + kPos + ">", {Packet(h + ")TENLETTERS!" + kPos + ">")}},
        {h + ")AID#2 " + kPos + ">", {Packet(h + ")AID#2 " + kPos + ">")}},
        {h + ")AID#2!4903.50N", {Packet(h + ")AID#2!4903.50N")}},
        {h + ")AID#2!4903.50N/07201.75X>", {Packet(h + ")AID#2!4903.50N/07201.75X>")}},
    });
}

}  // namespace
