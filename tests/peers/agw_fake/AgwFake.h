// A scripted AGW Packet Engine on loopback: the test accepts the client,
// reads the frames it sends and writes whatever frames (or broken bytes) it
// wants, then closes or resets the connection.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "../loopback/Loopback.h"

namespace peers {

struct AgwFrame {
    std::string header;  // 36 bytes
    std::string data;

    char Kind() const { return header[4]; }
    std::uint32_t Length() const {
        std::uint32_t value = 0;
        for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(header[28 + i]);
        return value;
    }
};

// A frame as the engine sends it: port 0, the kind, two terminated calls of
// at most 9 characters and the data length (or `announced` in its place).
inline std::string AgwFrameBytes(char kind, std::string_view from, std::string_view to,
                                 std::string_view data,
                                 std::optional<std::uint32_t> announced = std::nullopt) {
    std::string header(36, '\0');
    header[4] = kind;
    header.replace(8, std::min<std::size_t>(from.size(), 9), from.substr(0, 9));
    header.replace(18, std::min<std::size_t>(to.size(), 9), to.substr(0, 9));
    const std::uint32_t length = announced.value_or(static_cast<std::uint32_t>(data.size()));
    for (int i = 0; i < 4; ++i) header[28 + i] = static_cast<char>((length >> (8 * i)) & 0xFF);
    return header + std::string(data);
}

// A monitored unproto frame with the engine's monitor header, the information
// field and the trailing CR and NUL the engine adds.
inline std::string AgwMonitoredFrame(std::string_view from, std::string_view to,
                                     std::string_view path, std::string_view info) {
    std::string data = " 1:Fm " + std::string(from) + " To " + std::string(to);
    if (!path.empty()) data += " Via " + std::string(path);
    data += " <UI pid=F0 Len=" + std::to_string(info.size()) + " PF=0 >[12:00:00]\r";
    data += std::string(info) + "\r";
    data.push_back('\0');
    return AgwFrameBytes('U', from, to, data);
}

class AgwFake {
public:
    std::uint16_t Port() const { return listener_.Port(); }

    // Accepts the client; false when none came within `ms`.
    bool Accept(int ms = 5000) {
        client_ = listener_.Accept(ms);
        return client_.Valid();
    }

    // The next frame the client sent, or nothing within `ms`.
    std::optional<AgwFrame> ReadFrame(int ms = 5000) {
        auto header = client_.ReceiveExactly(36, ms);
        if (!header) return std::nullopt;
        AgwFrame frame{*header, {}};
        auto data = client_.ReceiveExactly(frame.Length(), ms);
        if (!data) return std::nullopt;
        frame.data = *data;
        return frame;
    }

    bool Send(std::string_view bytes) { return client_.Send(bytes); }
    // Sends what the client takes within `ms`; false when it stayed full or went.
    bool SendWithin(std::string_view bytes, int ms) { return client_.SendWithin(bytes, ms); }
    // True once the client has read off its socket all that was sent to it.
    bool WaitClientReadAll(int ms = 10000) const { return client_.WaitPeerReadAll(ms); }
    // True when the client closes the connection within `ms`.
    bool WaitForEnd(int ms = 5000) { return client_.WaitForEnd(ms); }
    void Close() { client_.Close(); }
    void Reset() { client_.Reset(); }
    // Stops listening: later connects are refused.
    void StopListening() { listener_.Close(); }

private:
    Listener listener_;
    Connection client_;
};

}  // namespace peers
