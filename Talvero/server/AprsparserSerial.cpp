// Serial TNC transport of the engine object.
#include "Aprsparser.h"

namespace talvero {

struct SerialTncLink {};

std::shared_ptr<SerialTncLink> Aprsparser::NewSerialTncLink(
    const std::shared_ptr<AprsparserEventTarget>& events) {
    return std::make_shared<SerialTncLink>();
}

bool Aprsparser::OpenSerialTnc(const std::string& bstrPort, int iBaud,
                               const std::string& bstrName) {
    if (!CheckCallerCode(bstrName)) return false;
    return false;
}

bool Aprsparser::CloseSerialTnc() { return true; }

bool Aprsparser::EnterCommandMode() { return false; }

bool Aprsparser::WriteToSerialTnc(const std::string& bstrGeneral) { return false; }

}  // namespace talvero
