// Client of an APRS-IS server: one TCP connection carrying text lines ended
// by CR LF. It connects, hands every received line on and writes the lines it
// is given; it sends nothing by itself and never reconnects. Qt-free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

#include "TcpChannel.h"

namespace talvero {

class AprsIsClient {
public:
    struct Callbacks {
        std::function<void(std::string_view line)> onLine;
        std::function<void()> onConnectionError;  // read failed or the server closed
    };

    // Longest text WriteLine takes (the line limit less CR and LF and one).
    static constexpr std::size_t kMaxWriteText = 387;
    // How long Open waits for the connection at most.
    static constexpr int kConnectTimeoutMs = 20000;

    explicit AprsIsClient(Callbacks callbacks);
    AprsIsClient(const AprsIsClient&) = delete;
    AprsIsClient& operator=(const AprsIsClient&) = delete;
    // Never waits: a running reader is told to stop and closes the socket itself.
    ~AprsIsClient();

    // Connects (returning once the connection stands or has failed) and
    // starts the reader. An open client is closed first.
    bool Open(std::string_view address, std::uint16_t port);

    // Stops the reader, waits for it (unless called from one of its
    // callbacks) and closes the socket. True when not open.
    bool Close();

    bool IsOpen() const;

    // Sends the text followed by CR LF. True only when every byte went out.
    // A text longer than kMaxWriteText, or holding CR or LF, is refused.
    bool WriteLine(std::string_view text);

private:
    using State = net::ClientState<Callbacks>;

    std::shared_ptr<const Callbacks> callbacks_;
    net::Link<State> link_;
};

}  // namespace talvero
