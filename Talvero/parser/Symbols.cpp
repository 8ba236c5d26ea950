/*
 * Turns symbol characters into display names by table lookup. Two 128-slot tables are indexed by
 * the code character: the primary one for '/' or alphanumeric table characters, the alternate one
 * for '\\'. A 36×36 index, built at compile time from kDestGroups, maps the two code characters of
 * a GPS/SPC/SYM destination to a group name. The SSID rows are matched as substrings of the source
 * call. Each lookup falls back to "Default", except DestinationSymbolName, which returns nothing
 * for a destination that is not a symbol call.
 */
#include "parser/Symbols.h"

#include <array>
#include <cstdint>
#include <utility>

#include "parser/Packet.h"

namespace talvero {

namespace {

using Table = std::array<std::string_view, 128>;
using Entry = std::pair<char, std::string_view>;

// Codes not listed keep an empty view, which SymbolName treats as having no name.
template <std::size_t N>
constexpr Table MakeTable(const Entry (&entries)[N]) {
    Table t{};
    for (const auto& [code, name] : entries) t[static_cast<unsigned char>(code)] = name;
    return t;
}

constexpr Entry kPrimaryEntries[] = {
    {'#', "Digi"},    {'&', "HFGateway"},  {'\'', "Plane"},    {'*', "Snowmobile"},
    {'+', "Church"},  {'-', "House"},      {';', "Park"},      {'<', "Motorcycle"},
    {'E', "Eye"},     {'H', "Hotel"},      {'I', "TCP"},       {'N', "NTS"},
    {'O', "Balloon"}, {'R', "RV"},         {'S', "Shuttle"},   {'>', "Car"},
    {'U', "Bus"},     {'W', "NWS"},        {'Y', "Sail"},      {'[', "Jogger"},
    {'\\', "Triangle"}, {'^', "Plane"},    {'_', "Weather"},   {'b', "Bicycle"},
    {'j', "Jeep"},    {'k', "Truck"},      {'o', "Circle"},    {'r', "Antenna"},
    {'s', "Ship"},    {'u', "Wheeler18"},  {'v', "Van"},       {'y', "Yagi"},
};

constexpr Entry kAlternateEntries[] = {
    {'#', "Digi"},      {'%', "Radiation"},  {'&', "HFGateway"},  {'\'', "CrashSite"},
    {'*', "Snow"},      {'+', "Church"},     {'-', "House"},      {'1', "Num1"},
    {'2', "Num2"},      {'3', "Num3"},       {'4', "Num4"},       {'5', "Num5"},
    {'6', "Num6"},      {'7', "Num7"},       {'8', "Num8"},       {'9', "GasStation"},
    {';', "Park"},      {'=', "RoadClosed"}, {'>', "Car"},        {'^', "Plane"},
    {'@', "Hurricane"}, {'C', "CoastGuard"}, {'J', "Lightning"},  {'M', "FirstAid"},
    {'Q', "Earthquake"}, {'S', "Shuttle"},   {'W', "NWS"},        {'Z', "Explosion"},
    {']', "Detour"},    {'_', "Weather"},    {'`', "Rain"},       {'c', "Races"},
    {'o', "Circle"},    {'r', "Restroom"},   {'s', "Ship"},       {'t', "Tornado"},
    {'u', "Truck"},     {'v', "Van"},        {'x', "PhoneBooth"}, {'y', "PostOffice"},
};

constexpr Table kPrimary = MakeTable(kPrimaryEntries);
constexpr Table kAlternate = MakeTable(kAlternateEntries);

constexpr std::string_view kDefault = "Default";

struct DestGroup {
    std::string_view codes[3];
    std::string_view name;
};

// Each group lists two or three destination codes. In the shorter rows, the unused third code is
// empty and is skipped when the index is built.
constexpr DestGroup kDestGroups[] = {
    {{"BD", "OD", "03"}, "Digi"},      {{"BH", "OH", "07"}, "Plane"},
    {{"BK", "OK", "10"}, "Snowmobile"}, {{"BN", "ON", "13"}, "House"},
    {{"MS", "NS", "27"}, "Park"},      {{"MT", "28"}, "Motorcycle"},
    {{"MV", "NV", "30"}, "Car"},       {{"PE", "37"}, "Eye"},
    {{"PH", "40"}, "Hotel"},           {{"PO", "47"}, "Balloon"},
    {{"PR", "50"}, "RV"},              {{"PS", "AS", "51"}, "Shuttle"},
    {{"PU", "53"}, "Bus"},             {{"PW", "AW", "55"}, "NWS"},
    {{"PY", "57"}, "Sail"},            {{"HS", "59"}, "Jogger"},
    {{"HT", "60"}, "Triangle"},        {{"HV", "DV", "62"}, "Plane"},
    {{"HW", "DW", "63"}, "Weather"},   {{"LB", "66"}, "Bicycle"},
    {{"LJ", "74"}, "Jeep"},            {{"LK", "75"}, "Truck"},
    {{"LR", "82"}, "Antenna"},         {{"LS", "SS", "83"}, "Ship"},
    {{"LU", "SU", "85"}, "Wheeler18"}, {{"LV", "SV", "86"}, "Van"},
};

// Place of a code character among A-Z, 0-9; -1 for any other.
constexpr int CodeIndex(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= '0' && c <= '9') return 26 + (c - '0');
    return -1;
}

// For each two-character code, its group's place in kDestGroups plus one;
// 0 for a code of no group.
constexpr auto kDestCodes = [] {
    // Slot first*36+second, using CodeIndex places. A uint8_t is enough for the 26 group places
    // plus one.
    std::array<std::uint8_t, 36 * 36> t{};
    std::uint8_t place = 0;
    for (const DestGroup& group : kDestGroups) {
        ++place;
        for (const std::string_view& c : group.codes) {
            if (c.empty()) continue;
            auto& slot = t[static_cast<std::size_t>(CodeIndex(c[0]) * 36 + CodeIndex(c[1]))];
            // If a code were listed again in a later group, the earlier group would keep it.
            if (slot == 0) slot = place;
        }
    }
    return t;
}();

struct SsidRow {
    std::string_view ssid;
    std::string_view name;
};

// Searched in this order, and the first row found anywhere in the source wins.
constexpr SsidRow kSsidRows[] = {
    {"-2", "Bus"},         {"-4", "Bicycle"}, {"-7", "Plane"}, {"-8", "Ship"},
    {"-9", "Car"},         {"-10", "Motorcycle"}, {"-11", "Balloon"}, {"-12", "Jeep"},
    {"-13", "RV"},         {"-14", "Truck"},  {"-15", "Van"},
};

}  // namespace

