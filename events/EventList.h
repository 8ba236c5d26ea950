// Every event of the engine (IAprsparserEvents), of the GPS reader
// (IDeviceEvents) and of the weather-station service (IWxStationEvents), each
// written once: its name, its parameters, and the parameter names again for
// passing them on. The sink interfaces, the fan-out to many sinks, the bus's
// encoder and decoder and its introspection are all made from these lists
// (EventSinks.h, bus/EventCodec.cpp).
//
// Parameter types: Text (UTF-8 bytes, "s" on the bus), double ("d"), int
// ("i"), short ("n"); at most kMaxEventArgs of them (checked when built).
// Events are dispatched by member name; the order of a list is the order of
// the sink's members and of the introspection data, nothing more. Adding an
// event: one line here, plus its handlers.
#pragma once

// X(Name, (parameters), (argument names))
#define KESTROVA_APRSPARSER_EVENTS(X)                                                              \
    X(ReportPos,                                                                                   \
      (Text bstrCall, Text bstrDest, Text bstrVia, double dLat, double dLon, Text bstrSymbol,      \
       Text bstrComment),                                                                          \
      (bstrCall, bstrDest, bstrVia, dLat, dLon, bstrSymbol, bstrComment))                          \
    X(ReportPacket, (Text bstrPacket), (bstrPacket))                                               \
    X(ReportTime,                                                                                  \
      (Text bstrCall, Text bstrDest, double dLat, double dLon, int iMonth, int iDay, int iHour,     \
       int iMin, int iSec, Text bstrZone, Text bstrFor),                                           \
      (bstrCall, bstrDest, dLat, dLon, iMonth, iDay, iHour, iMin, iSec, bstrZone, bstrFor))        \
    X(ReportDataExt,                                                                               \
      (Text bstrCall, Text bstrDest, double dLat, double dLon, int iPower, int iHeight, int iGain, \
       Text bstrDir),                                                                              \
      (bstrCall, bstrDest, dLat, dLon, iPower, iHeight, iGain, bstrDir))                           \
    X(ReportPosExt,                                                                                \
      (Text bstrCall, Text bstrDest, double dLat, double dLon, double dAltitude, double dSpeed,     \
       double dCourse),                                                                            \
      (bstrCall, bstrDest, dLat, dLon, dAltitude, dSpeed, dCourse))                                \
    X(ReportStatus,                                                                                \
      (Text bstrCall, Text bstrDest, Text bstrVia, double dLat, double dLon, Text bstrStatus),     \
      (bstrCall, bstrDest, bstrVia, dLat, dLon, bstrStatus))                                       \
    X(ReportStatusTime,                                                                            \
      (Text bstrCall, Text bstrDest, int day, int hour, int minute, Text bstrZone),                \
      (bstrCall, bstrDest, day, hour, minute, bstrZone))                                           \
    X(ReportStatusPower, (Text bstrCall, Text bstrDest, int iBeam, int iPower),                    \
      (bstrCall, bstrDest, iBeam, iPower))                                                         \
    X(ReportStatusGrid, (Text bstrCall, Text bstrDest, Text bstrGrid, Text bstrSymbol),            \
      (bstrCall, bstrDest, bstrGrid, bstrSymbol))                                                  \
    X(ReportInfo, (Text bstrCall, Text bstrDest, Text bstrVia, Text bstrInfo),                     \
      (bstrCall, bstrDest, bstrVia, bstrInfo))                                                     \
    X(ReportWeather,                                                                               \
      (Text bstrCall, Text bstrDest, Text bstrVia, double dLat, double dLon, int iWindDir,         \
       double dWindSpeed, double dTemperature, double dRain, double dHumidity, double dPressure),  \
      (bstrCall, bstrDest, bstrVia, dLat, dLon, iWindDir, dWindSpeed, dTemperature, dRain,         \
       dHumidity, dPressure))                                                                      \
    X(ReportCapabilities, (Text bstrCall, Text bstrDest, Text bstrVia, Text bstrCapabilities),     \
      (bstrCall, bstrDest, bstrVia, bstrCapabilities))                                             \
    X(ReportAprsMsg,                                                                               \
      (Text bstrCall, Text bstrDest, Text bstrVia, Text bstrRecipient, Text bstrAprsMsg,           \
       Text bstrMsgID),                                                                            \
      (bstrCall, bstrDest, bstrVia, bstrRecipient, bstrAprsMsg, bstrMsgID))                        \
    X(SocketConnected, (), ())                                                                     \
    X(SocketConnectionError, (), ())                                                               \
    X(SerialConnectionError, (), ())                                                               \
    X(SocketConnectionClosed, (), ())                                                              \
    X(ServerConnectionError, (), ())                                                               \
    X(ReportObjectItem,                                                                            \
      (Text bstrName, Text bstrDest, double dLat, double dLon, Text bstrSender, int nActive),      \
      (bstrName, bstrDest, dLat, dLon, bstrSender, nActive))                                       \
    X(ReportGpsData,                                                                               \
      (double dLat, double dLon, double dAlt, double dCourse, double dSpeed, int iHour, int iMin,  \
       int iSec, short nFix),                                                                      \
      (dLat, dLon, dAlt, dCourse, dSpeed, iHour, iMin, iSec, nFix))                                \
    X(ReportRawData, (Text bstrRawData), (bstrRawData))

#define KESTROVA_DEVICE_EVENTS(X)                                                                  \
    X(PositionFix,                                                                                 \
      (double dLat, double dLon, double dAlt, double dCourse, double dSpeed, int iHour, int iMin,  \
       int iSec, short nFix),                                                                      \
      (dLat, dLon, dAlt, dCourse, dSpeed, iHour, iMin, iSec, nFix))                                \
    X(ConnectionError, (), ())

// The weather-station service's (bus/WxStation.h). Units: degrees, miles per
// hour, degrees Fahrenheit, hundredths of an inch, percent, tenths of a
// millibar; a wind direction below 0 and a double at or below -999 mean "no
// reading".
#define KESTROVA_WXSTATION_EVENTS(X)                                                               \
    X(UpdateWeather,                                                                               \
      (int iWindDir, double dWindSpeed, double dGust, double dTemperature, double dRain1,          \
       double dRain24, double dRain12, double dHumidity, double dPressure),                        \
      (iWindDir, dWindSpeed, dGust, dTemperature, dRain1, dRain24, dRain12, dHumidity, dPressure)) \
    X(ConnectionError, (), ())
