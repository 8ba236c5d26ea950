// Payload decoders called by ParsePacket's dispatch.
#pragma once

#include <string_view>

#include "EventSinks.h"
#include "parser/Packet.h"

namespace talvero {

// Mic-E: position, speed, course, altitude and message text.
struct MicEResult {
    double lat = 0.0;
    double lon = 0.0;
    double altitude = kMissingDouble;  // feet
    double speed = kMissingDouble;     // knots
    double course = kMissingDouble;    // degrees
    std::string_view message;          // fixed text, empty for a custom code
};

// Decodes a Mic-E packet from its destination call (SSID included) and its
// information field (data-type character first).
bool ParseMicE(std::string_view dest, std::string_view info, MicEResult& out);

// Weather values in the units of ReportWeather; missing ones are sentinels.
struct WeatherValues {
    int windDir = kMissingInt;             // degrees
    double windSpeed = kMissingDouble;     // mph (gust)
    double temperature = kMissingDouble;   // Fahrenheit
    double rain = kMissingDouble;          // inches
    double humidity = kMissingDouble;      // percent
    double pressure = kMissingDouble;      // millibar
};

// Positionless weather: letter fields or an Ultimeter record.
bool ParseWeather(std::string_view payload, WeatherValues& out);

// Weather data following a position (the tail after the symbol code).
bool ParsePositionWeather(std::string_view tail, WeatherValues& out);

// Weather data after a compressed position with the weather symbol: the wind
// direction from its course/speed bytes, the letter groups from the tail
// start, missing ones missing.
bool ParseCompressedWeather(const Position& pos, WeatherValues& out);

// Name of the weather station found in the tail, or empty.
std::string_view StationTypeText(std::string_view tail);

// Status ('>'), message (':'), capabilities ('<'), object (';') and item (')')
// packets: each fires its own events, ReportPacket included on failure.
void ParseStatus(const Packet& p);
void ParseMessage(const Packet& p);
void ParseCapabilities(const Packet& p);
void ParseObject(const Packet& p);
void ParseItem(const Packet& p);

}  // namespace talvero
