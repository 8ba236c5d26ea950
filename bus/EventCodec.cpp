#include "EventCodec.h"

#include <QByteArray>
#include <QHash>
#include <array>
#include <cstring>

#include "Strings.h"

#include <dbus/dbus.h>

namespace kbus {

namespace {

QVariant S(talvero::Text t) { return FromBytes(t); }
QVariant D(double d) { return d; }
QVariant I(int i) { return i; }
QVariant N(short n) { return QVariant::fromValue<short>(n); }

// Arguments of one received event; texts stay valid while this lives.
class Args {
public:
    virtual ~Args() = default;
    virtual talvero::Text S(int i) = 0;
    virtual double D(int i) const = 0;
    virtual int I(int i) const = 0;
    virtual short N(int i) const = 0;
};

class VariantArgs : public Args {
public:
    explicit VariantArgs(const QVariantList& v) : v_(v) {}
    talvero::Text S(int i) override {
        QByteArray& b = keep_[static_cast<std::size_t>(used_++)];
        b = v_.at(i).toString().toUtf8();
        return talvero::Text(b.constData(), static_cast<std::size_t>(b.size()));
    }
    double D(int i) const override { return v_.at(i).toDouble(); }
    int I(int i) const override { return v_.at(i).toInt(); }
    short N(int i) const override { return static_cast<short>(v_.at(i).toInt()); }

private:
    const QVariantList& v_;
    std::array<QByteArray, 12> keep_;
    int used_ = 0;
};

// Read straight from a received message, whose signature was checked.
class MessageArgs : public Args {
public:
    explicit MessageArgs(DBusMessage* m) {
        DBusMessageIter it;
        if (!dbus_message_iter_init(m, &it)) return;
        int n = 0;
        do {
            Value& v = values_[static_cast<std::size_t>(n++)];
            switch (dbus_message_iter_get_arg_type(&it)) {
            case DBUS_TYPE_STRING:
                dbus_message_iter_get_basic(&it, &v.s);
                break;
            case DBUS_TYPE_DOUBLE:
                dbus_message_iter_get_basic(&it, &v.d);
                break;
            case DBUS_TYPE_INT32:
                dbus_message_iter_get_basic(&it, &v.i);
                break;
            case DBUS_TYPE_INT16: {
                dbus_int16_t s = 0;
                dbus_message_iter_get_basic(&it, &s);
                v.i = s;
                break;
            }
            default:
                break;
            }
        } while (n < static_cast<int>(values_.size()) && dbus_message_iter_next(&it));
    }
    talvero::Text S(int i) override {
        const char* s = values_[static_cast<std::size_t>(i)].s;
        return s ? talvero::Text(s) : talvero::Text();
    }
    double D(int i) const override { return values_[static_cast<std::size_t>(i)].d; }
    int I(int i) const override { return values_[static_cast<std::size_t>(i)].i; }
    short N(int i) const override { return static_cast<short>(values_[static_cast<std::size_t>(i)].i); }

private:
    struct Value {
        const char* s = nullptr;
        double d = 0;
        dbus_int32_t i = 0;
    };
    std::array<Value, 12> values_;
};

using AprsCall = void (*)(Args&, talvero::IAprsparserEvents&);
struct AprsMember {
    const char* signature;
    AprsCall call;
};

const QHash<QString, AprsMember>& AprsMembers() {
    using E = talvero::IAprsparserEvents;
    static const QHash<QString, AprsMember> members{
        {QStringLiteral("ReportPos"),
         {"sssddss",
          [](Args& a, E& s) {
              s.ReportPos(a.S(0), a.S(1), a.S(2), a.D(3), a.D(4), a.S(5), a.S(6));
          }}},
        {QStringLiteral("ReportPacket"), {"s", [](Args& a, E& s) { s.ReportPacket(a.S(0)); }}},
        {QStringLiteral("ReportTime"),
         {"ssddiiiiiss",
          [](Args& a, E& s) {
              s.ReportTime(a.S(0), a.S(1), a.D(2), a.D(3), a.I(4), a.I(5), a.I(6), a.I(7),
                           a.I(8), a.S(9), a.S(10));
          }}},
        {QStringLiteral("ReportDataExt"),
         {"ssddiiis",
          [](Args& a, E& s) {
              s.ReportDataExt(a.S(0), a.S(1), a.D(2), a.D(3), a.I(4), a.I(5), a.I(6), a.S(7));
          }}},
        {QStringLiteral("ReportPosExt"),
         {"ssddddd",
          [](Args& a, E& s) {
              s.ReportPosExt(a.S(0), a.S(1), a.D(2), a.D(3), a.D(4), a.D(5), a.D(6));
          }}},
        {QStringLiteral("ReportStatus"),
         {"sssdds",
          [](Args& a, E& s) {
              s.ReportStatus(a.S(0), a.S(1), a.S(2), a.D(3), a.D(4), a.S(5));
          }}},
        {QStringLiteral("ReportStatusTime"),
         {"ssiiis",
          [](Args& a, E& s) {
              s.ReportStatusTime(a.S(0), a.S(1), a.I(2), a.I(3), a.I(4), a.S(5));
          }}},
        {QStringLiteral("ReportStatusPower"),
         {"ssii", [](Args& a, E& s) { s.ReportStatusPower(a.S(0), a.S(1), a.I(2), a.I(3)); }}},
        {QStringLiteral("ReportStatusGrid"),
         {"ssss", [](Args& a, E& s) { s.ReportStatusGrid(a.S(0), a.S(1), a.S(2), a.S(3)); }}},
        {QStringLiteral("ReportInfo"),
         {"ssss", [](Args& a, E& s) { s.ReportInfo(a.S(0), a.S(1), a.S(2), a.S(3)); }}},
        {QStringLiteral("ReportWeather"),
         {"sssddiddddd",
          [](Args& a, E& s) {
              s.ReportWeather(a.S(0), a.S(1), a.S(2), a.D(3), a.D(4), a.I(5), a.D(6), a.D(7),
                              a.D(8), a.D(9), a.D(10));
          }}},
        {QStringLiteral("ReportCapabilities"),
         {"ssss", [](Args& a, E& s) { s.ReportCapabilities(a.S(0), a.S(1), a.S(2), a.S(3)); }}},
        {QStringLiteral("ReportAprsMsg"),
         {"ssssss",
          [](Args& a, E& s) {
              s.ReportAprsMsg(a.S(0), a.S(1), a.S(2), a.S(3), a.S(4), a.S(5));
          }}},
        {QStringLiteral("SocketConnected"), {"", [](Args&, E& s) { s.SocketConnected(); }}},
        {QStringLiteral("SocketConnectionError"),
         {"", [](Args&, E& s) { s.SocketConnectionError(); }}},
        {QStringLiteral("SerialConnectionError"),
         {"", [](Args&, E& s) { s.SerialConnectionError(); }}},
        {QStringLiteral("SocketConnectionClosed"),
         {"", [](Args&, E& s) { s.SocketConnectionClosed(); }}},
        {QStringLiteral("ServerConnectionError"),
         {"", [](Args&, E& s) { s.ServerConnectionError(); }}},
        {QStringLiteral("ReportObjectItem"),
         {"ssddsi",
          [](Args& a, E& s) {
              s.ReportObjectItem(a.S(0), a.S(1), a.D(2), a.D(3), a.S(4), a.I(5));
          }}},
        {QStringLiteral("ReportGpsData"),
         {"dddddiiin",
          [](Args& a, E& s) {
              s.ReportGpsData(a.D(0), a.D(1), a.D(2), a.D(3), a.D(4), a.I(5), a.I(6), a.I(7),
                              a.N(8));
          }}},
        {QStringLiteral("ReportRawData"), {"s", [](Args& a, E& s) { s.ReportRawData(a.S(0)); }}},
    };
    return members;
}

}  // namespace

using Text = talvero::Text;

void AprsparserEventEncoder::ReportPos(Text bstrCall, Text bstrDest, Text bstrVia, double dLat,
                                       double dLon, Text bstrSymbol, Text bstrComment) {
    send_(QStringLiteral("ReportPos"),
          {S(bstrCall), S(bstrDest), S(bstrVia), D(dLat), D(dLon), S(bstrSymbol), S(bstrComment)});
}

void AprsparserEventEncoder::ReportPacket(Text bstrPacket) {
    send_(QStringLiteral("ReportPacket"), {S(bstrPacket)});
}

void AprsparserEventEncoder::ReportTime(Text bstrCall, Text bstrDest, double dLat, double dLon,
                                        int iMonth, int iDay, int iHour, int iMin, int iSec,
                                        Text bstrZone, Text bstrFor) {
    send_(QStringLiteral("ReportTime"),
          {S(bstrCall), S(bstrDest), D(dLat), D(dLon), I(iMonth), I(iDay), I(iHour), I(iMin),
           I(iSec), S(bstrZone), S(bstrFor)});
}

void AprsparserEventEncoder::ReportDataExt(Text bstrCall, Text bstrDest, double dLat, double dLon,
                                           int iPower, int iHeight, int iGain, Text bstrDir) {
    send_(QStringLiteral("ReportDataExt"), {S(bstrCall), S(bstrDest), D(dLat), D(dLon), I(iPower),
                                            I(iHeight), I(iGain), S(bstrDir)});
}

void AprsparserEventEncoder::ReportPosExt(Text bstrCall, Text bstrDest, double dLat, double dLon,
                                          double dAltitude, double dSpeed, double dCourse) {
    send_(QStringLiteral("ReportPosExt"), {S(bstrCall), S(bstrDest), D(dLat), D(dLon),
                                           D(dAltitude), D(dSpeed), D(dCourse)});
}

void AprsparserEventEncoder::ReportStatus(Text bstrCall, Text bstrDest, Text bstrVia, double dLat,
                                          double dLon, Text bstrStatus) {
    send_(QStringLiteral("ReportStatus"),
          {S(bstrCall), S(bstrDest), S(bstrVia), D(dLat), D(dLon), S(bstrStatus)});
}

void AprsparserEventEncoder::ReportStatusTime(Text bstrCall, Text bstrDest, int day, int hour,
                                              int minute, Text bstrZone) {
    send_(QStringLiteral("ReportStatusTime"),
          {S(bstrCall), S(bstrDest), I(day), I(hour), I(minute), S(bstrZone)});
}

void AprsparserEventEncoder::ReportStatusPower(Text bstrCall, Text bstrDest, int iBeam,
                                               int iPower) {
    send_(QStringLiteral("ReportStatusPower"), {S(bstrCall), S(bstrDest), I(iBeam), I(iPower)});
}

void AprsparserEventEncoder::ReportStatusGrid(Text bstrCall, Text bstrDest, Text bstrGrid,
                                              Text bstrSymbol) {
    send_(QStringLiteral("ReportStatusGrid"),
          {S(bstrCall), S(bstrDest), S(bstrGrid), S(bstrSymbol)});
}

void AprsparserEventEncoder::ReportInfo(Text bstrCall, Text bstrDest, Text bstrVia,
                                        Text bstrInfo) {
    send_(QStringLiteral("ReportInfo"), {S(bstrCall), S(bstrDest), S(bstrVia), S(bstrInfo)});
}

void AprsparserEventEncoder::ReportWeather(Text bstrCall, Text bstrDest, Text bstrVia,
                                           double dLat, double dLon, int iWindDir,
                                           double dWindSpeed, double dTemperature, double dRain,
                                           double dHumidity, double dPressure) {
    send_(QStringLiteral("ReportWeather"),
          {S(bstrCall), S(bstrDest), S(bstrVia), D(dLat), D(dLon), I(iWindDir), D(dWindSpeed),
           D(dTemperature), D(dRain), D(dHumidity), D(dPressure)});
}

void AprsparserEventEncoder::ReportCapabilities(Text bstrCall, Text bstrDest, Text bstrVia,
                                                Text bstrCapabilities) {
    send_(QStringLiteral("ReportCapabilities"),
          {S(bstrCall), S(bstrDest), S(bstrVia), S(bstrCapabilities)});
}

void AprsparserEventEncoder::ReportAprsMsg(Text bstrCall, Text bstrDest, Text bstrVia,
                                           Text bstrRecipient, Text bstrAprsMsg,
                                           Text bstrMsgID) {
    send_(QStringLiteral("ReportAprsMsg"), {S(bstrCall), S(bstrDest), S(bstrVia),
                                            S(bstrRecipient), S(bstrAprsMsg), S(bstrMsgID)});
}

void AprsparserEventEncoder::SocketConnected() { send_(QStringLiteral("SocketConnected"), {}); }
void AprsparserEventEncoder::SocketConnectionError() {
    send_(QStringLiteral("SocketConnectionError"), {});
}
void AprsparserEventEncoder::SerialConnectionError() {
    send_(QStringLiteral("SerialConnectionError"), {});
}
void AprsparserEventEncoder::SocketConnectionClosed() {
    send_(QStringLiteral("SocketConnectionClosed"), {});
}
void AprsparserEventEncoder::ServerConnectionError() {
    send_(QStringLiteral("ServerConnectionError"), {});
}

void AprsparserEventEncoder::ReportObjectItem(Text bstrName, Text bstrDest, double dLat,
                                              double dLon, Text bstrSender, int nActive) {
    send_(QStringLiteral("ReportObjectItem"),
          {S(bstrName), S(bstrDest), D(dLat), D(dLon), S(bstrSender), I(nActive)});
}

void AprsparserEventEncoder::ReportGpsData(double dLat, double dLon, double dAlt, double dCourse,
                                           double dSpeed, int iHour, int iMin, int iSec,
                                           short nFix) {
    send_(QStringLiteral("ReportGpsData"), {D(dLat), D(dLon), D(dAlt), D(dCourse), D(dSpeed),
                                            I(iHour), I(iMin), I(iSec), N(nFix)});
}

void AprsparserEventEncoder::ReportRawData(Text bstrRawData) {
    send_(QStringLiteral("ReportRawData"), {S(bstrRawData)});
}

void DeviceEventEncoder::PositionFix(double dLat, double dLon, double dAlt, double dCourse,
                                     double dSpeed, int iHour, int iMin, int iSec, short nFix) {
    send_(QStringLiteral("PositionFix"), {D(dLat), D(dLon), D(dAlt), D(dCourse), D(dSpeed),
                                          I(iHour), I(iMin), I(iSec), N(nFix)});
}

void DeviceEventEncoder::ConnectionError() { send_(QStringLiteral("ConnectionError"), {}); }

bool DispatchAprsparserEvent(const QString& member, const QString& signature,
                             const QVariantList& args, talvero::IAprsparserEvents& sink) {
    const auto& members = AprsMembers();
    const auto it = members.constFind(member);
    if (it == members.constEnd() || signature != QLatin1String(it->signature)) return false;
    VariantArgs a(args);
    it->call(a, sink);
    return true;
}

bool DispatchAprsparserEvent(DBusMessage* event, talvero::IAprsparserEvents& sink) {
    const char* member = dbus_message_get_member(event);
    if (!member) return false;
    const auto& members = AprsMembers();
    const auto it = members.constFind(QLatin1String(member));
    if (it == members.constEnd() || std::strcmp(dbus_message_get_signature(event), it->signature) != 0) {
        return false;
    }
    MessageArgs a(event);
    it->call(a, sink);
    return true;
}

bool DispatchDeviceEvent(const QString& member, const QString& signature,
                         const QVariantList& args, talvero::IDeviceEvents& sink) {
    if (member == QLatin1String("PositionFix") && signature == QLatin1String("dddddiiin")) {
        VariantArgs a(args);
        sink.PositionFix(a.D(0), a.D(1), a.D(2), a.D(3), a.D(4), a.I(5), a.I(6), a.I(7), a.N(8));
        return true;
    }
    if (member == QLatin1String("ConnectionError") && signature.isEmpty()) {
        sink.ConnectionError();
        return true;
    }
    return false;
}

bool DispatchDeviceEvent(DBusMessage* event, talvero::IDeviceEvents& sink) {
    const char* member = dbus_message_get_member(event);
    if (!member) return false;
    const char* signature = dbus_message_get_signature(event);
    if (std::strcmp(member, "PositionFix") == 0 && std::strcmp(signature, "dddddiiin") == 0) {
        MessageArgs a(event);
        sink.PositionFix(a.D(0), a.D(1), a.D(2), a.D(3), a.D(4), a.I(5), a.I(6), a.I(7), a.N(8));
        return true;
    }
    if (std::strcmp(member, "ConnectionError") == 0 && signature[0] == '\0') {
        sink.ConnectionError();
        return true;
    }
    return false;
}

}  // namespace kbus
