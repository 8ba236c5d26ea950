#include "EventLink.h"
#include "EventLinkWire.h"

#include "LinkSupport.h"
#include "ReaderThread.h"
#include "CaughtFailure.h"

#include <dbus/dbus.h>

#include <QDBusMessage>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>

namespace kbus {

using namespace wire;

namespace {

// A frame goes out at each marker, and at the latest this long after its
// first event was fired.
constexpr auto kFrameAge = std::chrono::milliseconds(4);
// How soon the frame sender tries again a link it could not finish.
constexpr auto kFrameRetry = std::chrono::milliseconds(1);

// The window of one link: events sent but not yet known handled. The
// sender stops when it is full, so a slow or stopped client keeps the
// backlog where it came from (a socket, a caller) instead of in memory.
constexpr std::size_t kWindowEvents = 1024;
constexpr std::size_t kWindowBytes = 256 << 10;
// A marker asks the client to confirm what it has handled: after this
// many events or bytes.
constexpr std::size_t kMarkEvents = 128;
constexpr std::size_t kMarkBytes = 32 << 10;

// What is left of the time until `until`, in whole milliseconds (0 when past).
int MillisecondsUntil(std::chrono::steady_clock::time_point until) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    return int(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

struct Link;

// Sends the frames whose thread has gone quiet (it waits for input, say)
// once they are kFrameAge old, and writes what a full socket held back.
// Never blocks: a link its thread is using is left to that thread.
class FrameSender {
public:
    static FrameSender& Get() {
        // Never destroyed: it may run while the program ends.
        static FrameSender* sender = new FrameSender;
        return *sender;
    }
    void Add(Link* link) {
        std::lock_guard<std::mutex> lock(mutex_);
        links_.push_back(link);
    }
    void Remove(Link* link) {
        std::lock_guard<std::mutex> lock(mutex_);
        std::erase(links_, link);
    }
    // A frame got its first event. A sender that waits for a frame due
    // already waits for one due sooner.
    void Wake() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!idle_) return;
        idle_ = false;
        wake_.notify_one();
    }

private:
    FrameSender() { std::thread([this] { Run(); }).detach(); }
    void Run();

    std::mutex mutex_;
    std::condition_variable wake_;
    bool idle_ = true;  // waiting for a frame to begin
    std::vector<Link*> links_;
};

// One firing thread's connection to one client.
struct Link {
    struct Sent {
        dbus_uint32_t serial;
        std::size_t events;
        std::size_t bytes;
    };
    DBusConnection* connection = nullptr;
    std::deque<Sent> marks;       // markers not answered yet, oldest first
    std::size_t openEvents = 0;   // sent since the last marker
    std::size_t openBytes = 0;
    std::size_t windowEvents = 0; // sent and not yet confirmed, all told
    std::size_t windowBytes = 0;
    bool stuck = false;           // closed for confirming nothing
    // Its thread is ending: a reader's loop is over, and what it served is
    // ended already (or may be gone), so a give-up leaves it alone.
    bool ending = false;
    // What each sink that took this link runs when it is given up, by path.
    std::vector<std::pair<std::string, std::function<void()>>> notices;
    // Events not sent yet; the frame sender may send them too.
    std::mutex frameMutex;
    std::string frame;
    std::chrono::steady_clock::time_point frameBegan;

    bool Alive() const { return dbus_connection_get_is_connected(connection); }

    // Queues the events of the frame as one call. Under frameMutex.
    void SendFrame() {
        if (frame.empty()) return;
        DBusMessage* call = dbus_message_new_method_call(nullptr, "/", kFrameInterface, kFrameMember);
        if (call) {
            const char* bytes = frame.data();
            DBusMessageIter it;
            DBusMessageIter array;
            dbus_message_iter_init_append(call, &it);
            bool ok = dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "y", &array);
            ok = ok && dbus_message_iter_append_fixed_array(&array, DBUS_TYPE_BYTE, &bytes,
                                                            int(frame.size()));
            ok = ok && dbus_message_iter_close_container(&it, &array);
            dbus_message_set_no_reply(call, TRUE);
            if (ok) dbus_connection_send(connection, call, nullptr);
            dbus_message_unref(call);
        }
        frame.clear();
    }

