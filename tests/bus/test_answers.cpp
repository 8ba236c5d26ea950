// What the window has handled when a call returns, and how it answers a
// peer on its event links.
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <gtest/gtest.h>
#include <memory>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <dbus/dbus.h>

#include "BusTest.h"
#include "EventLink.h"
#include "LinkSupport.h"
#include "Proxies.h"
#include "SenderThread.h"
#include "common/PtyDevice.h"
#include "peers/aprsis_server/AprsIsServer.h"

using kbustest::Recorder;
using kbustest::WaitFor;

namespace {

// This process's sockets in the event link folder: those a listener
// accepted, and whether a link waits to be accepted.
struct EventSockets {
    std::vector<int> accepted;
    bool waiting = false;
};

EventSockets ScanEventSockets() {
    EventSockets found;
    const std::string folder = kbus::LinkListenDirectory().toStdString() + "/";
    DIR* fds = opendir("/proc/self/fd");
    if (!fds) return found;
    while (const dirent* entry = readdir(fds)) {
        const int fd = std::atoi(entry->d_name);
        if (fd <= 2 || fd == dirfd(fds)) continue;
        sockaddr_un address{};
        socklen_t size = sizeof address;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
            address.sun_family != AF_UNIX || std::strncmp(address.sun_path, folder.c_str(), folder.size()) != 0) {
            continue;
        }
        int listening = 0;
        socklen_t len = sizeof listening;
        getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &len);
        if (listening) {
            pollfd p{fd, POLLIN, 0};
            found.waiting = found.waiting || (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN));
        } else {
            found.accepted.push_back(fd);
        }
    }
    closedir(fds);
    return found;
}

