// A TCP client socket shared by a transport and its reader: IPv4 name
// resolution, non-blocking connect, and sends and receives that hold the
// transport's I/O mutex only for each single call. Qt-free.
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

#include "ReaderThread.h"

namespace talvero::net {

using Clock = std::chrono::steady_clock;

// A dotted IPv4 address as it is, else the first IPv4 address of the host name.
std::optional<in_addr> ResolveIpv4(std::string_view host);

// Result of one receive.
enum class RecvStatus { Data, Again, Eof, Reset, Failed };

class TcpChannel {
public:
    TcpChannel() = default;
    TcpChannel(const TcpChannel&) = delete;
    TcpChannel& operator=(const TcpChannel&) = delete;
    ~TcpChannel();  // closes the socket if still open

    // Creates a non-blocking socket and starts connecting. False when no
    // socket could be made; otherwise the connect is under way, or already
    // failed (ConnectError() then tells why).
    bool StartConnect(const in_addr& address, std::uint16_t port);
    // Waits at most `ms` for the connect to finish: 1 connected, 0 still
    // under way, -1 failed.
    int WaitConnected(int ms);
    int ConnectError() const { return connectError_; }

    void SetNoDelay();

    // Waits at most `ms` for data, a hang-up or an error: >0 ready, 0 timed
    // out, -1 failed (or closed).
    int WaitReadable(int ms);

    // One receive under the I/O mutex.
    RecvStatus Receive(char* buffer, std::size_t size, std::size_t& received);

    // Sends every byte before the deadline; writers never interleave. True
    // only when all bytes went out.
    bool SendAll(std::string_view bytes, Clock::time_point deadline);

    // Closes the socket; later sends and receives fail.
    void Close();
    bool IsClosed();

private:
    int Descriptor();

    std::mutex io_;       // held for one send, receive or close
    int fd_ = -1;         // guarded by io_
    std::mutex writerMutex_;   // guards writing_
    std::condition_variable writerDone_;
    bool writing_ = false;     // a SendAll is under way
    int connectError_ = 0;
};

// What a client shares with its reader: its callbacks and its socket.
template <class Callbacks>
struct ClientState {
    explicit ClientState(std::shared_ptr<const Callbacks> cb) : callbacks(std::move(cb)) {}
    std::shared_ptr<const Callbacks> callbacks;
    TcpChannel channel;
};

// A new state whose socket is connecting to `address`; nothing when the
// address does not resolve or no socket could be made.
template <class Callbacks>
std::shared_ptr<ClientState<Callbacks>> StartClient(std::string_view address, std::uint16_t port,
                                                    std::shared_ptr<const Callbacks> callbacks) {
    const auto resolved = ResolveIpv4(address);
    if (!resolved) return nullptr;
    auto state = std::make_shared<ClientState<Callbacks>>(std::move(callbacks));
    if (!state->channel.StartConnect(*resolved, port)) return nullptr;
    return state;
}

using kcommon::CallQuietly;

// The open connection of a transport and its reader, swapped in and out as
// one. State has a TcpChannel member `channel`; the reader loop holds the
// state too, so the socket closes once both have let it go.
template <class State>
class Link {
public:
    Link() = default;
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;
    ~Link() { Abandon(); }

    std::shared_ptr<State> Get() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return state_;
    }

    // Makes `state` the open connection and starts `loop` on a new reader.
    // The reader starts only once the connection is in place, so its first
    // callbacks can already write to it or close it.
    void Start(std::shared_ptr<State> state, kcommon::ReaderThread::Loop loop) {
        std::shared_ptr<State> oldState = std::move(state);
        std::unique_ptr<kcommon::ReaderThread> oldReader =
            std::make_unique<kcommon::ReaderThread>();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            state_.swap(oldState);
            reader_.swap(oldReader);
            // A reader given up on closes its socket at once.
            reader_->Start([s = state_.get(), loop = std::move(loop)](const std::atomic<bool>& stop) {
                kcommon::ThisReaderEnd() = [s] { s->channel.Close(); };
                loop(stop);
            });
        }
        Finish(oldState, oldReader);  // one opened by another thread meanwhile
    }

    // Stops the reader, waits for it unless called on it, closes the socket.
    void Close() {
        std::shared_ptr<State> state;
        std::unique_ptr<kcommon::ReaderThread> reader;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            state.swap(state_);
            reader.swap(reader_);
        }
        Finish(state, reader);
    }

    // Tells the reader to stop and returns at once.
    void Abandon() {
        std::unique_ptr<kcommon::ReaderThread> reader;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            reader.swap(reader_);
            state_.reset();
        }
        if (reader) reader->Abandon();
    }

private:
    static void Finish(const std::shared_ptr<State>& state,
                       const std::unique_ptr<kcommon::ReaderThread>& reader) {
        if (reader) reader->Stop();
        if (state) state->channel.Close();
    }

    mutable std::mutex mutex_;
    std::shared_ptr<State> state_;
    std::unique_ptr<kcommon::ReaderThread> reader_;
};

}  // namespace talvero::net
