// The weather-station service: an outside program that reads a weather
// station on a serial port and reports each reading as an event. Any program
// that serves this class on the session bus will do; Kestrova only creates
// the object, opens and closes it and takes its two events.
//
//   bus name / ProgID   "WxStation.Station"
//   class object        /Station   (interface Kestrova.ClassObject)
//   interface           WxStation.IStation
//     Open(s bstrPort, i iBaud, s bstrName)   bstrName: the caller code
//     Close()
//   events              WxStation._IStationEvents
//     UpdateWeather(i iWindDir, d dWindSpeed, d dGust, d dTemperature,
//                   d dRain1, d dRain24, d dRain12, d dHumidity, d dPressure)
//     ConnectionError()
//
// Units: degrees, miles per hour, degrees Fahrenheit, hundredths of an inch,
// percent, tenths of a millibar. A wind direction below 0 and a double at or
// below -999 mean "no reading".
#pragma once

#include <QDBusConnection>
#include <QString>
#include <QVariantList>

#include "Classes.h"
#include "Client.h"
#include "EventCodec.h"

struct DBusMessage;

namespace kbus {

class IWxStationEvents {
public:
    virtual ~IWxStationEvents() = default;
    virtual void UpdateWeather(int iWindDir, double dWindSpeed, double dGust, double dTemperature,
                               double dRain1, double dRain24, double dRain12, double dHumidity,
                               double dPressure) = 0;
    virtual void ConnectionError() = 0;
};

extern const ClassIdentity kWxStationClass;

// Encodes the service's events for the bus (server side).
class WxStationEventEncoder : public IWxStationEvents {
public:
    explicit WxStationEventEncoder(EventSend send) : send_(std::move(send)) {}
    void UpdateWeather(int iWindDir, double dWindSpeed, double dGust, double dTemperature,
                       double dRain1, double dRain24, double dRain12, double dHumidity,
                       double dPressure) override;
    void ConnectionError() override;

private:
    EventSend send_;
};

// Calls the member of `sink` the event names; false when unknown or the
// signature does not fit.
bool DispatchWxStationEvent(const QString& member, const QString& signature,
                            const QVariantList& args, IWxStationEvents& sink);
bool DispatchWxStationEvent(const LinkEvent& event, IWxStationEvents& sink);

// Client proxy. A failing method throws RuntimeError.
class WxStation {
public:
    explicit WxStation(IWxStationEvents* sink = nullptr,
                       QDBusConnection bus = QDBusConnection::sessionBus());

    void Open(const QString& bstrPort, qint32 iBaud, const QString& bstrName);
    void Close();

    void Release() noexcept { object_.Release(); }
    bool IsReleased() const { return object_.IsReleased(); }
    RemoteObject& Object() { return object_; }

private:
    RemoteObject object_;
};

}  // namespace kbus
