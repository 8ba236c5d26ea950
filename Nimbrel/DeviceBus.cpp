/*
 * Serves the GPS reader on the bus. Handle matches each call by member name and argument signature
 * to one Device method, and turns the method's boolean result into an empty reply or a failure
 * reply. DeviceServedClass gives the server the class descriptor and a factory that makes a new
 * ServedDevice each time it is called.
 */
#include "DeviceBus.h"

#include "Device.h"
#include "EventCodec.h"
#include "FailureCause.h"
#include "Strings.h"

namespace nimbrel {

namespace {

class ServedDevice : public kbus::ServedCore<Device, kbus::DeviceEventEncoder> {
public:
    // The same kDeviceClass descriptor names the core here and heads the entry that
    // DeviceServedClass returns.
    ServedDevice() : ServedCore(kbus::kDeviceClass) {}

    QDBusMessage Handle(const QDBusMessage& call) override {
        const QString& m = call.member();
        const QString sig = kbus::CallSignature(call);
        const QVariantList a = call.arguments();
        bool ok;
        kcommon::TakeCause();
        // "sis" is the bus signature string, int32, string. A call with the right name but other
        // argument types falls through to the UnknownMethod error reply.
        if (m == QLatin1String("OpenSerialPort") && sig == QLatin1String("sis")) {
            ok = core_.OpenSerialPort(kbus::ToBytes(a.at(0).toString()), a.at(1).toInt(),
                                      kbus::ToBytes(a.at(2).toString()));
        } else if (m == QLatin1String("CloseSerialPort") && sig.isEmpty()) {
            ok = core_.CloseSerialPort();
        } else {
            return call.createErrorReply(QDBusError::UnknownMethod,
                                         QStringLiteral("No method %1(%2)").arg(m, sig));
        }
        // On true the reply is empty; on false Failure builds the error reply from this call.
        return ok ? call.createReply() : Failure(call);
    }
};

}  // namespace

kbus::ServedClass DeviceServedClass() {
    // Each call of the factory makes a new served object, so objects share no Device state.
    return {&kbus::kDeviceClass, []() -> std::shared_ptr<kbus::ServedObject> {
                return std::make_shared<ServedDevice>();
            }};
}

}  // namespace nimbrel