    // The frame sender's turn: sends an old frame, writes what is queued.
    // Returns when this link wants the next turn (max(): none needed).
    std::chrono::steady_clock::time_point SendAged(std::chrono::steady_clock::time_point now) {
        using Clock = std::chrono::steady_clock;
        std::unique_lock<std::mutex> lock(frameMutex, std::try_to_lock);
        if (!lock.owns_lock()) return now + kFrameRetry;
        if (!frame.empty() && now - frameBegan >= kFrameAge) SendFrame();
        const Clock::time_point next = frame.empty() ? Clock::time_point::max() : frameBegan + kFrameAge;
        lock.unlock();
        // A send writes at once what the socket takes; the rest is written here.
        if (!dbus_connection_has_messages_to_send(connection)) return next;
        if (!dbus_connection_read_write(connection, 0)) return next;
        return dbus_connection_has_messages_to_send(connection) ? std::min(next, now + kFrameRetry)
                                                                : next;
    }

    // Sends a marker after the events not yet covered by one.
    void Mark() {
        if (openEvents == 0) return;
        {
            std::lock_guard<std::mutex> lock(frameMutex);
            SendFrame();
        }
        DBusMessage* marker = dbus_message_new_method_call(nullptr, "/", kMarkerInterface,
                                                           kMarkerMember);
        if (!marker) return;
        dbus_uint32_t serial = 0;
        const bool sent = dbus_connection_send(connection, marker, &serial);
        dbus_message_unref(marker);
        if (!sent) return;
        Flush();
        marks.push_back({serial, openEvents, openBytes});
        openEvents = openBytes = 0;
    }

    // Writes what is queued, in short steps: a reader told to stop gives up
    // (its client drops the rest anyway), and a client that takes nothing
    // for kEventStuckMs is stuck.
    void Flush() {
        // Mostly the socket takes it all at once.
        if (!dbus_connection_read_write(connection, 0)) {
            Forget();
            return;
        }
        if (!dbus_connection_has_messages_to_send(connection)) return;
        using namespace std::chrono;
        long queued = dbus_connection_get_outgoing_size(connection);
        auto progress = steady_clock::now();
        while (dbus_connection_has_messages_to_send(connection)) {
            if (kcommon::ThisReaderStopping()) return;
            if (!dbus_connection_read_write(connection, kcommon::kReaderPollMs)) {
                Forget();
                return;
            }
            const long left = dbus_connection_get_outgoing_size(connection);
            const auto now = steady_clock::now();
            if (left < queued) {
                queued = left;
                progress = now;
            } else if (now - progress >= milliseconds(EventStuckMs())) {
                Stuck();
                return;
            }
        }
    }

    // Takes the replies read so far: a marker's reply confirms it and every
    // marker before it (the client handles a link's calls in order).
    void Collect() {
        while (DBusMessage* in = dbus_connection_pop_message(connection)) {
            const int type = dbus_message_get_type(in);
            if (type == DBUS_MESSAGE_TYPE_METHOD_RETURN || type == DBUS_MESSAGE_TYPE_ERROR) {
                Confirm(dbus_message_get_reply_serial(in));
            }
            dbus_message_unref(in);
        }
        if (!Alive()) Forget();
    }

    void Confirm(dbus_uint32_t serial) {
        const auto at = std::find_if(marks.begin(), marks.end(),
                                     [serial](const Sent& m) { return m.serial == serial; });
        if (at == marks.end()) return;
        for (auto it = marks.begin(); it != at + 1; ++it) {
            windowEvents -= it->events;
            windowBytes -= it->bytes;
        }
        marks.erase(marks.begin(), at + 1);
    }

    // A client that is gone confirms everything.
    void Forget() {
        {
            std::lock_guard<std::mutex> lock(frameMutex);
            frame.clear();
        }
        marks.clear();
        openEvents = openBytes = windowEvents = windowBytes = 0;
    }

    // Whether the marker `serial` was answered (or the client is gone),
    // waiting at most `timeoutMs` for it (-1: until the client is stuck,
    // confirming nothing since `progress` or its last confirmation; 0: only
    // what has arrived). A reader told to stop waits no more.
    bool Answered(dbus_uint32_t serial, int timeoutMs,
                  std::chrono::steady_clock::time_point progress = std::chrono::steady_clock::now()) {
        auto pending = [&] {
            return std::any_of(marks.begin(), marks.end(),
                               [serial](const Sent& m) { return m.serial == serial; });
        };
        if (timeoutMs == 0) {
            Collect();
            if (!pending()) return true;
            if (!dbus_connection_read_write(connection, 0)) {
                Forget();
                return true;
            }
            Collect();
            return !pending();
        }
        using namespace std::chrono;
        const auto stuckAfter = milliseconds(EventStuckMs());
        const auto until = steady_clock::now() + milliseconds(std::max(timeoutMs, 0));
        std::size_t left = windowEvents;
        for (;;) {
            // What a flush read is taken first: a queued message does not
            // end a blocking read.
            Collect();
            if (!pending()) return true;
            if (kcommon::ThisReaderStopping()) return false;
            const auto now = steady_clock::now();
            if (windowEvents < left) {
                left = windowEvents;
                progress = now;
            }
            if (timeoutMs < 0 && now - progress >= stuckAfter) {
                Stuck();
                return true;
            }
            if (timeoutMs >= 0 && now >= until) return false;
            // In short steps, so that a stop request is seen soon.
            const int step = std::min(kcommon::kReaderPollMs,
                                      MillisecondsUntil(timeoutMs < 0 ? progress + stuckAfter : until));
            if (!dbus_connection_read_write(connection, step)) {
                Forget();
                return true;
            }
        }
    }

