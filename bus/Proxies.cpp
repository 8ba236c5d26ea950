#include "Proxies.h"

#include <algorithm>
#include <vector>

#include "EventCodec.h"

namespace kbus {

namespace {

EventHandler AprsparserHandler(talvero::IAprsparserEvents* sink) {
    if (!sink) return {};
    return [sink](const QDBusMessage& event) {
        DispatchAprsparserEvent(event.member(), event.signature(), event.arguments(), *sink);
    };
}

LinkEventHandler AprsparserLinkHandler(talvero::IAprsparserEvents* sink) {
    if (!sink) return {};
    return [sink](const LinkEvent& event) { DispatchAprsparserEvent(event, *sink); };
}

LinkEventHandler DeviceLinkHandler(talvero::IDeviceEvents* sink) {
    if (!sink) return {};
    return [sink](const LinkEvent& event) { DispatchDeviceEvent(event, *sink); };
}

EventHandler DeviceHandler(talvero::IDeviceEvents* sink) {
    if (!sink) return {};
    return [sink](const QDBusMessage& event) {
        DispatchDeviceEvent(event.member(), event.signature(), event.arguments(), *sink);
    };
}

// Calls that take longer than a few seconds by their nature: a serial open,
// a host name looked up, the blocking connect of OpenServer (up to 20 s), a
// line written to the TNC at its pace.
constexpr int kSerialOpenLimitMs = 10000;
constexpr int kSocketOpenLimitMs = 15000;
constexpr int kServerOpenLimitMs = 30000;

int SerialWriteLimitMs(const QString& line) {
    return kCallLimitMs + int(qMin<qsizetype>(line.toUtf8().size() + 1, 100000)) * 10 + 1100;
}

}  // namespace

Aprsparser::Aprsparser(talvero::IAprsparserEvents* sink, QDBusConnection bus)
    : object_(QLatin1String(kAprsparserClass.progId), AprsparserHandler(sink), std::move(bus),
              AprsparserLinkHandler(sink)) {}

void Aprsparser::OpenSerialTnc(const QString& bstrPort, qint32 iBaud, const QString& bstrName) {
    object_.Invoke(QStringLiteral("OpenSerialTnc"), {bstrPort, iBaud, bstrName}, kSerialOpenLimitMs);
}

void Aprsparser::CloseSerialTnc() { object_.Invoke(QStringLiteral("CloseSerialTnc")); }

void Aprsparser::EnterCommandMode() {
    object_.Invoke(QStringLiteral("EnterCommandMode"), {}, SerialWriteLimitMs(QString()));
}

void Aprsparser::WriteToSerialTnc(const QString& bstrGeneral) {
    object_.Invoke(QStringLiteral("WriteToSerialTnc"), {bstrGeneral}, SerialWriteLimitMs(bstrGeneral));
}

qint32 Aprsparser::GetTimeZoneBias() {
    const QDBusMessage reply = object_.Call(QStringLiteral("GetTimeZoneBias"));
    if (reply.signature() != QLatin1String("i")) {
        throw RuntimeError(kEFail, "GetTimeZoneBias: unexpected reply");
    }
    return reply.arguments().first().toInt();
}

void Aprsparser::OpenSocket(const QString& bstrAddress, qint16 nPort, const QString& bstrName) {
    object_.Invoke(QStringLiteral("OpenSocket"),
                   {bstrAddress, QVariant::fromValue<qint16>(nPort), bstrName}, kSocketOpenLimitMs);
}

void Aprsparser::CloseSocket() { object_.Invoke(QStringLiteral("CloseSocket")); }

void Aprsparser::WriteToSocket(const QString& bstrFrom, const QString& bstrDest,
                               const QString& bstrVia, const QString& bstrData) {
    object_.Invoke(QStringLiteral("WriteToSocket"), {bstrFrom, bstrDest, bstrVia, bstrData});
}

void Aprsparser::OpenServer(const QString& bstrAddress, qint16 nPort, const QString& bstrName) {
    object_.Invoke(QStringLiteral("OpenServer"),
                   {bstrAddress, QVariant::fromValue<qint16>(nPort), bstrName}, kServerOpenLimitMs);
}

void Aprsparser::CloseServer() { object_.Invoke(QStringLiteral("CloseServer")); }

void Aprsparser::WriteToServer(const QString& bstrReport) {
    object_.Invoke(QStringLiteral("WriteToServer"), {bstrReport});
}

void Aprsparser::FeedPacket(const QString& bstrPacket) {
    object_.Invoke(QStringLiteral("FeedPacket"), {bstrPacket});
}

int Aprsparser::FeedPackets(const QStringList& lines, const std::function<bool()>& more,
                            int perCall) {
    // Enough to keep the server busy while the client handles the events.
    constexpr int kOnTheWay = 4;
    perCall = std::max(1, perCall);
    qsizetype i = 0;
    bool stopped = false;
    std::vector<int> sizes;  // lines per call, in the order sent
    const int calls = object_.InvokeEach(
        QStringLiteral("FeedPacketLines"),
        [&](QVariantList& args) {
            // `more` is asked before each line; the lines it let pass go.
            const qsizetype from = i;
            while (!stopped && i < lines.size() && i - from < perCall) {
                if (more && !more()) stopped = true;
                else ++i;
            }
            if (i == from) return false;
            args = {lines.mid(from, i - from).join(QLatin1Char('\n'))};
            sizes.push_back(int(i - from));
            return true;
        },
        kOnTheWay);
    int fed = 0;
    for (int c = 0; c < calls && c < int(sizes.size()); ++c) fed += sizes[std::size_t(c)];
    return fed;
}

Device::Device(talvero::IDeviceEvents* sink, QDBusConnection bus)
    : object_(QLatin1String(kDeviceClass.progId), DeviceHandler(sink), std::move(bus),
              DeviceLinkHandler(sink)) {}

void Device::OpenSerialPort(const QString& bstrPort, qint32 iBaud, const QString& bstrName) {
    object_.Invoke(QStringLiteral("OpenSerialPort"), {bstrPort, iBaud, bstrName}, kSerialOpenLimitMs);
}

void Device::CloseSerialPort() { object_.Invoke(QStringLiteral("CloseSerialPort")); }

}  // namespace kbus
