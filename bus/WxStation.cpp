#include "WxStation.h"

#include <array>
#include <cstring>

#include <dbus/dbus.h>

namespace kbus {

namespace {

const char kWxStationMethods[] = R"(
    <method name="Open">
      <arg name="bstrPort" type="s" direction="in"/>
      <arg name="iBaud" type="i" direction="in"/>
      <arg name="bstrName" type="s" direction="in"/>
    </method>
    <method name="Close"/>
)";

const char kWxStationEvents[] = R"(
    <method name="UpdateWeather">
      <arg name="iWindDir" type="i"/><arg name="dWindSpeed" type="d"/>
      <arg name="dGust" type="d"/><arg name="dTemperature" type="d"/>
      <arg name="dRain1" type="d"/><arg name="dRain24" type="d"/><arg name="dRain12" type="d"/>
      <arg name="dHumidity" type="d"/><arg name="dPressure" type="d"/>
    </method>
    <method name="ConnectionError"/>
)";

constexpr char kUpdateSignature[] = "idddddddd";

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
    kWxStationMethods,
    kWxStationEvents,
};

void WxStationEventEncoder::UpdateWeather(int iWindDir, double dWindSpeed, double dGust,
                                          double dTemperature, double dRain1, double dRain24,
                                          double dRain12, double dHumidity, double dPressure) {
    send_(QStringLiteral("UpdateWeather"), {iWindDir, dWindSpeed, dGust, dTemperature, dRain1,
                                            dRain24, dRain12, dHumidity, dPressure});
}

void WxStationEventEncoder::ConnectionError() { send_(QStringLiteral("ConnectionError"), {}); }

bool DispatchWxStationEvent(const QString& member, const QString& signature,
                            const QVariantList& args, IWxStationEvents& sink) {
    if (member == QLatin1String("UpdateWeather") && signature == QLatin1String(kUpdateSignature)) {
        sink.UpdateWeather(args.at(0).toInt(), args.at(1).toDouble(), args.at(2).toDouble(),
                           args.at(3).toDouble(), args.at(4).toDouble(), args.at(5).toDouble(),
                           args.at(6).toDouble(), args.at(7).toDouble(), args.at(8).toDouble());
        return true;
    }
    if (member == QLatin1String("ConnectionError") && signature.isEmpty()) {
        sink.ConnectionError();
        return true;
    }
    return false;
}

bool DispatchWxStationEvent(const LinkEvent& event, IWxStationEvents& sink) {
    if (std::strcmp(event.member, "UpdateWeather") == 0 &&
        std::strcmp(event.signature, kUpdateSignature) == 0) {
        const auto& a = event.args;
        sink.UpdateWeather(int(a[0].i), a[1].d, a[2].d, a[3].d, a[4].d, a[5].d, a[6].d, a[7].d,
                           a[8].d);
        return true;
    }
    if (std::strcmp(event.member, "ConnectionError") == 0 && event.signature[0] == '\0') {
        sink.ConnectionError();
        return true;
    }
    return false;
}

namespace {

EventHandler WxHandler(IWxStationEvents* sink) {
    if (!sink) return {};
    return [sink](const QDBusMessage& event) {
        DispatchWxStationEvent(event.member(), event.signature(), event.arguments(), *sink);
    };
}

LinkEventHandler WxLinkHandler(IWxStationEvents* sink) {
    if (!sink) return {};
    return [sink](const LinkEvent& event) { DispatchWxStationEvent(event, *sink); };
}

}  // namespace

WxStation::WxStation(IWxStationEvents* sink, QDBusConnection bus)
    : object_(QLatin1String(kWxStationClass.progId), WxHandler(sink), std::move(bus),
              WxLinkHandler(sink)) {}

void WxStation::Open(const QString& bstrPort, qint32 iBaud, const QString& bstrName) {
    object_.Invoke(QStringLiteral("Open"), {bstrPort, iBaud, bstrName});
}

void WxStation::Close() { object_.Invoke(QStringLiteral("Close")); }

}  // namespace kbus
