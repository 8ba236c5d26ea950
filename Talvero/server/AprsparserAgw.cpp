// AGW Packet Engine transport of the engine object.
#include "Aprsparser.h"

namespace talvero {

struct AgwLink {};

std::shared_ptr<AgwLink> Aprsparser::NewAgwLink(
    const std::shared_ptr<AprsparserEventTarget>& events) {
    return std::make_shared<AgwLink>();
}

bool Aprsparser::OpenSocket(const std::string& bstrAddress, short nPort,
                            const std::string& bstrName) {
    if (!CheckCallerCode(bstrName)) return false;
    return false;
}

bool Aprsparser::CloseSocket() { return true; }

bool Aprsparser::WriteToSocket(const std::string& bstrFrom, const std::string& bstrDest,
                               const std::string& bstrVia, const std::string& bstrData) {
    return false;
}

}  // namespace talvero