// True once `text` waits, unread, in one of the window's event sockets.
bool EventSocketsHold(const std::string& text) {
    static std::vector<char> buffer(4 << 20);  // made once: it is asked every few ms
    for (int fd : ScanEventSockets().accepted) {
        const ssize_t got = recv(fd, buffer.data(), buffer.size(), MSG_PEEK | MSG_DONTWAIT);
        if (got > 0 && std::string_view(buffer.data(), std::size_t(got)).find(text) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

// Waits without serving the event loop; `ms` by the clock, however long
// each look at `done` takes.
bool WaitUnserved(const std::function<bool()>& done, int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

struct RawCount : Recorder {
    std::size_t Raw(const std::string& prefix) const {
        return std::size_t(std::count_if(log.begin(), log.end(), [&](const std::string& l) {
            return l.rfind("ReportRawData " + prefix, 0) == 0;
        }));
    }
    // Whether the lines of `prefix` handled so far are its first ones, in
    // order ("<prefix>0 ...", "<prefix>1 ...").
    bool InOrder(const std::string& prefix) const {
        int next = 0;
        for (const std::string& l : log) {
            if (l.rfind("ReportRawData " + prefix, 0) != 0) continue;
            const std::string number = std::to_string(next++) + " ";
            if (l.compare(14 + prefix.size(), number.size(), number) != 0) return false;
        }
        return true;
    }
};

struct CallCase {
    const char* name;
    // The reader's first lines, on a link not yet accepted (a serial TNC's
    // reader fires nothing before them); else an APRS-IS link in use.
    bool newLink;
    int lines;
    int textBytes;  // each line's text
};

class EventsBeforeAReply : public ::testing::TestWithParam<CallCase> {};

}  // namespace

// The lines a reader has sent the window before a call's reply are all
// handled when the call returns, the window's loop having stood still
// meanwhile, also when their frames are longer than one read of the
// socket. A reader's link not accepted yet is accepted then, and its first
// frame handled: the lines the reader had framed when it went out.
TEST_P(EventsBeforeAReply, AreHandledWhenTheCallReturns) {
    const CallCase c = GetParam();
    peers::AprsIsServer feed;
    RawCount events;
    kbus::Aprsparser engine(&events);
    const std::string text(std::size_t(c.textBytes), 'x');
    for (int round = 0; round < 5; ++round) {
        const std::string prefix = "N0CALL>APRS:>r" + std::to_string(round) + " ";
        std::string burst;
        for (int n = 0; n < c.lines; ++n) burst += prefix + std::to_string(n) + " " + text + "\r\n";
        ktest::FakeDevice tnc;
        if (c.newLink) {
            ASSERT_FALSE(tnc.Path().empty());
            ASSERT_TRUE(tnc.WatchReads());
            try {
                engine.OpenSerialTnc(QString::fromStdString(tnc.Path()), 9600, kbus::CallerCode());
            } catch (const RuntimeError&) {
                GTEST_SKIP() << "no serial transport in this build";
            }
            tnc.Send(burst);
            // The reader has read the whole burst, and its link waits. What it
            // had framed when its first frame went out (its first line, and
            // as many more as it fired within the frame's few milliseconds)
            // is what the call waits for; the rest comes later.
            ASSERT_TRUE(tnc.WaitAllRead(std::chrono::seconds(20)));
            ASSERT_TRUE(WaitUnserved([] { return ScanEventSockets().waiting; }, 20000));
        } else {
            engine.OpenServer(QStringLiteral("127.0.0.1"), static_cast<short>(feed.Port()),
                              kbus::CallerCode());
            ASSERT_TRUE(feed.WaitForClientCount(1));
            feed.Inject(prefix + "first");
            ASSERT_TRUE(WaitFor([&] { return events.Raw(prefix) == 1; }, 20000));
            feed.SendRaw(burst);
            const std::string last = prefix + std::to_string(c.lines - 1) + " ";
            ASSERT_TRUE(WaitUnserved([&] { return EventSocketsHold(last); }, 20000));
        }
        const std::size_t before = c.newLink ? 0 : 1;
        QElapsedTimer call;
        call.start();
        engine.GetTimeZoneBias();
        const qint64 took = call.elapsed();
        const std::size_t handled = events.Raw(prefix) - before;
        if (c.newLink) {
            // At least the first frame, unless the window gave up waiting for it.
            if (took < kbus::kEventGreetMs) {
                EXPECT_GE(handled, 1u) << "round " << round << ", the call took " << took << " ms";
            }
            EXPECT_TRUE(WaitFor([&] { return events.Raw(prefix) == std::size_t(c.lines); }, 20000))
                << "round " << round << ": " << events.Raw(prefix) << " lines";
            EXPECT_TRUE(events.InOrder(prefix)) << "round " << round;
        } else {
            EXPECT_EQ(handled, std::size_t(c.lines)) << "round " << round << ", the call took " << took << " ms";
        }
        if (c.newLink) {
            engine.CloseSerialTnc();
        } else {
            engine.CloseServer();
            ASSERT_TRUE(feed.WaitForClientCount(0));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, EventsBeforeAReply,
    ::testing::Values(CallCase{"frames_longer_than_a_read", false, 80, 300},
                      CallCase{"a_link_not_yet_accepted", true, 30, 10}),
    [](const ::testing::TestParamInfo<CallCase>& info) { return std::string(info.param.name); });

namespace {

// A same-user peer on the window's event link that sends markers and never
// reads their answers. Returns true when the window closed the link, false
// when the peer gave up first.
bool FloodWithUnreadMarkers(const std::string& path, const std::atomic<bool>& stop) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return false;
    // The greeting: credentials, then straight on.
    const std::string hello = std::string(1, '\0') + "AUTH EXTERNAL " +
                              QByteArray::number(geteuid()).toHex().toStdString() + "\r\n";
    send(fd, hello.data(), hello.size(), MSG_NOSIGNAL);
    char reply[256];
    if (recv(fd, reply, sizeof reply, 0) <= 0 || std::strncmp(reply, "OK ", 3) != 0) {
        close(fd);
        return false;
    }
    send(fd, "BEGIN\r\n", 7, MSG_NOSIGNAL);
    DBusMessage* ping = dbus_message_new_method_call(nullptr, "/", "org.freedesktop.DBus.Peer", "Ping");
    std::string markers;
    for (int n = 1; n <= 1000; ++n) {
        dbus_message_set_serial(ping, dbus_uint32_t(n));
        char* bytes = nullptr;
        int size = 0;
        dbus_message_marshal(ping, &bytes, &size);
        markers.append(bytes, std::size_t(size));
        dbus_free(bytes);
    }
    dbus_message_unref(ping);
    bool closed = false;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!stop && !closed && std::chrono::steady_clock::now() < giveUp) {
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, 10) <= 0) continue;
        if (p.revents & (POLLHUP | POLLERR)) {
            closed = true;
            break;
        }
        closed = send(fd, markers.data(), markers.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 &&
                 errno != EAGAIN;
    }
    close(fd);
    return closed;
}

}  // namespace

// A peer that writes markers and never reads the answers loses its link;
// the window goes on meanwhile.
TEST(Answers, APeerThatReadsNoAnswersLosesItsLink) {
    std::unique_ptr<kbus::EventListener> listener(
        kbus::EventListener::Create([](const kbus::LinkEvent&) {}, nullptr));
    ASSERT_TRUE(listener);
    const QString address = listener->Address();
    ASSERT_TRUE(address.startsWith(QLatin1String("unix:path=")));
    std::atomic<int> result{-1};
    const std::string path = address.mid(10).section(QLatin1Char(','), 0, 0).toStdString();
    kbustest::SenderThread peer([&](const std::atomic<bool>& stop) {
        result = FloodWithUnreadMarkers(path, stop) ? 1 : 0;
    });
    int turns = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++turns; });
    timer.start(1);
    QElapsedTimer took;
    took.start();
    EXPECT_TRUE(WaitFor([&] { return result >= 0; }, 60000));
    timer.stop();
    std::printf("the peer's link closed after %lld ms, %d timer turns meanwhile\n",
                static_cast<long long>(took.elapsed()), turns);
    peer.Finish();
    EXPECT_EQ(result, 1) << "the peer gave up before the window closed its link";
    EXPECT_GT(turns, 0);
}

