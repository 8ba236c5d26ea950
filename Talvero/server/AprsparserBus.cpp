#include "AprsparserBus.h"

#include "Aprsparser.h"
#include "EventCodec.h"
#include "FailureCause.h"
#include "ServedMethods.h"

namespace talvero {

namespace {

const kbus::MethodTable<Aprsparser>& Methods() {
    static const auto table = KBUS_METHOD_TABLE(Aprsparser, KESTROVA_APRSPARSER_METHODS);
    return table;
}

class ServedAprsparser
    : public kbus::ServedMethods<Aprsparser, kbus::AprsparserEventEncoder> {
public:
    ServedAprsparser() : ServedMethods(kbus::kAprsparserClass, Methods()) {}

    QDBusMessage Handle(const QDBusMessage& call) override {
        kcommon::TakeFailure();
        return ServedMethods::Handle(call);
    }

    // The failure reply, with what the system reported as its cause.
    QDBusMessage Failed(const QDBusMessage& call) override {
        const QDBusMessage failure = Failure(call);
        const std::string cause = kcommon::TakeFailure();
        if (cause.empty()) return failure;
        return call.createErrorReply(failure.errorName(),
                                     failure.errorMessage() + QStringLiteral(": ") + QString::fromLocal8Bit(cause));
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
