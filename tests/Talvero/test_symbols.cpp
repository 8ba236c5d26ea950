/*
 * Tests for the three ways a symbol name is derived: from a table and code character pair, from a
 * destination call, and from the source SSID. The pair lookup is checked row by row and then swept
 * over all 256 codes of both tables. This checks that every name comes from one fixed vocabulary
 * and counts how many codes have a name.
 */
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "parser/Symbols.h"

namespace {

using namespace talvero;

// Digit and letter overlay tables such as '5', 'A' and 'z' take their names from the alternate
// table. '#' is not treated as an overlay and gives Default, as do NUL, bytes above 127 and
// unassigned codes.
TEST(SymbolName, TablesAndOverlays) {
    struct Case { char table, code; const char* name; } cases[] = {
        {'/', '>', "Car"},        {'5', '>', "Car"},       {'\\', '>', "Car"},
        {'\\', 'k', "Default"},   {'/', 'k', "Truck"},     {'#', '>', "Default"},
        {'#', '#', "Default"},    {'/', '\'', "Plane"},    {'/', '^', "Plane"},
        {'\\', '\'', "CrashSite"}, {'/', '\\', "Triangle"}, {'\\', '`', "Rain"},
        {'/', '-', "House"},      {'A', '-', "House"},     {'z', '_', "Weather"},
        {'\\', '9', "GasStation"}, {'\\', 'u', "Truck"},   {'/', 'u', "Wheeler18"},
        {'/', '!', "Default"},    {'/', '\0', "Default"},  {'\0', '>', "Default"},
        {'/', '\xbe', "Default"}, {'\xaf', '>', "Default"}, {'\\', 'y', "PostOffice"},
        {'/', 'y', "Yagi"},       {'/', 'I', "TCP"},       {'\\', '@', "Hurricane"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SymbolName(c.table, c.code), c.name) << c.table << c.code;
    }
}

// Only the primary names are checked against the ten-character limit. The counts mean that exactly
// 32 primary codes and 40 alternate codes have a name other than Default.
TEST(SymbolName, EveryNameIsOfTheVocabularyAndFitsItsBuffer) {
    const std::set<std::string> vocabulary = {
        "Digi", "HFGateway", "Plane", "Snowmobile", "Church", "House", "Park", "Motorcycle",
        "Car", "Eye", "Hotel", "TCP", "NTS", "Balloon", "RV", "Shuttle", "Bus", "NWS", "Sail",
        "Jogger", "Triangle", "Weather", "Bicycle", "Jeep", "Truck", "Circle", "Antenna",
        "Ship", "Wheeler18", "Van", "Yagi", "Radiation", "CrashSite", "Snow", "Num1", "Num2",
        "Num3", "Num4", "Num5", "Num6", "Num7", "Num8", "GasStation", "RoadClosed",
        "Hurricane", "CoastGuard", "Lightning", "FirstAid", "Earthquake", "Explosion",
        "Detour", "Rain", "Races", "Restroom", "Tornado", "PhoneBooth", "PostOffice",
        "Default"};
    std::set<std::string> primary, alternate;
    for (int code = 0; code < 256; ++code) {
        const auto p = std::string(SymbolName('/', static_cast<char>(code)));
        const auto a = std::string(SymbolName('\\', static_cast<char>(code)));
        EXPECT_TRUE(vocabulary.count(p)) << p;
        EXPECT_TRUE(vocabulary.count(a)) << a;
        EXPECT_LE(p.size(), 10u);
        if (p != "Default") primary.insert(std::string(1, static_cast<char>(code)));
        if (a != "Default") alternate.insert(std::string(1, static_cast<char>(code)));
    }
    EXPECT_EQ(primary.size(), 32u);
    EXPECT_EQ(alternate.size(), 40u);
}

// No value and Default are different outcomes. "APRS", a bare "GPS" and "" give no value. Unknown
// codes such as "SYMQQ" and malformed forms such as "GPSC7" or "xGPSC74" give Default. The SSID in
// "GPSOD-5" does not change the result.
TEST(DestinationSymbolName, Table) {
    struct Case { const char* dest; std::optional<std::string> name; } cases[] = {
        {"GPSLJ", "Jeep"},     {"GPSC74", "Jeep"},   {"GPSE74", "Jeep"},
        {"SYMQQ", "Default"},  {"APRS", std::nullopt}, {"APZ123", std::nullopt},
        {"GPS", std::nullopt}, {"GPSMV", "Car"},     {"SPCBD", "Digi"},
        {"GPSOD-5", "Digi"},   {"GPSC03", "Digi"},   {"GPSHW", "Weather"},
        {"GPSE86", "Van"},     {"GPSSU", "Wheeler18"}, {"xGPSC74", "Default"},
        {"GPSC7", "Default"},  {"", std::nullopt},   {"GPSLV", "Van"},
    };
    for (const auto& c : cases) {
        const auto got = DestinationSymbolName(c.dest);
        if (c.name) {
            ASSERT_TRUE(got.has_value()) << c.dest;
            EXPECT_EQ(*got, *c.name) << c.dest;
        } else {
            EXPECT_FALSE(got.has_value()) << c.dest;
        }
    }
}

// A source with no SSID, or with an unmapped one such as -1, gives Default. A prefix before the
// call, as in "1:N0CALL-7", does not stop the SSID lookup.
TEST(SsidSymbolName, Table) {
    struct Case { const char* source; const char* name; } cases[] = {
        {"N0CALL-9", "Car"},      {"N0CALL-12", "Jeep"},  {"N0CALL-1", "Default"},
        {"1:N0CALL-7", "Plane"},  {"N0CALL", "Default"},  {"N0CALL-2", "Bus"},
        {"N0CALL-10", "Motorcycle"}, {"N0CALL-15", "Van"}, {"N0CALL-4", "Bicycle"},
        {"N0CALL-8", "Ship"},     {"N0CALL-13", "RV"},    {"N0CALL-11", "Balloon"},
        {"N0CALL-14", "Truck"},   {"", "Default"},
    };
    for (const auto& c : cases) EXPECT_EQ(SsidSymbolName(c.source), c.name) << c.source;
}

}  // namespace