// A handler that waits for a call serves the other links' events meanwhile,
// but no more than a slice's worth when the call returns, however many wait.
TEST(Answers, ACallInsideAHandlerHandlesOneSliceOfTheOthers) {
    constexpr int kEventUs = 100;
    long flooded = 0;
    long during = -1;  // flooded events handled by the nested call's end
    std::unique_ptr<kbus::EventListener> listener(kbus::EventListener::Create(
        [&](const kbus::LinkEvent& event) {
            if (std::strcmp(event.path, "/Sink/caller") == 0) {
                const long was = flooded;
                kbus::HandleArrivedEvents();
                during = flooded - was;
                return;
            }
            kbustest::BusyFor(std::chrono::microseconds(kEventUs));
            ++flooded;
        },
        nullptr));
    ASSERT_TRUE(listener);
    const QString address = listener->Address();
    const QString iface = QStringLiteral("Talvero._IAprsparserEvents");
    kbustest::FloodingLinks floods(address, 3);
    ASSERT_TRUE(WaitFor([&] { return flooded > 1000; }, 20000));
    kbustest::SenderThread caller([&](const std::atomic<bool>& stop) {
        const kbus::EventSend send = kbus::EventLinkCaller(address, QStringLiteral("/Sink/caller"), iface);
        send(QStringLiteral("Count"), {0});
        while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    EXPECT_TRUE(WaitFor([&] { return during >= 0; }, 20000));
    floods.Finish();
    caller.Finish();
    std::printf("events of other links handled by a call inside a handler: %ld\n", during);
    // A slice's worth (about 60 here) with room for a busy machine; not
    // the whole backlog of the flooding links.
    EXPECT_LE(during, 6000 / kEventUs * 3);
}