std::string_view SymbolName(char table, char code) {
    const Table* t = nullptr;
    // A table character that IsNotAlnum rejects, other than '/' and '\\', gets "Default" without
    // looking at the code.
    if (table == '/' || (!IsNotAlnum(table))) {
        t = &kPrimary;
    } else if (table == '\\') {
        t = &kAlternate;
    } else {
        return kDefault;
    }
    const auto c = static_cast<unsigned char>(code);
    // Codes of 128 and above, and codes with no entry, name nothing.
    if (c >= t->size() || (*t)[c].empty()) return kDefault;
    return (*t)[c];
}

std::optional<std::string_view> DestinationSymbolName(std::string_view dest) {
    // Returning nothing here, but "Default" below for an unknown pair, tells "not a symbol call"
    // apart from "symbol call with an unknown code".
    if (dest.size() < 5) return std::nullopt;
    std::size_t at;
    // GPSC/GPSE are checked first because they also contain "GPS". The code is read at the fixed
    // index 4 or 3 from the start, wherever the marker stands.
    if (dest.find("GPSC") != std::string_view::npos || dest.find("GPSE") != std::string_view::npos) {
        at = 4;
    } else if (dest.find("GPS") != std::string_view::npos ||
               dest.find("SPC") != std::string_view::npos ||
               dest.find("SYM") != std::string_view::npos) {
        at = 3;
    } else {
        return std::nullopt;
    }
    // For "GPSLV": 'L' is 11 and 'V' is 21, giving slot 11*36+21 = 417, which belongs to the "Van"
    // group.
    const int first = CodeIndex(At(dest, at)), second = CodeIndex(At(dest, at + 1));
    if (first < 0 || second < 0) return kDefault;
    const std::uint8_t group = kDestCodes[static_cast<std::size_t>(first * 36 + second)];
    return group == 0 ? kDefault : kDestGroups[group - 1].name;
}

std::string_view SsidSymbolName(std::string_view source) {
    for (const auto& row : kSsidRows) {
        // Matched as a substring anywhere in the source token, not only at its end.
        if (source.find(row.ssid) != std::string_view::npos) return row.name;
    }
    return kDefault;
}

}  // namespace talvero
