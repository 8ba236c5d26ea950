// Loopback TCP helpers for test peers: a listener on 127.0.0.1 with a free
// port, and a connected socket with deadline-bounded sends and receives.
#pragma once

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace peers {

using Clock = std::chrono::steady_clock;

// How many bytes the other end of the loopback TCP connection `fd` has read
// off its socket so far, asked of the kernel (it may be another process);
// nothing when the kernel does not tell.
inline std::optional<std::uint64_t> BytesReadByPeer(int fd) {
    sockaddr_in self{};
    sockaddr_in peer{};
    socklen_t size = sizeof self;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&self), &size) != 0 || self.sin_family != AF_INET) {
        return std::nullopt;
    }
    size = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0) return std::nullopt;
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } ask{};
    ask.header.nlmsg_len = sizeof ask;
    ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    ask.header.nlmsg_flags = NLM_F_REQUEST;
    ask.request.sdiag_family = AF_INET;
    ask.request.sdiag_protocol = IPPROTO_TCP;
    ask.request.idiag_ext = 1 << (INET_DIAG_INFO - 1);
    ask.request.idiag_states = ~0u;
    // The other end's socket: its address is our peer's.
    ask.request.id.idiag_sport = peer.sin_port;
    ask.request.id.idiag_dport = self.sin_port;
    ask.request.id.idiag_src[0] = peer.sin_addr.s_addr;
    ask.request.id.idiag_dst[0] = self.sin_addr.s_addr;
    ask.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    ask.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    const int diag = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (diag < 0) return std::nullopt;
    std::optional<std::uint64_t> read;
    alignas(nlmsghdr) char answer[8192];
    ssize_t got = -1;
    if (::send(diag, &ask, sizeof ask, 0) == ssize_t(sizeof ask)) {
        pollfd p{diag, POLLIN, 0};
        if (::poll(&p, 1, 1000) > 0) got = ::recv(diag, answer, sizeof answer, 0);
    }
    ::close(diag);
    auto* header = reinterpret_cast<nlmsghdr*>(answer);
    if (got <= 0 || !NLMSG_OK(header, std::size_t(got)) || header->nlmsg_type != SOCK_DIAG_BY_FAMILY) {
        return std::nullopt;
    }
    const auto* message = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
    int left = int(header->nlmsg_len) - int(NLMSG_LENGTH(sizeof *message));
    for (auto* attr = reinterpret_cast<const rtattr*>(message + 1); RTA_OK(attr, left);
         attr = RTA_NEXT(attr, left)) {
        if (attr->rta_type != INET_DIAG_INFO) continue;
        tcp_info info{};
        const std::size_t length = std::size_t(RTA_PAYLOAD(attr));
        if (length < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received) break;
        std::memcpy(&info, RTA_DATA(attr), std::min(length, sizeof info));
        // Received, less what waits unread.
        read = info.tcpi_bytes_received - message->idiag_rqueue;
    }
    return read;
}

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
    Connection(Connection&& other) noexcept
        : fd_(std::exchange(other.fd_, -1)), sent_(std::exchange(other.sent_, 0)) {}
    Connection& operator=(Connection&& other) noexcept {
        if (this != &other) {
            Close();
            fd_ = std::exchange(other.fd_, -1);
            sent_ = std::exchange(other.sent_, 0);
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
            sent_ += std::uint64_t(n);
        }
        return true;
    }

    // True once the peer has read off its socket all that was sent here,
    // false when it has not within `ms` (or the kernel does not tell).
    bool WaitPeerReadAll(int ms = 10000) const {
        const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            const std::optional<std::uint64_t> read = BytesReadByPeer(fd_);
            if (!read) return false;
            if (*read >= sent_) return true;
            if (Clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Sends what the peer takes within `ms`: true when every byte went out,
    // false when its side stayed full or it went.
    bool SendWithin(std::string_view bytes, int ms) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
        while (!bytes.empty()) {
            const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                bytes.remove_prefix(static_cast<std::size_t>(n));
                sent_ += std::uint64_t(n);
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
    std::uint64_t sent_ = 0;  // bytes this side has sent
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
