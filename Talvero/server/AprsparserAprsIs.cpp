// APRS-IS transport of the engine object.
#include "Aprsparser.h"

namespace talvero {

struct AprsIsLink {};

std::shared_ptr<AprsIsLink> Aprsparser::NewAprsIsLink(
    const std::shared_ptr<AprsparserEventTarget>& events) {
    return std::make_shared<AprsIsLink>();
}

bool Aprsparser::OpenServer(const std::string& bstrAddress, short nPort,
                            const std::string& bstrName) {
    if (!CheckCallerCode(bstrName)) return false;
    return false;
}

bool Aprsparser::CloseServer() { return true; }

bool Aprsparser::WriteToServer(const std::string& bstrReport) { return false; }

}  // namespace talvero
