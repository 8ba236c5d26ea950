/*
 * Builds and reads AGW Packet Engine frames, and runs the client's reader thread. Every outgoing
 * frame is a 36-byte header from Header plus its data: the monitor request, and 'M' or 'V' unproto
 * frames, where a 'V' frame carries a block of digipeater slots. Incoming bytes go through
 * AgwFrameReader, which rebuilds frames across reads. AgwFrameLine keeps only 'U' frames and turns
 * them into SOURCE>DEST,PATH:INFO lines through AgwMonitorToLine. The reader waits to connect,
 * sends the monitor request, then reads until it is stopped or hits end of stream or an error.
 * Each exit except a stop fires one closing callback.
 */
#include "Agw.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "TcpChannel.h"
#include "parser/ParsePacket.h"

namespace talvero {

namespace {

// Header byte offsets: the kind at 4, two 10-byte call fields at 8 and 18 ending at 28, then the
// 32-bit data length at 28.
constexpr std::size_t kKindOffset = 4;
constexpr std::size_t kFromOffset = 8;
constexpr std::size_t kToOffset = 18;
constexpr std::size_t kLengthOffset = 28;
constexpr std::size_t kReadChunk = 4096;
// SendFrame sleeps this long after every send, even a failed one, on the thread that sent.
constexpr int kPauseAfterSendMs = 10;

void PutLe32(std::string& out, std::size_t offset, std::uint32_t value) {
    // Writes the value least significant byte first: 0x0102 becomes 02 01 00 00. The caller must
    // have offset + 4 bytes in place.
    for (int i = 0; i < 4; ++i) out[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint32_t GetLe32(const unsigned char* bytes) {
    // Reads the four bytes least significant first, the inverse of PutLe32.
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// Up to 9 characters of a call, then zeros to the end of its 10-byte field.
void PutCall(std::string& out, std::size_t offset, std::string_view call) {
    // Only the first 9 bytes are copied. The 10th byte keeps the zero that Header and the slot
    // block start with, so every field stays terminated.
    const std::size_t n = std::min(call.size(), kAgwMaxCall);
    if (n > 0) std::memcpy(out.data() + offset, call.data(), n);
}

std::string Header(char kind, std::string_view from, std::string_view to, std::size_t length) {
    std::string header(kAgwHeaderSize, '\0');
    header[kKindOffset] = kind;  // the kind is a 32-bit value: bytes 5 to 7 stay zero
    PutCall(header, kFromOffset, from);
    PutCall(header, kToOffset, to);
    // Callers keep length at or below kAgwMaxSendData, so the cast never truncates; the monitor
    // request passes 0.
    PutLe32(header, kLengthOffset, static_cast<std::uint32_t>(length));
    return header;
}

// A terminated text inside a fixed field.
std::string_view FieldText(const unsigned char* field, std::size_t maxLength) {
    const char* text = reinterpret_cast<const char*>(field);
    // strnlen stops at the first NUL or at maxLength. AgwFrameLine passes 9, so an unterminated
    // 10-byte field still yields at most 9 bytes.
    return std::string_view(text, strnlen(text, maxLength));
}

}  // namespace

// Kind 'm', empty call fields and a length of 0, so the request is the bare header.
std::string AgwMonitorRequest() { return Header('m', {}, {}, 0); }

std::optional<std::string> AgwUnprotoFrame(std::string_view from, std::string_view dest,
                                           std::string_view via, std::string_view info) {
    std::vector<std::string_view> digis;
    std::size_t pos = 0;
    // Blanks and commas both separate calls, and empty pieces are skipped. "A, B" gives "A" and
    // "B". Calls past the ninth are ignored.
    while (pos < via.size() && digis.size() < kAgwMaxVias) {
        const std::size_t end = std::min(via.find_first_of(" ,", pos), via.size());
        if (end > pos) digis.push_back(via.substr(pos, end - pos));
        // On the last call end may equal via.size(), so pos runs one past the end and the loop
        // stops.
        pos = end + 1;
    }
    // The block is a count byte plus a 10-byte slot per digipeater. Two digipeaters and 40 info
    // bytes give 1 + 20 + 40 = 61.
    const std::size_t length = digis.empty() ? info.size()
                                             : 1 + kAgwCallField * digis.size() + info.size();
    // A frame that would be too long is refused whole; nothing is cut.
    if (length > kAgwMaxSendData) return std::nullopt;

    std::string frame = Header(digis.empty() ? 'M' : 'V', from, dest, length);
    if (!digis.empty()) {
        std::string slots(1 + kAgwCallField * digis.size(), '\0');
        // The first byte holds the digipeater count (at most 9), and slot i starts at 1 + 10·i.
        slots[0] = static_cast<char>(digis.size());
        for (std::size_t i = 0; i < digis.size(); ++i) PutCall(slots, 1 + kAgwCallField * i, digis[i]);
        frame += slots;
    }
    frame.append(info);
    return frame;
}

std::optional<std::string> AgwMonitorToLine(std::string_view from, std::string_view to,
                                             std::string_view data) {
    // The first two non-empty lines: monitor header, information. CR and LF
    // both end a line, as on the serial TNC, so no line end stays in the text.
    std::string_view pieces[2];
    std::size_t found = 0;
    std::size_t pos = 0;
    // pos may reach data.size(): then end equals pos, nothing is taken, and pos moves past the
    // end. "H\r\rI\r" gives "H" and "I".
    while (found < 2 && pos <= data.size()) {
        const std::size_t end = std::min(data.find_first_of("\r\n", pos), data.size());
        if (end > pos) pieces[found++] = data.substr(pos, end - pos);
        pos = end + 1;
    }
    // Frames with fewer than two non-empty lines give no line.
    if (found < 2) return std::nullopt;
    const std::string_view monitor = pieces[0];
    const std::string_view info = pieces[1];

    std::string_view path;
    // "Via " is tried before "via ". The path runs to the next blank, so a header "... Via A,B <UI
    // ..." gives "A,B".
    std::size_t via = monitor.find("Via ");
    if (via == std::string_view::npos) via = monitor.find("via ");
    if (via != std::string_view::npos) {
        const std::string_view rest = monitor.substr(via + 4);
        path = rest.substr(0, std::min(rest.find(' '), rest.size()));
    }

    // The check counts four bytes beyond the parts, while at most three separators are added, so
    // accepted lines are at most kMaxLine − 1 bytes long.
    if (info.size() + path.size() + from.size() + to.size() + 4 > kMaxLine) return std::nullopt;
    std::string line;
    // Three extra bytes cover '>', the optional ',' and ':'.
    line.reserve(from.size() + to.size() + path.size() + info.size() + 3);
    line.append(from).append(">").append(to);
    if (!path.empty()) line.append(",").append(path);
    line.append(":").append(info);
    return line;
}

std::optional<std::string> AgwFrameLine(const unsigned char* header, std::string_view data) {
    // Only bytes 4 and 5 of the kind are checked; anything but a 'U' frame gives nothing.
    if (header[kKindOffset] != 'U' || header[kKindOffset + 1] != 0) return std::nullopt;
    // Both calls end within their fields; the data ends at its first NUL.
    const std::string_view from = FieldText(header + kFromOffset, kAgwCallField - 1);
    const std::string_view to = FieldText(header + kToOffset, kAgwCallField - 1);
    // Only the text before the first NUL of the data is used.
    data = data.substr(0, std::min(data.find('\0'), data.size()));
    return AgwMonitorToLine(from, to, data);
}

bool AgwFrameReader::Feed(std::string_view bytes, const FrameCallback& onFrame) {
    for (;;) {
        if (broken_) return false;
        // First drop what is left of an oversized frame. If the bytes run out first, skip_ carries
        // the rest over to the next Feed.
        if (skip_ > 0) {
            const std::size_t n = std::min<std::size_t>(skip_, bytes.size());
            skip_ -= static_cast<std::uint32_t>(n);
            bytes.remove_prefix(n);
            if (skip_ > 0) return true;
        }
        // A header can arrive split across reads; pending_ collects it until all 36 bytes are
        // present.
        if (pending_.size() < kAgwHeaderSize) {
            const std::size_t n = std::min(kAgwHeaderSize - pending_.size(), bytes.size());
            pending_.append(bytes.substr(0, n));
            bytes.remove_prefix(n);
            if (pending_.size() < kAgwHeaderSize) return true;
        }
        const auto* header = reinterpret_cast<const unsigned char*>(pending_.data());
        const std::uint32_t length = GetLe32(header + kLengthOffset);
        // An impossible length sets broken_ for good. Every later Feed returns false at once.
        if (length > kAgwMaxFrameData) {
            broken_ = true;
            pending_.clear();
            return false;
        }
        // A length between the receive window and kAgwMaxFrameData is skipped. For 4000, the
        // header is cleared, skip_ becomes 4000, and the loop drops the next 4000 bytes.
        if (length > kAgwMaxReceiveData) {
            skip_ = length;
            pending_.clear();
            continue;
        }
        // pending_ already holds the header and any data from earlier reads, so only the rest is
        // taken.
        const std::size_t missing = kAgwHeaderSize + length - pending_.size();
        const std::size_t n = std::min(missing, bytes.size());
        pending_.append(bytes.substr(0, n));
        bytes.remove_prefix(n);
        if (n < missing) return true;
        std::string frame;
        // The swap leaves pending_ empty before onFrame runs, so the next bytes start a new
        // header.
        frame.swap(pending_);
        const auto* h = reinterpret_cast<const unsigned char*>(frame.data());
        // A false from onFrame drops the remaining bytes but still returns true. The client
        // returns false only once stop is set, and its reader then exits.
        if (!onFrame(h, std::string_view(frame).substr(kAgwHeaderSize))) return true;
        // Bytes left over hold the start of the next frame, so the loop runs again.
        if (bytes.empty()) return true;
    }
}

// ------------------------------------------------------------------ client

namespace {

// Sends a whole frame, waiting at most 10 ms per byte plus one second.
bool SendFrame(net::TcpChannel& channel, std::string_view frame) {
    // The deadline grows with the frame: 100 bytes give 100·10 + 1000 = 2000 ms.
    const auto deadline =
        net::Clock::now() + std::chrono::milliseconds(frame.size() * 10 + 1000);
    const bool ok = channel.SendAll(frame, deadline);
    std::this_thread::sleep_for(std::chrono::milliseconds(kPauseAfterSendMs));
    return ok;
}

}  // namespace

AgwClient::AgwClient(Callbacks callbacks)
    : callbacks_(std::make_shared<const Callbacks>(std::move(callbacks))) {}

AgwClient::~AgwClient() = default;  // the link abandons a running reader

bool AgwClient::Open(std::string_view address, std::uint16_t port) {
    // Closing first leaves at most one reader and one socket per client.
    Close();
    auto state = net::StartClient(address, port, callbacks_);
    if (!state) return false;

    // The lambda captures state by shared_ptr, so the channel and callbacks outlive the client
    // while the reader runs.
    link_.Start(state, [state](const std::atomic<bool>& stop) {
        const Callbacks& cb = *state->callbacks;
        // Once stop is set no event fires, so a closed client reports nothing more.
        auto fire = [&stop](const std::function<void()>& event) {
            if (!stop && event) net::CallQuietly(event);
        };
        for (;;) {
            if (stop) return;
            // A positive result means connected, a negative one means failed, and 0 means the poll
            // timed out; the loop then checks stop and waits again.
            const int connected = state->channel.WaitConnected(kcommon::kReaderPollMs);
            if (connected > 0) break;
            if (connected < 0) {
                fire(cb.onConnectionError);
                return;
            }
        }
        SendFrame(state->channel, AgwMonitorRequest());  // its outcome does not matter
        fire(cb.onConnected);

        AgwFrameReader frames;
        std::vector<char> chunk(kReadChunk);
        for (;;) {
            if (stop) return;
            const int ready = state->channel.WaitReadable(kcommon::kReaderPollMs);
            // A poll timeout just loops, so stop is checked every kReaderPollMs.
            if (ready == 0) continue;
            if (stop) return;
            if (ready < 0) {
                fire(cb.onConnectionError);
                return;
            }
            std::size_t received = 0;
            switch (state->channel.Receive(chunk.data(), chunk.size(), received)) {
            case net::RecvStatus::Data:
                if (!frames.Feed(std::string_view(chunk.data(), received),
                                 [&](const unsigned char* header, std::string_view data) {
                                     // Frames that give no line, such as replies or non-'U' kinds,
                                     // are read and passed over.
                                     if (auto line = AgwFrameLine(header, data); line && cb.onLine) {
                                         net::CallQuietly([&] { cb.onLine(*line); });
                                     }
                                     // Returning !stop makes Feed drop the rest of the chunk once
                                     // a stop is requested.
                                     return !stop;
                                 })) {
                    // A peer that announces such a frame cannot be read on.
                    fire(cb.onConnectionError);
                    return;
                }
                break;
            // Nothing was read; the loop waits for readability again.
            case net::RecvStatus::Again:
                break;
            case net::RecvStatus::Eof:
            // Both the peer closing and a reset count as a close, not an error.
            case net::RecvStatus::Reset:
                fire(cb.onConnectionClosed);
                return;
            case net::RecvStatus::Failed:
                fire(cb.onConnectionError);
                return;
            }
        }
    });

    return true;
}

bool AgwClient::Close() {
    link_.Close();
    return true;
}

bool AgwClient::IsOpen() const { return link_.Get() != nullptr; }

bool AgwClient::Write(std::string_view from, std::string_view dest, std::string_view via,
                      std::string_view info) {
    // The frame is built before the link is read. A frame that is too long or a closed client both
    // return false with nothing sent.
    const auto frame = AgwUnprotoFrame(from, dest, via, info);
    const auto state = link_.Get();
    if (!frame || !state) return false;
    return SendFrame(state->channel, *frame);
}

}  // namespace talvero
