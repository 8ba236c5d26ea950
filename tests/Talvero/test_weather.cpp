#include "DecoderTable.h"

namespace {

using decoder_table::Packet;
using decoder_table::RunTable;

constexpr int kDigits = 10;  // weather values are products of decimal factors

std::string Wx(const std::string& values) {
    return "ReportWeather(N0CALL,APRS,WIDE2-1,-1000,-1000," + values + ")";
}

// Weather after a position at `at`, then the position with the station type.
std::vector<std::string> WxAt(const std::string& at, const std::string& values,
                              const std::string& station) {
    return {"ReportWeather(N0CALL,APRS,WIDE2-1," + at + "," + values + ")",
            "ReportPos(N0CALL,APRS,WIDE2-1," + at + ",Weather," + station + ")"};
}

TEST(Weather, PositionlessLetterFields) {
    const std::string head = "N0CALL>APRS,WIDE2-1:_10090556";
    const std::string time = "ReportTime(N0CALL,APRS,-1000,-1000,10,9,5,56,-1,Zulu,Weather)";
    RunTable({
        // The wind speed reported is the gust (g), not the sustained speed (s).
        {head + "c220s004g005t077r000p000P000h50b09900", {time, Wx("220,5,77,0,50,990")}},
        {head + "c220s004g005t-05r000p012P000h50b10132", {time, Wx("220,5,-5,0.12,50,1013.2")}},
        // Placeholders (dots or blanks) are sensors the station lacks: no
        // reading, never 0. Absent optional fields are missing too.
        {head + "c...s...g...t077", {time, Wx("-1,-1000,77,-1000,-1000,-1000")}},
        {head + "c220s004g005t...r...p...P...h..b.....",
         {time, Wx("220,5,-1000,-1000,-1000,-1000")}},
        {head + "c220s   g   t   h  b     ", {time, Wx("220,-1000,-1000,-1000,-1000,-1000")}},
        {head + "c220s004g005t077p001", {time, Wx("220,5,77,0.01,-1000,-1000")}},
        // Humidity 00 stands for 100 %.
        {head + "c220s004g005t077h00b10132", {time, Wx("220,5,77,-1000,100,1013.2")}},
        {head + "c220s004g005t077h..", {time, Wx("220,5,77,-1000,-1000,-1000")}},
        // Only the data block is read, not the comment after it.
        {head + "c220s004g005t077 Weather station, bp 1013",
         {time, Wx("220,5,77,-1000,-1000,-1000")}},
        {head + "c220s004g005t077r000p012P012h85b10132eMB51 hp",
         {time, Wx("220,5,77,0.12,85,1013.2")}},
        {head + "c220s004g005t077h01", {time, Wx("220,5,77,-1000,1,-1000")}},
        // Direction, gust and temperature are required.
        {head + "c220s004g005r000", {time, Packet(head + "c220s004g005r000")}},
        {head + "c220s004t077", {time, Packet(head + "c220s004t077")}},
        // A time out of range is reported and decoding goes on.
        {"N0CALL>APRS,WIDE2-1:_13090556c220s004g005t077",
         {Packet("N0CALL>APRS,WIDE2-1:_13090556c220s004g005t077"),
          Wx("220,5,77,-1000,-1000,-1000")}},
    }, kDigits);
}

TEST(Weather, UltimeterRecords) {
    RunTable({
        // Packet form: wind 0x31 tenths of km/h -> 3.0 mph, direction 0x37
        // in 256ths of a turn -> 77 degrees, temperature 0x2CE -> 71.8 F, pressure 0x2710 -> 1000.0 mbar,
        // humidity 0x3E8 -> 100.0 %, rain 0x64 -> 1.0 in.
        {"N0CALL>APRS,WIDE2-1:$ULTW0031003702CE00692710000086A0000103E8011901CC00640005",
         {Wx("77,3,71.8,1,100,1000")}},
        // A direction calibration sets the high byte; north and the last
        // step before it.
        {"N0CALL>APRS,WIDE2-1:$ULTW0031FF3702CE", {Wx("77,3,71.8,-1000,-1000,-1000")}},
        {"N0CALL>APRS,WIDE2-1:$ULTW0031000002CE", {Wx("0,3,71.8,-1000,-1000,-1000")}},
        {"N0CALL>APRS,WIDE2-1:$ULTW003100FF02CE", {Wx("359,3,71.8,-1000,-1000,-1000")}},
        // Negative temperatures are two's complement: 0xFFCE -> -5.0 F.
        {"N0CALL>APRS,WIDE2-1:$ULTW00310037FFCE00692710000086A0000103E8011901CC00640005",
         {Wx("77,3,-5,1,100,1000")}},
        // Sensors the station lacks are dashes; a short record misses the rest.
        {"N0CALL>APRS,WIDE2-1:$ULTW--------------------------------------------------",
         {Wx("-1,-1000,-1000,-1000,-1000,-1000")}},
        {"N0CALL>APRS,WIDE2-1:$ULTW00310037", {Wx("77,3,-1000,-1000,-1000,-1000")}},
        // Logging form (after "!!"): indoor temperature and humidity follow
        // the pressure, so outdoor humidity is at 24 and today's rain at 40;
        // the date, time and wind average are not read.
        {"N0CALL>APRS,WIDE2-1:!!000000A600B5000027C702BC02580190001C01D500120017",
         {Wx("233,0,18.1,0.18,60,1018.3")}},
        {"N0CALL>APRS,WIDE2-1:!!000000A600B50000----------------001C01D500000017",
         {Wx("233,0,18.1,0,-1000,-1000")}},
        {"N0CALL>APRS,WIDE2-1:!!000000A600B5000027C702BC02580190001C01D5",
         {Wx("233,0,18.1,-1000,60,1018.3")}},
    }, kDigits);
}

TEST(Weather, AfterAPosition) {
    const std::string pos = "N0CALL>APRS,WIDE2-1:!4903.50N/07201.75W_";
    auto report = [](const std::string& values, const std::string& station) {
        return WxAt("49.05833,-72.02916", values, station);
    };
    RunTable({
        {pos + "220/004g005t077r000p000P000h50b09900xRSW",
         report("220,5,77,0,50,990", "RadioShack weather station")},
        {pos + "220/004g005t-05r000p000P000h50b09900wDvs",
         report("220,5,-5,0,50,990", "Davis weather station")},
        {pos + "220/004g005t055h00", report("220,5,55,-1000,100,-1000", "")},
        // Letter order does not matter once the g stands past DDD/SSS.
        {pos + "220/004t077g005HKT", report("220,5,77,-1000,-1000,-1000", "Heathkit weather station")},
        {pos + "220/004g005t077U2k", report("220,5,77,-1000,-1000,-1000", "Ultimeter weather station")},
        {pos + "220/004g005t077PIC", report("220,5,77,-1000,-1000,-1000", "PIC device")},
        {pos + "220/004g005t077", report("220,5,77,-1000,-1000,-1000", "")},
        // Fields written as placeholders are missing; the others still count.
        {pos + "090/000g...t045", report("90,-1000,45,-1000,-1000,-1000", "")},
        {pos + ".../...g...t045r...p...P...h..b.....",
         report("-1,-1000,45,-1000,-1000,-1000", "")},
        {pos + "c...s...g...t072", report("-1,-1000,72,-1000,-1000,-1000", "")},
        {pos + "c180s002g008t072h45b10150", report("180,8,72,-1000,45,1015", "")},
        // Letters in the comment are no readings.
        {pos + "220/004g005t077 Weather station, hp bp",
         report("220,5,77,-1000,-1000,-1000", "")},
        {pos + "220/004g005t077h50b10132 bp 1020 Dvs",
         report("220,5,77,-1000,50,1013.2", "Davis weather station")},
        // Course and speed, not weather: no gust, no temperature, or a g
        // inside DDD/SSS.
        {pos + "088/036",
         {"ReportPosExt(N0CALL,APRS,49.05833,-72.02916,-1000,36,88)",
          "ReportPos(N0CALL,APRS,WIDE2-1,49.05833,-72.02916,Weather,)"}},
        {pos + "088/036g005 no temp",
         {"ReportPos(N0CALL,APRS,WIDE2-1,49.05833,-72.02916,Weather,088/036g005 no temp)"}},
        {pos + "22/g05t077 wx",
         {"ReportPos(N0CALL,APRS,WIDE2-1,49.05833,-72.02916,Weather,22/g05t077 wx)"}},
    }, kDigits);
}

TEST(Weather, AfterACompressedPosition) {
    const std::string head = "N0CALL>APRS,WIDE2-1:";
    const std::string pos = head + "=/5L!!<*e7_";  // 49.5 -72.75, weather symbol
    auto report = [](const std::string& values, const std::string& station) {
        return WxAt("49.5,-72.75", values, station);
    };
    auto plain = [](const std::string& symbol, const std::string& comment) {
        return std::vector<std::string>{
            "ReportPos(N0CALL,APRS,WIDE2-1,49.5,-72.75," + symbol + "," + comment + ")"};
    };
    // The wind direction comes from the course byte (e: 68 x 4 = 272
    // degrees). The wind speed reported is the gust, as after an uncompressed
    // position; the speed byte is not reported. The comment is the station
    // type, as after an uncompressed position.
    const std::string sv4ikl = "SV4IKL-2>APU25N,WIDE2-2,qAR,SV6EXB-1:";
    const std::string svAt = "39.64333,22.41716";
    RunTable({
        {sv4ikl + "@011444z/:JF!T/W-_e!bg001t054r000p010P010h65b10073WS 2300 {UIV32N}",
         {"ReportTime(SV4IKL-2,APU25N," + svAt + ",-1,1,14,44,-1,Zulu,Positions)",
          "ReportWeather(SV4IKL-2,APU25N,WIDE2-2,qAR,SV6EXB-1," + svAt +
              ",272,1,54,0.1,65,1007.3)",
          "ReportPos(SV4IKL-2,APU25N,WIDE2-2,qAR,SV6EXB-1," + svAt + ",Weather,)"}},
        // The same report after an uncompressed position gives the same
        // events in the same order.
        {sv4ikl + "@011444z3938.59N/02225.02E_272/000g001t054r000p010P010h65b10073WS 2300",
         {"ReportTime(SV4IKL-2,APU25N,39.64316,22.417,-1,1,14,44,-1,Zulu,Positions)",
          "ReportWeather(SV4IKL-2,APU25N,WIDE2-2,qAR,SV6EXB-1,39.64316,22.417,"
          "272,1,54,0.1,65,1007.3)",
          "ReportPos(SV4IKL-2,APU25N,WIDE2-2,qAR,SV6EXB-1,39.64316,22.417,Weather,)"}},
        {pos + "e!bg005t077h50b10132xDvs", report("272,5,77,-1000,50,1013.2", "Davis weather station")},
        {pos + "!!bg005t077", report("0,5,77,-1000,-1000,-1000", "")},
        {pos + "z!bg005t077", report("356,5,77,-1000,-1000,-1000", "")},
        // No course and speed in the bytes: a blank, a radio range, or an
        // altitude from a GGA fix (type bits 10).
        {pos + " sTg005t077", report("-1,5,77,-1000,-1000,-1000", "")},
        {pos + "{?Gg005t077", report("-1,5,77,-1000,-1000,-1000", "")},
        {pos + "S]1g005t077", report("-1,5,77,-1000,-1000,-1000", "")},
        // Missing groups and placeholders are missing readings.
        {pos + "e!bt054", report("272,-1000,54,-1000,-1000,-1000", "")},
        {pos + "e!bh65b10073", report("272,-1000,-1000,-1000,65,1007.3", "")},
        {pos + "e!bg...t...h65", report("272,-1000,-1000,-1000,65,-1000", "")},
        {pos + "e!bt-05 at the lake", report("272,-1000,-5,-1000,-1000,-1000", "")},
        // Not weather: no letter group at the tail start, the tail cut off,
        // or another symbol.
        {pos + "e!bhello", plain("Weather", "hello")},
        {pos + "e!b g005t077", plain("Weather", " g005t077")},
        {pos + "e!", plain("Weather", "")},
        {head + "=/5L!!<*e7>e!bg005t077", plain("Car", "g005t077")},
        // Objects report it the same way.
        {head + ";WXOBJ    *092345z/5L!!<*e7_e!bg005t077",
         {"ReportTime(WXOBJ,APRS,49.5,-72.75,-1,9,23,45,-1,Zulu,Positions)",
          "ReportWeather(WXOBJ,APRS,WIDE2-1,49.5,-72.75,272,5,77,-1000,-1000,-1000)",
          "ReportPos(WXOBJ,APRS,WIDE2-1,49.5,-72.75,Weather,)",
          "ReportObjectItem(WXOBJ,APRS,49.5,-72.75,N0CALL,1)"}},
    }, kDigits);
}

}  // namespace
