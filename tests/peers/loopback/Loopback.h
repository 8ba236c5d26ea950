// Loopback TCP helpers for test peers: a listener on 127.0.0.1 with a free
// port, and a connected socket with deadline-bounded sends and receives.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace peers {

using Clock = std::chrono::steady_clock;

inline sockaddr_in LoopbackAddress(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// One end of a TCP connection.
class Connection {
public:
    Connection() = default;
    explicit Connection(int fd) : fd_(fd) {}
    Connection(Connection&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Connection& operator=(Connection&& other) noexcept {
        if (this != &other) {
            Close();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~Connection() { Close(); }

    bool Valid() const { return fd_ >= 0; }
    int Fd() const { return fd_; }

    bool Send(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    // Sends what the peer takes within `ms`: true when every byte went out,
    // false when its side stayed full or it went.
    bool SendWithin(std::string_view bytes, int ms) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
        while (!bytes.empty()) {
            const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                bytes.remove_prefix(static_cast<std::size_t>(n));
                continue;
            }
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return false;
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return false;
            pollfd p{fd_, POLLOUT, 0};
            ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 50)));
        }
        return true;
    }

    // Appends what arrives within `ms` to `into`: false on end of stream or
    // error (what came before stays in `into`), true otherwise.
    bool ReceiveSome(std::string& into, int ms) {
        pollfd p{fd_, POLLIN, 0};
        const int ready = ::poll(&p, 1, ms);
        if (ready <= 0) return ready == 0 || errno == EINTR;
        char buffer[4096];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) return false;
        into.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    // Exactly `size` bytes, or nothing when they do not come before `ms` pass.
    std::optional<std::string> ReceiveExactly(std::size_t size, int ms) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
        while (pending_.size() < size && Clock::now() < deadline) {
            if (!ReceiveSome(pending_, 10)) break;
        }
        if (pending_.size() < size) return std::nullopt;
        std::string out = pending_.substr(0, size);
        pending_.erase(0, size);
        return out;
    }

    // True when the peer closes its side within `ms` (all data before it read).
    bool WaitForEnd(int ms) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < deadline) {
            if (!ReceiveSome(pending_, 10)) return true;
        }
        return false;
    }

    // Closes with a reset instead of an orderly end.
    void Reset() {
        if (fd_ < 0) return;
        linger hard{1, 0};
        setsockopt(fd_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        Close();
    }

    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
    std::string pending_;
};

// A listening socket on 127.0.0.1 with a port the system chose.
class Listener {
public:
    Listener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address = LoopbackAddress(0);
        socklen_t length = sizeof address;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd_, 8) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
        port_ = ntohs(address.sin_port);
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    ~Listener() { Close(); }

    std::uint16_t Port() const { return port_; }
    int Fd() const { return fd_; }

    // The next client, or an invalid connection when none comes within `ms`.
    Connection Accept(int ms) {
        if (fd_ < 0) return Connection();
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0) return Connection();
        return Connection(::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC));
    }

    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

// A loopback port nobody listens on (bound, never listening, while it lives).
class ClosedPort {
public:
    ClosedPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = LoopbackAddress(0);
        socklen_t length = sizeof address;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port_ = ntohs(address.sin_port);
        }
    }
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;
    ~ClosedPort() { ::close(fd_); }
    std::uint16_t Port() const { return port_; }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

}  // namespace peers
