// Client of the AGW Packet Engine's TCP interface: connects, asks for
// monitoring, rebuilds a monitor line (SOURCE>DEST,PATH:INFO) from every
// monitored unproto frame and sends unproto frames. Qt-free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "TcpChannel.h"

namespace talvero {

// Frame layout: a 36-byte header, then the data. Numbers are little-endian.
inline constexpr std::size_t kAgwHeaderSize = 36;
inline constexpr std::size_t kAgwCallField = 10;      // call fields and via slots
inline constexpr std::size_t kAgwMaxCall = 9;         // characters of a call sent
inline constexpr std::size_t kAgwMaxVias = 9;         // digipeaters of a 'V' frame
inline constexpr std::size_t kAgwMaxSendData = 2900;  // data part of a frame sent
// Frames with more data than the receive window are read and dropped unseen.
inline constexpr std::size_t kAgwMaxReceiveData = 3000;
// The most data any frame can announce. A frame holds one AX.25 frame (a few
// KiB at most, as monitor text or raw) or a short reply; a header announcing
// more is no frame at all, and skipping it would leave the reader deaf for
// gigabytes.
inline constexpr std::uint32_t kAgwMaxFrameData = 0xFFFF;

// The monitor request ('m', no data).
std::string AgwMonitorRequest();

// An unproto frame: 'M' without digipeaters, 'V' with them. `via` holds the
// digipeater calls separated by blanks or commas; calls are cut to 9
// characters and at most 9 digipeaters are taken. Nothing when the data part
// would be longer than kAgwMaxSendData.
std::optional<std::string> AgwUnprotoFrame(std::string_view from, std::string_view dest,
                                           std::string_view via, std::string_view info);

// The monitor line of one monitored frame, or nothing when the frame holds no
// information line or the line would be longer than the packet line limit.
// `data` is the frame's data: the engine's monitor header, CR, the
// information field, CR ... (an LF ends a line as a CR does).
std::optional<std::string> AgwMonitorToLine(std::string_view from, std::string_view to,
                                             std::string_view data);

// Splits a received byte stream into frames. Frames whose data exceed
// kAgwMaxReceiveData are skipped, so the frames after them still arrive; a
// header announcing more than kAgwMaxFrameData breaks the stream.
class AgwFrameReader {
public:
    // Gets the 36 header bytes and the data of one frame; false stops Feed.
    using FrameCallback = std::function<bool(const unsigned char* header, std::string_view data)>;

    // Takes the next bytes and calls `onFrame` for every frame they complete,
    // in order. When `onFrame` returns false the remaining bytes are dropped.
    // False once a header announced more than kAgwMaxFrameData: the stream is
    // out of step, and this and every later Feed read nothing.
    bool Feed(std::string_view bytes, const FrameCallback& onFrame);

    // True while a frame's header or data is incomplete.
    bool Partial() const { return !pending_.empty() || skip_ > 0; }

private:
    std::string pending_;      // bytes of the frame being read
    std::uint32_t skip_ = 0;   // bytes of an oversized frame still to drop
    bool broken_ = false;      // a header announced an impossible length
};

// The monitor line of a received frame, when it is a monitored unproto ('U')
// frame that gives one.
std::optional<std::string> AgwFrameLine(const unsigned char* header, std::string_view data);

class AgwClient {
public:
    struct Callbacks {
        std::function<void(std::string_view line)> onLine;
        std::function<void()> onConnected;        // connected, monitor request sent
        std::function<void()> onConnectionError;  // not connected, or failed
        std::function<void()> onConnectionClosed; // the engine closed the connection
    };

    explicit AgwClient(Callbacks callbacks);
    AgwClient(const AgwClient&) = delete;
    AgwClient& operator=(const AgwClient&) = delete;
    // Never waits: a running reader is told to stop and closes the socket itself.
    ~AgwClient();

    // Starts connecting and the reader; the outcome comes as onConnected or
    // onConnectionError. An open client is closed first. False when the
    // address does not resolve or no socket could be made.
    bool Open(std::string_view address, std::uint16_t port);

    // Stops the reader, waits for it (unless called from one of its
    // callbacks) and closes the socket. True when not open.
    bool Close();

    bool IsOpen() const;

    // Sends one unproto frame. True only when every byte went out; false when
    // closed, when the frame is too long or the send did not finish in time.
    bool Write(std::string_view from, std::string_view dest, std::string_view via,
               std::string_view info);

private:
    using State = net::ClientState<Callbacks>;

    std::shared_ptr<const Callbacks> callbacks_;
    net::Link<State> link_;
};

}  // namespace talvero
