/*
 * Implements the TcpChannel socket: IPv4 name lookup, a non-blocking connect finished by polling
 * for writability, single receives, and sends retried until a deadline. Every use of fd_ takes io_
 * for one system call only, so a Close from another thread is seen by the next call. Polls run
 * outside io_ on a copied descriptor. Whole SendAll calls are kept apart by writerMutex_ and
 * writing_. Connect failures are kept in connectError_ for WaitConnected and ConnectError.
 */
#include "TcpChannel.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "FailureCause.h"

namespace talvero::net {

namespace {

// Notes why a host name gave no address.
void NoteNotFound(int code) {
    // EAI_SYSTEM means the real cause is in errno, so errno is noted instead of a resolver
    // message.
    if (code == EAI_SYSTEM) return kcommon::NoteErrno(errno);
    const char* key = code == EAI_AGAIN ? "EAI_AGAIN" : code == EAI_FAIL ? "EAI_FAIL" : "EAI_NONAME";
    // Code 0 (a lookup that succeeded but gave no list) reads as EAI_NONAME; any other code keeps
    // its own message.
    kcommon::NoteFailure(gai_strerror(code == 0 ? EAI_NONAME : code), key);
}

}  // namespace

std::optional<in_addr> ResolveIpv4(std::string_view host) {
    // An embedded NUL would cut the C string short and look up a different name, so such a host
    // counts as not found.
    if (host.empty() || host.find('\0') != std::string_view::npos) {
        NoteNotFound(EAI_NONAME);
        return std::nullopt;
    }
    // The copy gives getaddrinfo and inet_pton the null-terminated string they need.
    const std::string name(host);
    in_addr address{};
    if (inet_pton(AF_INET, name.c_str(), &address) == 1) return address;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (const int code = getaddrinfo(name.c_str(), nullptr, &hints, &found); code != 0 || !found) {
        NoteNotFound(code);
        return std::nullopt;
    }
    std::optional<in_addr> result;
    // The first IPv4 entry wins, even when the name has several.
    for (const addrinfo* ai = found; ai; ai = ai->ai_next) {
        if (ai->ai_family == AF_INET && ai->ai_addr) {
            result = reinterpret_cast<const sockaddr_in*>(ai->ai_addr)->sin_addr;
            break;
        }
    }
    // The list is freed on every path past the lookup; result holds its own copy of the address.
    freeaddrinfo(found);
    if (!result) NoteNotFound(EAI_NONAME);
    return result;
}

TcpChannel::~TcpChannel() { Close(); }

// Reads under io_ so a concurrent Close is seen; -1 before StartConnect and after Close.
int TcpChannel::Descriptor() {
    std::lock_guard<std::mutex> lock(io_);
    return fd_;
}

bool TcpChannel::StartConnect(const in_addr& address, std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) {
        kcommon::NoteErrno(errno);
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(io_);
        // Published before connect, so a Close from another thread can already drop it during the
        // connect.
        fd_ = fd;
    }
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr = address;
    // Cleared so an error from an earlier attempt does not carry over.
    connectError_ = 0;
    // EINPROGRESS is the normal non-blocking result; any other error is stored, and WaitConnected
    // then returns -1 without polling.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0 &&
        errno != EINPROGRESS) {
        connectError_ = errno;
    }
    return true;
}

int TcpChannel::WaitConnected(int ms) {
    if (connectError_ != 0) return -1;
    const int fd = Descriptor();
    if (fd < 0) return -1;
    pollfd p{fd, POLLOUT, 0};
    const int ready = ::poll(&p, 1, ms);
    // A timeout and an interrupted poll both give 0, so the caller may simply wait again.
    if (ready == 0 || (ready < 0 && errno == EINTR)) return 0;
    if (ready < 0) {
        connectError_ = errno;
        return -1;
    }
    int error = 0;
    socklen_t length = sizeof error;
    // Once writable, SO_ERROR holds the connect result; if getsockopt fails, its own errno stands.
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    // An error or hang-up flag with no SO_ERROR still counts as a failure.
    if (error == 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL))) error = ECONNREFUSED;
    connectError_ = error;
    return error == 0 ? 1 : -1;
}

void TcpChannel::SetNoDelay() {
    std::lock_guard<std::mutex> lock(io_);
    if (fd_ < 0) return;
    const int on = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

int TcpChannel::WaitReadable(int ms) {
    const int fd = Descriptor();
    if (fd < 0) return -1;
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, ms);
    if (ready < 0) return errno == EINTR ? 0 : -1;
    // POLLHUP and POLLERR count as ready, so the next Receive reports Eof, Reset or Failed.
    if (ready > 0 && (p.revents & POLLNVAL)) return -1;
    return ready;
}

RecvStatus TcpChannel::Receive(char* buffer, std::size_t size, std::size_t& received) {
    received = 0;
    ssize_t n;
    int error;
    {
        std::lock_guard<std::mutex> lock(io_);
        if (fd_ < 0) return RecvStatus::Failed;
        // MSG_DONTWAIT keeps io_ from being held while blocked; errno is read before the lock is
        // released.
        n = ::recv(fd_, buffer, size, MSG_DONTWAIT);
        error = errno;
    }
    if (n > 0) {
        received = static_cast<std::size_t>(n);
        return RecvStatus::Data;
    }
    if (n == 0) return RecvStatus::Eof;
    if (error == EAGAIN || error == EWOULDBLOCK || error == EINTR) return RecvStatus::Again;
    if (error == ECONNRESET || error == EPIPE) return RecvStatus::Reset;
    return RecvStatus::Failed;
}

bool TcpChannel::SendAll(std::string_view bytes, Clock::time_point deadline) {
    {
        // Waits for any other SendAll to finish; false, with nothing sent, if the deadline comes
        // first.
        std::unique_lock<std::mutex> lock(writerMutex_);
        if (!writerDone_.wait_until(lock, deadline, [this] { return !writing_; })) return false;
        writing_ = true;
    }
    // Clears writing_ and wakes one waiting writer on every return path.
    struct Done {
        TcpChannel& channel;
        ~Done() {
            {
                std::lock_guard<std::mutex> lock(channel.writerMutex_);
                channel.writing_ = false;
            }
            channel.writerDone_.notify_one();
        }
    } done{*this};
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        int fd;
        ssize_t n;
        int error;
        {
            std::lock_guard<std::mutex> lock(io_);
            fd = fd_;
            if (fd < 0) return false;
            // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of SIGPIPE.
            n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            error = errno;
        }
        if (n > 0) {
            // A partial send resumes at the offset: with 500 bytes and 300 sent, the next send
            // starts at byte 300.
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && error != EAGAIN && error != EWOULDBLOCK && error != EINTR) return false;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // A passed deadline gives false even when some bytes already went out.
        if (left <= 0) return false;
        // Wait for room outside the I/O mutex, a little at a time, so that a
        // Close is noticed.
        pollfd p{fd, POLLOUT, 0};
        // With 3 ms left it waits 3 ms; with 2000 ms left it waits 10 ms, then loops and checks
        // fd_ again.
        const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 10)));
        if (ready < 0 && errno != EINTR) return false;
        if (ready > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL))) return false;
    }
    return true;
}

// Repeated calls are harmless; fd_ = -1 makes later sends and receives fail.
void TcpChannel::Close() {
    std::lock_guard<std::mutex> lock(io_);
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

bool TcpChannel::IsClosed() { return Descriptor() < 0; }

}  // namespace talvero::net
