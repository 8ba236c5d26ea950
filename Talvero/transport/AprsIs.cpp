/*
 * Runs the APRS-IS client. Open connects on the caller's thread within kConnectTimeoutMs and
 * records the cause of a failure. Only after connecting does it start a reader that cuts received
 * bytes into lines with the TNC line framer and hands each whole line to onLine. WriteLine sends
 * one CR LF-terminated line on the caller's thread, on the channel the reader uses. The reader
 * reports only failures, through onConnectionError, and none once stop is set.
 */
#include "AprsIs.h"

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "FailureCause.h"
#include "SerialLine.h"

namespace talvero {

namespace {

constexpr std::size_t kReadChunk = 4096;
// The longest a WriteLine may take to hand over its bytes.
constexpr int kSendDeadlineMs = 2950;
constexpr int kPauseAfterSendMs = 10;

}  // namespace

AprsIsClient::AprsIsClient(Callbacks callbacks)
    : callbacks_(std::make_shared<const Callbacks>(std::move(callbacks))) {}

AprsIsClient::~AprsIsClient() = default;  // the link abandons a running reader

bool AprsIsClient::Open(std::string_view address, std::uint16_t port) {
    Close();
    auto state = net::StartClient(address, port, callbacks_);
    if (!state) return false;
    const auto deadline = net::Clock::now() + std::chrono::milliseconds(kConnectTimeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - net::Clock::now()).count();
        // The time left is recomputed on each pass; once the deadline has passed, the wait uses 0.
        const int connected = state->channel.WaitConnected(left > 0 ? static_cast<int>(left) : 0);
        if (connected > 0) break;
        if (connected < 0 || left <= 0) {  // the state closes the socket
            // A refused or failed connection records the channel's own error; running out of time
            // records ETIMEDOUT.
            kcommon::NoteErrno(connected < 0 ? state->channel.ConnectError() : ETIMEDOUT);
            return false;
        }
    }
    state->channel.SetNoDelay();

    link_.Start(state, [state](const std::atomic<bool>& stop) {
        const Callbacks& cb = *state->callbacks;
        auto failed = [&] {
            if (!stop && cb.onConnectionError) net::CallQuietly(cb.onConnectionError);
        };
        kcommon::LineFramer framer(kcommon::kTncLineLimits);
        std::vector<char> chunk(kReadChunk);
        for (;;) {
            if (stop) return;
            const int ready = state->channel.WaitReadable(kcommon::kReaderPollMs);
            if (ready == 0) continue;
            if (stop) return;
            if (ready < 0) return failed();
            std::size_t received = 0;
            switch (state->channel.Receive(chunk.data(), chunk.size(), received)) {
            case net::RecvStatus::Data:
                break;
            case net::RecvStatus::Again:
                continue;
            // Unlike the AGW client, a close by the server is reported as a connection error too.
            default:  // closed by the server, reset or failed
                return failed();
            }
            // The framer takes one byte at a time, so a chunk can complete several lines, or none,
            // and a partial line waits for the next chunk.
            for (std::size_t i = 0; i < received; ++i) {
                if (framer.Feed(chunk[i])) {
                    // Handed on whole: the parser reads the text before a NUL,
                    // the raw-data window and its log show all of it.
                    if (cb.onLine) net::CallQuietly([&] { cb.onLine(framer.WholeLine()); });
                    // Stop is checked after each line, so the rest of the chunk is dropped once a
                    // stop is requested.
                    if (stop) return;
                }
            }
        }
    });
    return true;
}

bool AprsIsClient::Close() {
    link_.Close();
    return true;
}

bool AprsIsClient::IsOpen() const { return link_.Get() != nullptr; }

bool AprsIsClient::WriteLine(std::string_view text) {
    const auto state = link_.Get();
    // Refusing CR and LF means one call always sends exactly one line.
    if (!state || text.size() > kMaxWriteText ||
        text.find_first_of("\r\n") != std::string_view::npos) {
        return false;
    }
    std::string line;
    line.reserve(text.size() + 2);
    line.append(text).append("\r\n");
    // Every line gets the same deadline, kSendDeadlineMs = 2950 ms, whatever its length.
    const bool ok = state->channel.SendAll(
        line, net::Clock::now() + std::chrono::milliseconds(kSendDeadlineMs));
    std::this_thread::sleep_for(std::chrono::milliseconds(kPauseAfterSendMs));
    return ok;
}

}  // namespace talvero
