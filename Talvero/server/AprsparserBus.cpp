/*
 * Hosts the engine object on the bus. The served class pairs the class descriptor with a factory
 * that makes a new ServedAprsparser on each call. Each one dispatches through one shared method
 * table and encodes events with the engine's event encoder.
 */
#include "AprsparserBus.h"

#include "Aprsparser.h"
#include "EventCodec.h"
#include "ServedMethods.h"

namespace talvero {

namespace {

const kbus::MethodTable<Aprsparser>& Methods() {
    // The static local is built once, on the first call, and shared by every served object.
    static const auto table = KBUS_METHOD_TABLE(Aprsparser, KESTROVA_APRSPARSER_METHODS);
    return table;
}

class ServedAprsparser
    : public kbus::ServedMethods<Aprsparser, kbus::AprsparserEventEncoder> {
public:
    ServedAprsparser() : ServedMethods(kbus::kAprsparserClass, Methods()) {}
};

}  // namespace

kbus::ServedClass AprsparserServedClass() {
    return {&kbus::kAprsparserClass,
            []() -> std::shared_ptr<kbus::ServedObject> {
                return std::make_shared<ServedAprsparser>();
            }};
}

}  // namespace talvero
