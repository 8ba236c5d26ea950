/*
 * Frames serial bytes into lines, maps port names to device paths, and runs the serial transport.
 * Open checks the name and baud, opens the terminal non-blocking, takes a flock and exclusive
 * mode, and sets it raw. It then shares a Port (descriptor plus io mutex) with a reader loop on
 * ReaderThread, which polls, reads chunks, feeds bytes to a LineFramer and calls the Shared
 * callbacks. Writers take the current Port under portMutex_ and write it through WriteAll with a
 * deadline, alongside the reader. Close stops the reader before closing the port; the destructor
 * only abandons the reader, whose own Port reference closes the descriptor when it drops.
 */
#include "SerialLine.h"

#include "FailureCause.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

namespace kcommon {

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kCommandModeByte = 3;
// Bytes per read call; each is then fed to the framer one at a time.
constexpr std::size_t kReadChunk = 256;

// Exact match only: 9600 gives B9600, while 9601 returns false and Open reports EINVAL.
bool StandardSpeed(int baud, speed_t& speed) {
    static constexpr struct {
        int baud;
        speed_t speed;
    } kRates[] = {
        {50, B50},           {75, B75},           {110, B110},         {134, B134},
        {150, B150},         {200, B200},         {300, B300},         {600, B600},
        {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
        {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
        {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
        {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
        {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
        {3500000, B3500000}, {4000000, B4000000},
    };
    for (const auto& rate : kRates) {
        if (rate.baud == baud) {
            speed = rate.speed;
            return true;
        }
    }
    return false;
}

// Returns false when any step fails, including a driver that accepts the call but does not apply
// the speed or 8 data bits.
bool ConfigureLine(int fd, speed_t speed) {
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) return false;  // not a terminal
    // Raw bytes, no parity checks, no character replacement, no XON/XOFF.
    tio.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                     IXANY | INPCK | IGNPAR | IUCLC | IMAXBEL);
    tio.c_oflag &= ~OPOST;
    tio.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    // 8 data bits, no parity, 1 stop bit, no RTS/CTS, modem lines ignored for
    // reading, DTR dropped on the last close.
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CREAD | CLOCAL | HUPCL;
    // A read returns as soon as one byte is there, with no inter-byte timer.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    if (cfsetispeed(&tio, speed) != 0 || cfsetospeed(&tio, speed) != 0) return false;
    if (tcsetattr(fd, TCSANOW, &tio) != 0) return false;
    // Read back because tcsetattr reports success when any one of the requested changes was
    // applied.
    termios check{};
    if (tcgetattr(fd, &check) != 0) return false;
    return cfgetospeed(&check) == speed && (check.c_cflag & CSIZE) == CS8;
}

// Drops the exclusive mode taken with TIOCEXCL before the descriptor goes.
void CloseDescriptor(int fd) {
    ioctl(fd, TIOCNXCL);
    ::close(fd);
}

}  // namespace

// ---------------------------------------------------------------- framing

LineFramer::LineFramer(LineLimits limits) : limits_(limits), buffer_(limits.maxLine + 1, '\0') {}

// Stops at the first NUL and never reads past pos_; with pos_ 0 the view is empty whatever the
// buffer still holds.
std::string_view LineFramer::Text() const {
    const char* data = buffer_.data();
    return std::string_view(data, strnlen(data, pos_));
}

// With the GPS limits {99, 8}, "$GPGGA" followed by CR is 6 characters and is dropped. A 99-byte
// run with no CR is handed on at its 99th byte, and a CR right after it ends an empty line, which
// is dropped.
std::optional<std::string_view> LineFramer::Feed(char byte) {
    if (byte == '\r' || byte == '\n') {
        const std::string_view line = Text();
        // whole_ keeps the full length, bytes after a NUL included, for WholeLine.
        whole_ = pos_;
        pos_ = 0;
        if (line.size() >= limits_.minLine) return line;
        return std::nullopt;
    }
    // pos_ is below maxLine here and the buffer has maxLine + 1 bytes, so the terminator at pos_
    // always fits.
    buffer_[pos_++] = byte;
    buffer_[pos_] = '\0';
    if (pos_ == limits_.maxLine) {
        const std::string_view line = Text();
        whole_ = pos_;
        pos_ = 0;
        return line;
    }
    return std::nullopt;
}

// ------------------------------------------------------------- port names

std::string SerialDevicePath(std::string_view port) {
    if (port.empty()) return {};
    std::string_view name = port;
    // Examples: "COM3" and "\\.\com3" give /dev/ttyS2, and "COM0" gives an empty string. "COM1234"
    // has four digits, so it falls through as a plain name.
    if (name.substr(0, 4) == "\\\\.\\") name.remove_prefix(4);
    if (name.size() > 3 && (name[0] == 'C' || name[0] == 'c') && (name[1] == 'O' || name[1] == 'o') &&
        (name[2] == 'M' || name[2] == 'm')) {
        const std::string_view digits = name.substr(3);
        if (digits.size() <= 3 && std::all_of(digits.begin(), digits.end(), [](char c) {
                return c >= '0' && c <= '9';
            })) {
            // At most three digits, so stoi cannot overflow.
            const int n = std::stoi(std::string(digits));
            if (n >= 1) return "/dev/ttyS" + std::to_string(n - 1);
            return {};
        }
    }
    // A NUL inside the name would cut the path short at the system call.
    if (port.find('\0') != std::string_view::npos) return {};
    if (port.front() == '/') return std::string(port);
    // A relative name with a slash is refused; a bare name such as "ttyUSB0" becomes
    // "/dev/ttyUSB0".
    if (port.find('/') != std::string_view::npos) return {};
    return "/dev/" + std::string(port);
}

// ------------------------------------------------------------- transport

// The open descriptor, shared by the transport and its reader. The io mutex
// is held around each single read or write call, never across a wait.
struct SerialLineTransport::Port {
    explicit Port(int descriptor) : fd(descriptor) {}
    ~Port() {
        if (fd >= 0) CloseDescriptor(fd);
    }

    // Closing under io means no read or write is mid-call on the descriptor, and every later one
    // sees fd -1 under the same lock.
    void Close() {
        std::lock_guard<std::mutex> lock(io);
        if (fd >= 0) CloseDescriptor(fd);
        fd = -1;
    }

    // writeOrder keeps one whole write from interleaving with another. io is held only around each
    // write call, so the reader is never blocked while this waits. Returns false on a closed port,
    // a hard error or a missed deadline.
    bool WriteAll(std::string_view bytes, Clock::time_point deadline) {
        // Whole writes do not interleave with one another.
        std::unique_lock<std::timed_mutex> order(writeOrder, std::defer_lock);
        if (!order.try_lock_until(deadline)) return false;
        std::size_t done = 0;
        for (;;) {
            int waitFd;
            {
                std::lock_guard<std::mutex> lock(io);
                if (fd < 0) return false;
                const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
                if (n > 0) {
                    done += static_cast<std::size_t>(n);
                } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                    return false;
                }
                waitFd = fd;
            }
            if (done == bytes.size()) return true;
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return false;  // the rest did not go out in time
            pollfd p{waitFd, POLLOUT, 0};
            // Each wait is capped at 50 ms, and the deadline is rechecked on the next pass.
            poll(&p, 1, static_cast<int>(std::min<long long>(left, 50)));
        }
    }

    std::mutex io;
    // Timed, so a writer gives up at its deadline while another write holds it.
    std::timed_mutex writeOrder;
    // -1 once the port has been closed.
    int fd;
};

// What the reader needs besides the port: the limits and the callbacks.
struct SerialLineTransport::Shared {
    // Held through a shared_ptr by the reader, so the callbacks outlive the transport when the
    // reader is abandoned.
    LineLimits limits;
    LineCallback onLine;
    ErrorCallback onError;
};

SerialLineTransport::SerialLineTransport(LineLimits limits, LineCallback onLine,
                                         ErrorCallback onError)
    : SerialLineTransport(limits, std::move(onLine), std::move(onError), Timing{}) {}

SerialLineTransport::SerialLineTransport(LineLimits limits, LineCallback onLine,
                                         ErrorCallback onError, Timing timing)
    : limits_(limits),
      timing_(timing),
      shared_(std::make_shared<Shared>(Shared{limits, std::move(onLine), std::move(onError)})) {}

SerialLineTransport::~SerialLineTransport() {
    reader_.Abandon();
    std::lock_guard<std::mutex> lock(portMutex_);
    // Drops only the transport's reference; the Port captured by the reader stays alive until its
    // loop returns.
    port_.reset();  // the reader, if still running, closes it when it ends
}

bool SerialLineTransport::Open(std::string_view portName, int baud) {
    // Stops any previous reader and port before a new one starts. Each failure below leaves its
    // cause for TakeCause.
    Close();

    const std::string path = SerialDevicePath(portName);
    speed_t speed;
    // An unusable name and a non-standard baud are both reported as EINVAL.
    if (path.empty() || !StandardSpeed(baud, speed)) {
        NoteErrno(EINVAL);
        return false;
    }

    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        NoteErrno(errno);
        return false;
    }
    // A regular file or folder is refused before it is opened, with the key ENOTTY.
    if (!S_ISCHR(st.st_mode)) {
        NoteFailure("Not a serial port", "ENOTTY");
        return false;
    }

    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        NoteErrno(errno);
        return false;
    }
    // Busy when another user holds it: a lock shared with other programs that
    // lock their ports, and the terminal's own exclusive mode.
    const bool locked = flock(fd, LOCK_EX | LOCK_NB) == 0;
    // fstat checks again because the path may have changed between the stat and the open.
    if (!locked || fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) ||
        ioctl(fd, TIOCEXCL) != 0 || !ConfigureLine(fd, speed)) {
        // A failed flock is always reported as EBUSY; any later failing step keeps its own errno.
        NoteErrno(locked ? errno : EBUSY);
        CloseDescriptor(fd);
        return false;
    }
    int lines = TIOCM_DTR | TIOCM_RTS;
    ioctl(fd, TIOCMBIS, &lines);  // not every terminal has modem lines
    // Discards bytes queued before the line was configured.
    tcflush(fd, TCIOFLUSH);

    auto port = std::make_shared<Port>(fd);
    {
        std::lock_guard<std::mutex> lock(portMutex_);
        // Set before the reader starts, so writes can go out at once.
        port_ = port;
    }
    auto shared = shared_;
    reader_.Start([shared, port](const std::atomic<bool>& stop) {
        // Lets GiveUpThisReader close the port from inside a callback. The raw pointer stays valid
        // because the captured port keeps the Port alive for the whole loop.
        ThisReaderEnd() = [p = port.get()] { p->Close(); };
        LineFramer framer(shared->limits);
        char chunk[kReadChunk];
        for (;;) {
            // poll times out after kReaderPollMs, so a stop is seen within about that long.
            if (stop) return;
            int fd;
            {
                std::lock_guard<std::mutex> lock(port->io);
                fd = port->fd;
            }
            if (fd < 0) return;  // closed by Close, which also stops us
            pollfd p{fd, POLLIN, 0};
            const int ready = poll(&p, 1, kReaderPollMs);
            if (ready < 0 && errno == EINTR) continue;
            if (ready == 0) continue;
            if (stop) return;
            // n stays -1 when poll itself failed, so that case takes the error path below.
            ssize_t n = -1;
            int readErrno = 0;
            if (ready > 0) {
                std::lock_guard<std::mutex> lock(port->io);
                if (port->fd < 0) return;
                n = ::read(port->fd, chunk, sizeof chunk);
                // errno is captured inside the lock, before another call can change it.
                readErrno = errno;
            }
            // A wake-up with nothing to read and no hang-up flag just loops again.
            if (n < 0 && ready > 0 && (readErrno == EAGAIN || readErrno == EINTR) &&
                !(p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
                continue;
            }
            if (n <= 0) {
                // Hang-up, read error or a read that delivered nothing.
                if (!stop) CallQuietly([&] { shared->onError(); });
                return;
            }
            for (ssize_t i = 0; i < n; ++i) {
                if (auto line = framer.Feed(chunk[i])) {
                    CallQuietly([&] { shared->onLine(*line); });
                    // Checked after each line, so a callback that closes or gives up ends the loop
                    // without delivering the rest of the chunk.
                    if (stop) return;
                }
            }
        }
    });
    return true;
}

