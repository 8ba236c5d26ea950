// The device end of a pseudo-terminal, for tests of code that opens serial
// ports: the code under test opens Path(), the test sends and receives here.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

namespace ktest {

// Only a guard against a hanging test.
inline constexpr std::chrono::seconds kPatience{10};

// The device end of a pseudo-terminal.
class FakeDevice {
public:
    FakeDevice() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        char name[128];
        if (ptsname_r(master_, name, sizeof name) == 0) path_ = name;
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~FakeDevice() { HangUp(); }
    FakeDevice(const FakeDevice&) = delete;
    FakeDevice& operator=(const FakeDevice&) = delete;

    const std::string& Path() const { return path_; }

    // Opens a look at the port side, to tell what the code under test has
    // read: before that code opens the port, which it may take for itself
    // alone. While the look is open the port side stays open, so closing
    // it there hangs nothing up.
    bool WatchReads() {
        if (watch_ < 0 && !path_.empty()) {
            watch_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        }
        return watch_ >= 0;
    }

    // The bytes sent here that the port side has not read yet (-1: no look
    // open). Sent bytes on their way in are counted too: asking whether the
    // port side is readable first brings them in.
    int Unread() const {
        if (watch_ < 0) return -1;
        pollfd p{watch_, POLLIN, 0};
        poll(&p, 1, 0);
        int unread = 0;
        return ioctl(watch_, FIONREAD, &unread) == 0 ? unread : -1;
    }

    // True once the port side has read all that was sent (WatchReads first).
    bool WaitAllRead(std::chrono::milliseconds patience = kPatience) const {
        const auto until = std::chrono::steady_clock::now() + patience;
        for (;;) {
            const int unread = Unread();
            if (unread == 0) return true;
            if (unread < 0 || std::chrono::steady_clock::now() >= until) return false;
            poll(nullptr, 0, 1);
        }
    }

    // Sends all of `bytes`; gives up when the slave side hangs up or has not
    // taken them within a minute.
    void Send(std::string_view bytes) {
        if (!SendWithin(bytes, std::chrono::minutes(1))) {
            std::fprintf(stderr, "fake device: %zu bytes not taken\n", bytes.size());
        }
    }

    // Sends what the slave side takes within `patience`: true when every
    // byte went out, false when it stayed full or nobody has it open.
    bool SendWithin(std::string_view bytes, std::chrono::milliseconds patience) {
        const auto until = std::chrono::steady_clock::now() + patience;
        while (!bytes.empty()) {
            const ssize_t n = ::write(master_, bytes.data(), bytes.size());
            if (n > 0) {
                bytes.remove_prefix(static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            // Bytes written once the slave side has closed stay unread.
            pollfd p{master_, POLLOUT, 0};
            if (poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 50))) > 0 &&
                (p.revents & POLLHUP)) {
                return false;
            }
        }
        return true;
    }

    // Reads until `count` bytes have arrived (or the guard runs out).
    std::string Receive(std::size_t count) {
        std::string got;
        const auto until = std::chrono::steady_clock::now() + kPatience;
        while (got.size() < count && std::chrono::steady_clock::now() < until) {
            char buf[4096];
            const ssize_t n = ::read(master_, buf, std::min(sizeof buf, count - got.size()));
            if (n > 0) {
                got.append(buf, static_cast<std::size_t>(n));
            } else {
                pollfd p{master_, POLLIN, 0};
                poll(&p, 1, 50);
            }
        }
        return got;
    }

    // Reads until what has arrived ends with `suffix` (or the guard runs out).
    std::string ReceiveUntil(std::string_view suffix) {
        std::string got;
        const auto until = std::chrono::steady_clock::now() + kPatience;
        while (!std::string_view(got).ends_with(suffix) && std::chrono::steady_clock::now() < until) {
            got += Receive(1);
        }
        return got;
    }

    // True once nobody has the slave side open any more.
    bool SlaveClosed() {
        const auto until = std::chrono::steady_clock::now() + kPatience;
        while (std::chrono::steady_clock::now() < until) {
            if (HungUp(50)) return true;
        }
        return false;
    }

    // True when nobody has the slave side open right now; does not wait.
    bool SlaveClosedNow() const { return HungUp(0); }

    void HangUp() {
        if (watch_ >= 0) ::close(watch_);
        watch_ = -1;
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }

private:
    bool HungUp(int waitMs) const {
        pollfd p{master_, POLLIN, 0};
        return poll(&p, 1, waitMs) > 0 && (p.revents & POLLHUP);
    }

    int master_ = -1;
    int watch_ = -1;  // the port side, opened to look at what it holds
    std::string path_;
};

}  // namespace ktest