    // A client that confirmed nothing for EventStuckMs(): this thread sends
    // it nothing more, tells it so over the bus, and a reader ends what it
    // served (unless its loop is over already: the thread is ending). The
    // thread lets go of the link (ThreadLinks::DropStuck, or as it ends).
    void Stuck() {
        if (stuck) return;
        std::fprintf(stderr, "event link: a client answered nothing for %g s; its link is closed\n",
                     EventStuckMs() / 1000.0);
        dbus_connection_close(connection);
        Forget();
        stuck = true;
        for (const auto& [path, notice] : notices) kcommon::CallQuietly(notice);
        notices.clear();
        if (!ending) kcommon::GiveUpThisReader();
    }

    // Waits while the window is full.
    void Throttle() {
        if (!marks.empty() && openEvents == 0) {
            // Replies already in the socket, without blocking.
            if (dbus_connection_read_write(connection, 0)) Collect();
            else Forget();
        }
        while (windowEvents > kWindowEvents || windowBytes > kWindowBytes) {
            Mark();
            if (marks.empty()) break;
            if (!Answered(marks.front().serial, -1)) break;  // the reader is stopping
        }
    }
};

void FrameSender::Run() {
    using Clock = std::chrono::steady_clock;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return !idle_; });
        // Turns when the next frame is due, while any link has something left.
        for (;;) {
            const auto now = Clock::now();
            auto next = Clock::time_point::max();
            for (Link* link : links_) next = std::min(next, link->SendAged(now));
            if (next == Clock::time_point::max()) break;
            wake_.wait_until(lock, next);
        }
        idle_ = true;
    }
}

// The firing thread's own connections, one per client address.
struct ThreadLinks {
    std::unordered_map<std::string, std::unique_ptr<Link>> links;
    bool batching = false;
    std::vector<Link*> batchLinks;  // the links a batch's events took

    ~ThreadLinks() {
        // The client confirms the last events before a link closes: the
        // client drops what it has not handled when the link closes. Every
        // link asks first, then each waits for as long as its client goes on
        // confirming; one that confirms nothing for EventStuckMs() (counted
        // from here for all) is given up as a stuck client is, and told so.
        // A reader that was told to stop (its link was closed or its object
        // released) waits for nothing: the one who stopped it may be the
        // handler of its events.
        const bool stopping = kcommon::ThisReaderStopping();
        for (auto& [address, link] : links) {
            FrameSender::Get().Remove(link.get());
            link->ending = true;
        }
        if (!stopping) {
            for (auto& [address, link] : links) link->Mark();
        }
        const auto began = std::chrono::steady_clock::now();
        for (auto& [address, link] : links) {
            if (!stopping && !link->marks.empty()) {
                link->Answered(link->marks.back().serial, -1, began);
            }
            dbus_connection_close(link->connection);
            dbus_connection_unref(link->connection);
        }
    }

    // Lets go of a link at once.
    void Drop(std::unordered_map<std::string, std::unique_ptr<Link>>::iterator it) {
        std::erase(batchLinks, it->second.get());
        FrameSender::Get().Remove(it->second.get());
        dbus_connection_close(it->second->connection);
        dbus_connection_unref(it->second->connection);
        links.erase(it);
    }

    // Lets go of the links given up on.
    void DropStuck() {
        for (auto it = links.begin(); it != links.end();) {
            auto next = std::next(it);
            if (it->second->stuck) Drop(it);
            it = next;
        }
    }

    Link* To(const std::string& address) {
        const auto it = links.find(address);
        if (it != links.end()) {
            if (it->second->Alive()) return it->second.get();
            Drop(it);
        }
        DBusConnection* connection = OpenPrivateLink(address);
        if (!connection) return nullptr;
        // Events go only to a process of this user.
        if (!PeerIsThisUser(connection)) {
            dbus_connection_close(connection);
            dbus_connection_unref(connection);
            return nullptr;
        }
        auto link = std::make_unique<Link>();
        link->connection = connection;
        Link* raw = link.get();
        links.emplace(address, std::move(link));
        FrameSender::Get().Add(raw);
        return raw;
    }

