// Client proxies of the two served classes, with the methods of their
// interfaces. A failing method throws RuntimeError. Events go to the sink
// given at creation, on the creating thread, until the object is released;
// the sink must outlive that. A handler may release the object (and create
// a new one) from inside one of the object's own events.
//
//   struct TcpEvents : talvero::IAprsparserEvents {
//       void ReportPos(...) override;             // runs on the UI thread
//       void ServerConnectionError() override {   // release from inside
//           form->aprstcp.reset();
//       }
//   };
//   aprstcp = std::make_unique<kbus::Aprsparser>(&tcpEvents);  // may throw
//   aprstcp->OpenServer(host, port, kbus::CallerCode());       // may throw
//   ...
//   aprstcp->CloseServer();
//   aprstcp.reset();                                           // releases
#pragma once

#include <QDBusConnection>
#include <QString>
#include <QStringList>
#include <functional>

#include "CallerCode.h"
#include "Client.h"
#include "EventSinks.h"
#include "Methods.h"

namespace kbus {

// The caller code every Open method takes as its last argument.
inline QString CallerCode() {
    return QString::fromLatin1(kCallerCode.data(), static_cast<qsizetype>(kCallerCode.size()));
}

// "Talvero.Aprsparser" (IAprsparser).
class Aprsparser {
public:
    using Text = const QString&;

    explicit Aprsparser(talvero::IAprsparserEvents* sink = nullptr,
                        QDBusConnection bus = QDBusConnection::sessionBus());

    // The interface's methods (MethodList.h): OpenSerialTnc, CloseSerialTnc,
    // EnterCommandMode, WriteToSerialTnc, GetTimeZoneBias, OpenSocket,
    // CloseSocket, WriteToSocket, OpenServer, CloseServer, WriteToServer,
    // FeedPacket, FeedPacketLines.
    KESTROVA_APRSPARSER_METHODS(KBUS_PROXY_METHOD)

    // FeedPacket for each line in turn (no line holds a LF), many lines to a
    // call and several calls on the way at once; every event of every line is
    // handled before it returns. `more`, when set, is asked before each call
    // of up to `perCall` lines: false stops there. Returns the lines fed; a
    // failing call throws RuntimeError.
    int FeedPackets(const QStringList& lines, const std::function<bool()>& more = {},
                    int perCall = 16);

    void Release() noexcept { object_.Release(); }
    bool IsReleased() const { return object_.IsReleased(); }
    RemoteObject& Object() { return object_; }

private:
    RemoteObject object_;
};

// "Nimbrel.Device" (IDevice).
class Device {
public:
    using Text = const QString&;

    explicit Device(talvero::IDeviceEvents* sink = nullptr,
                    QDBusConnection bus = QDBusConnection::sessionBus());

    // OpenSerialPort, CloseSerialPort.
    KESTROVA_DEVICE_METHODS(KBUS_PROXY_METHOD)

    void Release() noexcept { object_.Release(); }
    bool IsReleased() const { return object_.IsReleased(); }
    RemoteObject& Object() { return object_; }

private:
    RemoteObject object_;
};

}  // namespace kbus