bool SerialLineTransport::Close() {
    // Stop waits for the reader, or detaches it when called from the reader's own callback. A
    // writer still holding a Port copy then sees fd -1 and fails.
    reader_.Stop();
    std::shared_ptr<Port> port;
    {
        std::lock_guard<std::mutex> lock(portMutex_);
        port.swap(port_);
    }
    if (port) port->Close();
    return true;
}

bool SerialLineTransport::IsOpen() const {
    std::lock_guard<std::mutex> lock(portMutex_);
    // Stays true after the reader ended on a hang-up, until Close.
    return port_ != nullptr;
}

bool SerialLineTransport::WriteBytes(std::string_view bytes, int deadlineMs) {
    // The deadline starts before the port lock is taken, so waiting for the lock counts against
    // it.
    const auto deadline = Clock::now() + std::chrono::milliseconds(deadlineMs);
    std::shared_ptr<Port> port;
    {
        std::lock_guard<std::mutex> lock(portMutex_);
        port = port_;
    }
    const bool ok = port && port->WriteAll(bytes, deadline);
    // Released before the pause, so Close is not held up by a sleeping writer. The pause applies
    // even after a failure or when not open.
    port.reset();
    if (timing_.pauseAfterWriteMs > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(timing_.pauseAfterWriteMs));
    }
    return ok;
}

bool SerialLineTransport::EnterCommandMode() {
    return WriteBytes(std::string_view(&kCommandModeByte, 1), timing_.commandModeDeadlineMs);
}

bool SerialLineTransport::WriteLine(std::string_view text) {
    // With the TNC limits, maxLine 390 allows 389 characters, making 390 bytes with the CR.
    if (text.size() > MaxWriteText()) return false;  // refused, nothing sent
    std::string line;
    line.reserve(text.size() + 1);
    line.append(text);
    line.push_back('\r');
    // With the default Timing, a 390-byte line gets 1000 + 10 × 390 = 4900 ms.
    const int deadline = timing_.lineDeadlineBaseMs +
                         timing_.lineDeadlinePerByteMs * static_cast<int>(line.size());
    return WriteBytes(line, deadline);
}

}  // namespace kcommon
