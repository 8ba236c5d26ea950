#include "AprsparserBus.h"

#include "Aprsparser.h"
#include "EventCodec.h"
#include "FailureCause.h"
#include "Strings.h"

namespace talvero {

namespace {

class ServedAprsparser
    : public kbus::ServedCore<Aprsparser, kbus::AprsparserEventEncoder> {
public:
    ServedAprsparser() : ServedCore(kbus::kAprsparserClass) {}

    QDBusMessage Handle(const QDBusMessage& call) override {
        const QString& m = call.member();
        const QString sig = kbus::CallSignature(call);
        const QVariantList a = call.arguments();
        auto text = [&a](int i) { return kbus::ToBytes(a.at(i).toString()); };
        auto fits = [&sig](const char* expected) { return sig == QLatin1String(expected); };
        bool ok;
        kcommon::TakeCause();
        if (m == QLatin1String("OpenSerialTnc") && fits("sis")) {
            ok = core_.OpenSerialTnc(text(0), a.at(1).toInt(), text(2));
        } else if (m == QLatin1String("CloseSerialTnc") && fits("")) {
            ok = core_.CloseSerialTnc();
        } else if (m == QLatin1String("EnterCommandMode") && fits("")) {
            ok = core_.EnterCommandMode();
        } else if (m == QLatin1String("WriteToSerialTnc") && fits("s")) {
            ok = core_.WriteToSerialTnc(text(0));
        } else if (m == QLatin1String("GetTimeZoneBias") && fits("")) {
            int pBias = 0;
            if (core_.GetTimeZoneBias(pBias)) return call.createReply(pBias);
            ok = false;
        } else if (m == QLatin1String("OpenSocket") && fits("sns")) {
            ok = core_.OpenSocket(text(0), static_cast<short>(a.at(1).toInt()), text(2));
        } else if (m == QLatin1String("CloseSocket") && fits("")) {
            ok = core_.CloseSocket();
        } else if (m == QLatin1String("WriteToSocket") && fits("ssss")) {
            ok = core_.WriteToSocket(text(0), text(1), text(2), text(3));
        } else if (m == QLatin1String("OpenServer") && fits("sns")) {
            ok = core_.OpenServer(text(0), static_cast<short>(a.at(1).toInt()), text(2));
        } else if (m == QLatin1String("CloseServer") && fits("")) {
            ok = core_.CloseServer();
        } else if (m == QLatin1String("WriteToServer") && fits("s")) {
            ok = core_.WriteToServer(text(0));
        } else if (m == QLatin1String("FeedPacket") && fits("s")) {
            ok = core_.FeedPacket(text(0));
        } else if (m == QLatin1String("FeedPacketLines") && fits("s")) {
            ok = core_.FeedPacketLines(text(0));
        } else {
            return call.createErrorReply(QDBusError::UnknownMethod,
                                         QStringLiteral("No method %1(%2)").arg(m, sig));
        }
        return ok ? call.createReply() : Failure(call);
    }

    bool Inline(const QString& member) const override {
        return member == QLatin1String("GetTimeZoneBias");
    }
    // A fed line's reports depend on nothing the handlers do.
    bool DefersEvents(const QString& member) const override {
        return member == QLatin1String("FeedPacket") || member == QLatin1String("FeedPacketLines");
    }
};

}  // namespace

kbus::ServedClass AprsparserServedClass() {
    return {&kbus::kAprsparserClass,
            []() -> std::shared_ptr<kbus::ServedObject> {
                return std::make_shared<ServedAprsparser>();
            }};
}

}  // namespace talvero
