// Events at the bus boundary: each event of the engine or the GPS reader
// travels as a call of the event interface's member of the same name, with
// the arguments in order (text s, 32-bit i, 16-bit n, double d).
#pragma once

#include <QString>
#include <QVariantList>
#include <functional>

#include "Talvero/events.h"

struct DBusMessage;

namespace kbus {

// Sends one event: its member name and arguments. Returns when the sink's
// handler has returned (or failed).
using EventSend = std::function<void(const QString& member, const QVariantList& args)>;

// Encodes every engine event for the bus.
class AprsparserEventEncoder : public talvero::IAprsparserEvents {
public:
    explicit AprsparserEventEncoder(EventSend send) : send_(std::move(send)) {}

    using Text = talvero::Text;
    void ReportPos(Text bstrCall, Text bstrDest, Text bstrVia, double dLat, double dLon,
                   Text bstrSymbol, Text bstrComment) override;
    void ReportPacket(Text bstrPacket) override;
    void ReportTime(Text bstrCall, Text bstrDest, double dLat, double dLon, int iMonth, int iDay,
                    int iHour, int iMin, int iSec, Text bstrZone, Text bstrFor) override;
    void ReportDataExt(Text bstrCall, Text bstrDest, double dLat, double dLon, int iPower,
                       int iHeight, int iGain, Text bstrDir) override;
    void ReportPosExt(Text bstrCall, Text bstrDest, double dLat, double dLon, double dAltitude,
                      double dSpeed, double dCourse) override;
    void ReportStatus(Text bstrCall, Text bstrDest, Text bstrVia, double dLat, double dLon,
                      Text bstrStatus) override;
    void ReportStatusTime(Text bstrCall, Text bstrDest, int day, int hour, int minute,
                          Text bstrZone) override;
    void ReportStatusPower(Text bstrCall, Text bstrDest, int iBeam, int iPower) override;
    void ReportStatusGrid(Text bstrCall, Text bstrDest, Text bstrGrid, Text bstrSymbol) override;
    void ReportInfo(Text bstrCall, Text bstrDest, Text bstrVia, Text bstrInfo) override;
    void ReportWeather(Text bstrCall, Text bstrDest, Text bstrVia, double dLat, double dLon,
                       int iWindDir, double dWindSpeed, double dTemperature, double dRain,
                       double dHumidity, double dPressure) override;
    void ReportCapabilities(Text bstrCall, Text bstrDest, Text bstrVia,
                            Text bstrCapabilities) override;
    void ReportAprsMsg(Text bstrCall, Text bstrDest, Text bstrVia, Text bstrRecipient,
                       Text bstrAprsMsg, Text bstrMsgID) override;
    void SocketConnected() override;
    void SocketConnectionError() override;
    void SerialConnectionError() override;
    void SocketConnectionClosed() override;
    void ServerConnectionError() override;
    void ReportObjectItem(Text bstrName, Text bstrDest, double dLat, double dLon, Text bstrSender,
                          int nActive) override;
    void ReportGpsData(double dLat, double dLon, double dAlt, double dCourse, double dSpeed,
                       int iHour, int iMin, int iSec, short nFix) override;
    void ReportRawData(Text bstrRawData) override;

private:
    EventSend send_;
};

// Encodes every GPS reader event for the bus.
class DeviceEventEncoder : public talvero::IDeviceEvents {
public:
    explicit DeviceEventEncoder(EventSend send) : send_(std::move(send)) {}
    void PositionFix(double dLat, double dLon, double dAlt, double dCourse, double dSpeed,
                     int iHour, int iMin, int iSec, short nFix) override;
    void ConnectionError() override;

private:
    EventSend send_;
};

// Calls the member of `sink` that the event names. False (and no call) when
// the member is unknown or the D-Bus signature does not fit it.
bool DispatchAprsparserEvent(const QString& member, const QString& signature,
                             const QVariantList& args, talvero::IAprsparserEvents& sink);
bool DispatchDeviceEvent(const QString& member, const QString& signature,
                         const QVariantList& args, talvero::IDeviceEvents& sink);
// The same for an event read straight off an event link (EventLink.h).
bool DispatchAprsparserEvent(DBusMessage* event, talvero::IAprsparserEvents& sink);
bool DispatchDeviceEvent(DBusMessage* event, talvero::IDeviceEvents& sink);

}  // namespace kbus
