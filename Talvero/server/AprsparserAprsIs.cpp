// APRS-IS transport of the engine object.
#include <cstdint>

#include "Aprsparser.h"
#include "parser/ParsePacket.h"
#include "transport/AprsIs.h"

namespace talvero {

// Only lines and connection errors are reported. Open below learns whether the connection
// succeeded from its own return value, not from a callback.
struct AprsIsLink {
    explicit AprsIsLink(const std::shared_ptr<AprsparserEventTarget>& events)
        : client(AprsIsClient::Callbacks{
              [events](std::string_view line) { ParsePacket(line, *events); },
              [events] { events->ServerConnectionError(); },
          }) {}

    AprsIsClient client;
};

std::shared_ptr<AprsIsLink> Aprsparser::NewAprsIsLink(
    const std::shared_ptr<AprsparserEventTarget>& events) {
    return std::make_shared<AprsIsLink>(events);
}

bool Aprsparser::OpenServer(const std::string& bstrAddress, short nPort,
                            const std::string& bstrName) {
    // Nothing is opened unless the caller code matches.
    if (!CheckCallerCode(bstrName)) return false;
    return aprsIs_->client.Open(bstrAddress, static_cast<std::uint16_t>(nPort));
}

bool Aprsparser::CloseServer() { return aprsIs_->client.Close(); }

bool Aprsparser::WriteToServer(const std::string& bstrReport) {
    // WriteLine appends CR LF itself. It refuses text that already holds CR or LF, or that is
    // longer than kMaxWriteText.
    return aprsIs_->client.WriteLine(bstrReport);
}

}  // namespace talvero
