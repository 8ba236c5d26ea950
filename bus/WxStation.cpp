/*
 * Defines the identity of the weather-station class and the client proxy's constructor and
 * methods. The methods' introspection text is built once from the method list, and each method
 * body is expanded from the same list by the proxy macro.
 */
#include "WxStation.h"

#include <string>

namespace kbus {

namespace {

// Function-local static, so the returned pointer stays valid for the class constant that keeps it.
const char* WxStationMethodsXml() {
    static const std::string xml = KBUS_METHODS_XML(KESTROVA_WXSTATION_METHODS);
    return xml.c_str();
}

}  // namespace

const ClassIdentity kWxStationClass{
    "WxStation",
    "Station",
    "WxStation.Station",
    "WxStation.Station.1",
    "{6B7C3E52-0F4A-4C1E-9D8B-2A51E7C0B3D4}",
    "Weather Station Class",
    "IStation",
    "{1E9A6F37-52C8-4B0D-A6E4-7D3C2B9F0A15}",
    "_IStationEvents",
    "{A3D2C41B-8E75-4F9A-B1C6-5E0D7F2A9B38}",
    "{5C8E1D20-3B6F-4A97-8D14-E2F7A0C9B563}",
    "1.0",
    "WXSTATIONLib",
    "WxStation 1.0 Type Library",
    "{D4A7B9E1-6C23-4F58-9E0A-1B8C5D3F7E26}",
    WxStationMethodsXml(),
    WxStationEventsXml(),
};

// Events from the object reach `sink` both as bus calls and over an event link.
WxStation::WxStation(IWxStationEvents* sink, QDBusConnection bus)
    : object_(QLatin1String(kWxStationClass.progId), CallEventsTo(sink), std::move(bus),
              LinkEventsTo(sink)) {}

#define KBUS_WXSTATION_METHOD(...) KBUS_PROXY_DEFINE(WxStation, __VA_ARGS__)
KESTROVA_WXSTATION_METHODS(KBUS_WXSTATION_METHOD)
#undef KBUS_WXSTATION_METHOD

}  // namespace kbus
