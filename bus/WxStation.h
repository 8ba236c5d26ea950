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
// The methods stand in MethodList.h, the events in events/EventList.h (with
// their units); the encoder and decoders of the events are in EventCodec.h.
#pragma once

#include <QDBusConnection>
#include <QString>

#include "Classes.h"
#include "Client.h"
#include "EventCodec.h"
#include "Methods.h"

namespace kbus {

using talvero::IWxStationEvents;

extern const ClassIdentity kWxStationClass;

// Client proxy. A failing method throws RuntimeError.
class WxStation {
public:
    using Text = const QString&;

    explicit WxStation(IWxStationEvents* sink = nullptr,
                       QDBusConnection bus = QDBusConnection::sessionBus());

    // Open, Close.
    KESTROVA_WXSTATION_METHODS(KBUS_PROXY_METHOD)

    void Release() noexcept { object_.Release(); }
    bool IsReleased() const { return object_.IsReleased(); }
    RemoteObject& Object() { return object_; }

private:
    RemoteObject object_;
};

}  // namespace kbus
