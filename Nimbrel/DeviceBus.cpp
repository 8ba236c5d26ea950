#include "DeviceBus.h"

#include "Device.h"
#include "EventCodec.h"
#include "Strings.h"

namespace nimbrel {

namespace {

class ServedDevice : public kbus::ServedObject {
public:
    QDBusMessage Handle(const QDBusMessage& call) override {
        const QString& m = call.member();
        const QString sig = call.signature();
        const QVariantList a = call.arguments();
        bool ok;
        if (m == QLatin1String("OpenSerialPort") && sig == QLatin1String("sis")) {
            ok = core_.OpenSerialPort(kbus::ToBytes(a.at(0).toString()), a.at(1).toInt(),
                                      kbus::ToBytes(a.at(2).toString()));
        } else if (m == QLatin1String("CloseSerialPort") && sig.isEmpty()) {
            ok = core_.CloseSerialPort();
        } else {
            return call.createErrorReply(QDBusError::UnknownMethod,
                                         QStringLiteral("No method %1(%2)").arg(m, sig));
        }
        return ok ? call.createReply() : kbus::FailureReply(call, kbus::kDeviceClass);
    }

    quint32 Advise(const QDBusConnection& bus, const QString& service,
                   const QString& path) override {
        return core_.Advise(std::make_shared<kbus::DeviceEventEncoder>(
            kbus::SinkCaller(bus, service, path, kbus::kDeviceClass.EventInterface())));
    }

    bool Unadvise(quint32 cookie) override { return core_.Unadvise(cookie); }

    void Released() override { core_.Release(); }

private:
    Device core_;
};

}  // namespace

kbus::ServedClass DeviceServedClass() {
    return {&kbus::kDeviceClass, []() -> std::shared_ptr<kbus::ServedObject> {
                return std::make_shared<ServedDevice>();
            }};
}

}  // namespace nimbrel
