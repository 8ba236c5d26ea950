// Serial TNC transport of the engine object: monitor lines in, command and
// packet lines out.
#include <mutex>

#include "Aprsparser.h"
#include "SerialLine.h"
#include "parser/ParsePacket.h"

namespace talvero {

// Received monitor lines are cut by kTncLineLimits and parsed on the transport's thread. Read
// failures become SerialConnectionError on the shared target, which the lambdas keep alive.
struct SerialTncLink {
    explicit SerialTncLink(const std::shared_ptr<AprsparserEventTarget>& events)
        : transport(
              kcommon::kTncLineLimits,
              [events](std::string_view line) { ParsePacket(line, *events); },
              [events] { events->SerialConnectionError(); }) {}

    std::mutex control;  // one Open or Close at a time
    kcommon::SerialLineTransport transport;
};

std::shared_ptr<SerialTncLink> Aprsparser::NewSerialTncLink(
    const std::shared_ptr<AprsparserEventTarget>& events) {
    return std::make_shared<SerialTncLink>(events);
}

bool Aprsparser::OpenSerialTnc(const std::string& bstrPort, int iBaud,
                               const std::string& bstrName) {
    // The caller code is checked before the lock is taken, so a rejected call never waits on a
    // Close that is in progress.
    if (!CheckCallerCode(bstrName)) return false;
    // Holding control keeps an Open and a Close from running on the transport at the same time.
    std::lock_guard<std::mutex> lock(serial_->control);
    return serial_->transport.Open(bstrPort, iBaud);
}

bool Aprsparser::CloseSerialTnc() {
    std::lock_guard<std::mutex> lock(serial_->control);
    return serial_->transport.Close();
}

// Unlike Open and Close, this and WriteToSerialTnc call the transport without taking control.
bool Aprsparser::EnterCommandMode() { return serial_->transport.EnterCommandMode(); }

bool Aprsparser::WriteToSerialTnc(const std::string& bstrGeneral) {
    return serial_->transport.WriteLine(bstrGeneral);
}

}  // namespace talvero
