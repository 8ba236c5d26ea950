// AGW Packet Engine transport of the engine object.
#include <cstdint>

#include "Aprsparser.h"
#include "parser/ParsePacket.h"
#include "transport/Agw.h"

namespace talvero {

// Each callback captures the event target by value, so the target outlives the object while the
// AGW reader still fires. Monitor lines are parsed on that reader thread.
struct AgwLink {
    explicit AgwLink(const std::shared_ptr<AprsparserEventTarget>& events)
        : client(AgwClient::Callbacks{
              [events](std::string_view line) { ParsePacket(line, *events); },
              [events] { events->SocketConnected(); },
              [events] { events->SocketConnectionError(); },
              [events] { events->SocketConnectionClosed(); },
          }) {}

    AgwClient client;
};

std::shared_ptr<AgwLink> Aprsparser::NewAgwLink(
    const std::shared_ptr<AprsparserEventTarget>& events) {
    return std::make_shared<AgwLink>(events);
}

bool Aprsparser::OpenSocket(const std::string& bstrAddress, short nPort,
                            const std::string& bstrName) {
    // The caller code is checked before any socket is made; on a mismatch nothing is opened.
    if (!CheckCallerCode(bstrName)) return false;
    // A negative short wraps in the cast: -1 becomes port 65535.
    return agw_->client.Open(bstrAddress, static_cast<std::uint16_t>(nPort));
}

bool Aprsparser::CloseSocket() { return agw_->client.Close(); }

bool Aprsparser::WriteToSocket(const std::string& bstrFrom, const std::string& bstrDest,
                               const std::string& bstrVia, const std::string& bstrData) {
    return agw_->client.Write(bstrFrom, bstrDest, bstrVia, bstrData);
}

}  // namespace talvero