    Link* Find(DBusConnection* connection) {
        for (auto& [address, link] : links) {
            if (link->connection == connection) return link.get();
        }
        return nullptr;
    }
};

thread_local ThreadLinks threadLinks;

}  // namespace

bool IsEventLinkAddress(const QString& address) {
    // One address only: a list would let a later entry of any kind be tried.
    if (address.contains(QLatin1Char(';'))) return false;
    return address.startsWith(QLatin1String("unix:path=")) ||
           address.startsWith(QLatin1String("unix:abstract="));
}

int EventStuckMs() {
    static const int ms = [] {
        bool ok = false;
        const int set = qEnvironmentVariableIntValue("KESTROVA_EVENT_STUCK_MS", &ok);
        return ok && set > 0 ? set : kEventStuckMs;
    }();
    return ms;
}

std::function<void()> LinkGiveUpNotice(QDBusConnection bus, QString client, QString object) {
    return [bus, client, object] {
        QDBusMessage notice = QDBusMessage::createMethodCall(
            client, QLatin1String(kLinkNoticePath), QLatin1String(kLinkNoticeInterface),
            QLatin1String(kLinkNoticeMember));
        notice.setAutoStartService(false);
        notice << object << QLatin1String(kCauseClientStuck)
               << QStringLiteral("the window did not answer for %1 s").arg(EventStuckMs() / 1000.0);
        bus.send(notice);
    };
}

EventSend EventLinkCaller(const QString& address, const QString& path, const QString& iface,
                          std::function<void()> onGiveUp) {
    InitLinkThreads();
    return [address = address.toStdString(), path = path.toStdString(),
            iface = iface.toStdString(),
            onGiveUp = std::move(onGiveUp)](const QString& member, const QVariantList& args) {
        // A stopping reader's events would be dropped by the client anyway.
        if (kcommon::ThisReaderStopping()) return;
        Link* link = threadLinks.To(address);
        if (!link) return;
        if (onGiveUp) {
            auto& notices = link->notices;
            if (std::none_of(notices.begin(), notices.end(),
                             [&](const auto& n) { return n.first == path; })) {
                notices.emplace_back(path, onGiveUp);
            }
        }
        bool began = false;
        std::size_t bytes = 0;
        {
            std::lock_guard<std::mutex> lock(link->frameMutex);
            const std::size_t was = link->frame.size();
            if (!AppendFrameEvent(link->frame, path, iface, member, args)) return;
            began = was == 0;
            if (began) link->frameBegan = std::chrono::steady_clock::now();
            // What the event costs the window: its bytes and a share for the rest.
            bytes = link->frame.size() - was + 64;
        }
        ++link->openEvents;
        ++link->windowEvents;
        link->openBytes += bytes;
        link->windowBytes += bytes;
        if (link->openEvents >= kMarkEvents || link->openBytes >= kMarkBytes) link->Mark();
        if (threadLinks.batching) {
            std::vector<Link*>& taken = threadLinks.batchLinks;
            if (std::find(taken.begin(), taken.end(), link) == taken.end()) taken.push_back(link);
        }
        link->Throttle();
        if (link->stuck) {
            threadLinks.DropStuck();
            return;
        }
        if (began) FrameSender::Get().Wake();
    };
}

EventMarkers& EventMarkers::operator=(EventMarkers&& other) noexcept {
    if (this != &other) {
        for (const auto& [connection, serial] : sent_) dbus_connection_unref(connection);
        sent_ = std::move(other.sent_);
        other.sent_.clear();
    }
    return *this;
}

EventMarkers::~EventMarkers() {
    for (const auto& [connection, serial] : sent_) dbus_connection_unref(connection);
}

bool EventMarkers::Handled(bool wait) {
    while (!sent_.empty()) {
        const auto [connection, serial] = sent_.front();
        // A link this thread no longer holds has gone with its client.
        if (Link* link = threadLinks.Find(connection)) {
            const bool answered = link->Answered(serial, wait ? -1 : 0);
            if (link->stuck) threadLinks.DropStuck();
            if (!answered) return false;
        }
        dbus_connection_unref(connection);
        sent_.erase(sent_.begin());
    }
    return true;
}

void BeginEventBatch() {
    threadLinks.batching = true;
    threadLinks.batchLinks.clear();
}

EventMarkers EndEventBatch() {
    EventMarkers markers;
    threadLinks.batching = false;
    for (Link* link : threadLinks.batchLinks) {
        link->Mark();
        if (link->marks.empty()) continue;  // all confirmed already (or given up)
        markers.sent_.emplace_back(dbus_connection_ref(link->connection),
                                   link->marks.back().serial);
    }
    threadLinks.batchLinks.clear();
    threadLinks.DropStuck();
    return markers;
}

}  // namespace kbus
