#include "EventLink.h"
#include "EventLinkWire.h"

#include "LinkSupport.h"
#include "CaughtFailure.h"

#include <dbus/dbus.h>

#include <QElapsedTimer>
#include <QPointer>
#include <QSocketNotifier>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <poll.h>
#include <limits>
#include <sys/ioctl.h>
#include <string>

namespace kbus {

using namespace wire;

namespace {

// The listeners of this thread, for HandleArrivedEvents.
thread_local std::vector<EventListener*> threadListeners;

// How long the listener handles events before input and painting run.
constexpr qint64 kSliceMs = 6;
// Less than any call to a server takes, there and back.
constexpr qint64 kCallNs = 20000;
// What one read of a connection takes off its socket at least, when the
// socket holds that much.
constexpr int kReadChunk = 2048;
// Answers a peer has not read, at most: past that it loses its link.
constexpr long kMaxUnreadAnswers = 64 << 10;

struct WatchData {
    QPointer<QSocketNotifier> notifier;
};

dbus_bool_t AddWatchFn(DBusWatch* watch, void* data) {
    auto* listener = static_cast<EventListener*>(data);
    listener->AddWatch(watch, nullptr);
    return TRUE;
}

void RemoveWatchFn(DBusWatch* watch, void*) {
    auto* w = static_cast<WatchData*>(dbus_watch_get_data(watch));
    if (!w) return;
    if (QSocketNotifier* n = w->notifier) {
        n->setEnabled(false);
        n->deleteLater();
    }
    dbus_watch_set_data(watch, nullptr, nullptr);
    delete w;
}

void RemoveListenWatchFn(DBusWatch* watch, void* data) {
    static_cast<EventListener*>(data)->RemoveListenWatch(watch);
    RemoveWatchFn(watch, nullptr);
}

void ToggleWatchFn(DBusWatch* watch, void*) {
    auto* w = static_cast<WatchData*>(dbus_watch_get_data(watch));
    if (w && w->notifier) w->notifier->setEnabled(dbus_watch_get_enabled(watch));
}

void NewConnectionFn(DBusServer*, DBusConnection* connection, void* data) {
    static_cast<EventListener*>(data)->Accept(connection);
}

// Connection watches carry their listener and connection.
struct ConnectionWatchContext {
    EventListener* listener;
    DBusConnection* connection;
};

dbus_bool_t AddConnWatchFn(DBusWatch* watch, void* data) {
    auto* context = static_cast<ConnectionWatchContext*>(data);
    context->listener->AddWatch(watch, context->connection);
    return TRUE;
}

}  // namespace

// True once the sender has closed its end, also while what it sent before
// is still unread.
static bool PeerClosed(DBusConnection* connection) {
    if (!dbus_connection_get_is_connected(connection)) return true;
    int fd = -1;
    if (!dbus_connection_get_socket(connection, &fd)) return true;
    pollfd p{fd, POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL));
}

EventListener* EventListener::Create(Handler handler, QObject* parent) {
    InitLinkThreads();
    auto* listener = new EventListener(std::move(handler), parent);
    if (!listener->server_) {
        delete listener;
        return nullptr;
    }
    return listener;
}

EventListener::EventListener(Handler handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler)) {
    threadListeners.push_back(this);
    const QByteArray where = LinkListenAddress().toUtf8();
    if (where.isEmpty()) return;
    DBusError error;
    dbus_error_init(&error);
    server_ = dbus_server_listen(where.constData(), &error);
    dbus_error_free(&error);
    if (!server_) return;
    if (!dbus_server_set_watch_functions(server_, AddWatchFn, RemoveListenWatchFn, ToggleWatchFn, this,
                                         nullptr)) {
        dbus_server_disconnect(server_);
        dbus_server_unref(server_);
        server_ = nullptr;
        return;
    }
    dbus_server_set_new_connection_function(server_, NewConnectionFn, this, nullptr);
    if (char* address = dbus_server_get_address(server_)) {
        address_ = QString::fromUtf8(address);
        dbus_free(address);
    }
}

EventListener::~EventListener() {
    std::erase(threadListeners, this);
    for (const auto& [connection, part] : partFrames_) dbus_message_unref(part.message);
    partFrames_.clear();
    for (DBusConnection* connection : connections_) {
        dbus_connection_set_watch_functions(connection, nullptr, nullptr, nullptr, nullptr,
                                            nullptr);
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
    }
    connections_.clear();
    if (server_) {
        dbus_server_set_new_connection_function(server_, nullptr, nullptr, nullptr);
        dbus_server_disconnect(server_);
        dbus_server_set_watch_functions(server_, nullptr, nullptr, nullptr, nullptr, nullptr);
        dbus_server_unref(server_);
    }
}

void EventListener::AddWatch(DBusWatch* watch, DBusConnection* connection) {
    const unsigned flags = dbus_watch_get_flags(watch);
    const bool reading = (flags & DBUS_WATCH_READABLE) != 0;
    auto* notifier = new QSocketNotifier(dbus_watch_get_unix_fd(watch),
                                         reading ? QSocketNotifier::Read : QSocketNotifier::Write,
                                         this);
    notifier->setEnabled(dbus_watch_get_enabled(watch));
    auto* data = new WatchData{notifier};
    dbus_watch_set_data(watch, data, nullptr);
    if (!connection) listenWatches_.push_back(watch);
    const unsigned condition = reading ? DBUS_WATCH_READABLE : DBUS_WATCH_WRITABLE;
    // A link's notifier only reads: what arrived is handled in the turn's
    // one slice, which all links share.
    connect(notifier, &QSocketNotifier::activated, this, [this, watch, connection, condition] {
        if (connection) dbus_connection_ref(connection);
        dbus_watch_handle(watch, condition);
        if (connection) {
            ServeLater();
            dbus_connection_unref(connection);
        }
    });
}

void EventListener::Accept(DBusConnection* connection) {
    // Events come only from processes of this user.
    if (!PeerIsThisUser(connection)) return;
    dbus_connection_ref(connection);
    connections_.push_back(connection);
    if (!dbus_connection_get_is_authenticated(connection)) greeting_.push_back(connection);
    auto* context = new ConnectionWatchContext{this, connection};
    if (!dbus_connection_set_watch_functions(
            connection, AddConnWatchFn, RemoveWatchFn, ToggleWatchFn, context,
            [](void* p) { delete static_cast<ConnectionWatchContext*>(p); })) {
        Drop(connection);
    }
}

bool EventListener::Serve(DBusConnection* connection, const QElapsedTimer& slice, qint64 sliceMs) {
    // Inside a handler's nested loop the link's later events wait, so they
    // are handled in the order they came.
    if (std::find(serving_.begin(), serving_.end(), connection) != serving_.end()) return true;
    serving_.push_back(connection);
    QPointer<EventListener> alive(this);
    // Reads off the socket while it holds anything, also when a read
    // completes no message (a frame takes several); for what has arrived,
    // only about as much as the socket held when it began, so this never
    // turns into following a stream.
    int fd = -1;
    if (!dbus_connection_get_socket(connection, &fd)) fd = -1;
    const auto unread = [fd] {
        int queued = 0;
        return fd >= 0 && ioctl(fd, FIONREAD, &queued) == 0 ? queued : 0;
    };
    long reads = std::numeric_limits<long>::max();
    if (sliceMs < 0) reads = unread() / kReadChunk + 2;
    // A frame the last slice ended in goes on where it stopped.
    PartFrame frame;
    if (const auto part = partFrames_.find(connection); part != partFrames_.end()) {
        frame = part->second;
        partFrames_.erase(part);
    }
    LinkEvent event;
    bool done = true;
    bool closed = false;
    bool mayHaveClosed = true;
    for (;;) {
        DBusMessage* message = nullptr;
        bool isEvent = false;
        if (frame.message) {
            if (!ReadFrameEvent(frame.bytes, frame.size, frame.at, event)) {
                if (frame.at != frame.size) {
                    static std::atomic<bool> told{false};
                    if (!told.exchange(true)) {
                        std::fprintf(stderr, "event link: a broken frame; its other events are dropped\n");
                    }
                }
                dbus_message_unref(frame.message);
                frame = {};
                continue;
            }
            isEvent = true;
        } else {
            message = dbus_connection_pop_message(connection);
            if (!message) {
                if (reads <= 0 || !dbus_connection_get_is_connected(connection) || unread() == 0) {
                    break;
                }
                --reads;
                dbus_connection_read_write(connection, 0);
                continue;
            }
            if (dbus_message_is_method_call(message, kFrameInterface, kFrameMember)) {
                DBusMessageIter it;
                DBusMessageIter array;
                const char* bytes = nullptr;
                int size = 0;
                if (dbus_message_iter_init(message, &it) &&
                    dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_ARRAY &&
                    dbus_message_iter_get_element_type(&it) == DBUS_TYPE_BYTE) {
                    dbus_message_iter_recurse(&it, &array);
                    dbus_message_iter_get_fixed_array(&array, &bytes, &size);
                }
                if (size > 0) {
                    frame = {message, bytes, std::size_t(size), 0};
                } else {
                    dbus_message_unref(message);
                }
                continue;
            }
            isEvent = dbus_message_get_type(message) == DBUS_MESSAGE_TYPE_METHOD_CALL &&
                      !dbus_message_is_method_call(message, kMarkerInterface, kMarkerMember) &&
                      ReadLinkEvent(message, event);
        }
        // A link its sender has closed is done: what it sent and this side
        // has not handled yet is dropped (its reader was stopped, perhaps
        // by a handler of its own events). Asked when serving begins and
        // after a handler that took long enough to have made a call: a
        // close takes a round trip to the server.
        if (isEvent && mayHaveClosed && PeerClosed(connection)) {
            if (message) dbus_message_unref(message);
            closed = true;
            break;
        }
        if (isEvent) {
            const qint64 began = slice.nsecsElapsed();
            try {
                handler_(event);
            } catch (...) {
                // A failing handler does not reach the server.
                kcommon::LogCaughtFailure("handling an event");
            }
            mayHaveClosed = slice.nsecsElapsed() - began >= kCallNs;
        }
        if (!alive) {
            if (message) dbus_message_unref(message);
            if (frame.message) dbus_message_unref(frame.message);
            return true;
        }
        if (message) {
            const bool kept = Answer(connection, message);
            dbus_message_unref(message);
            if (!kept) {
                closed = true;
                break;
            }
        }
        // Input and painting get their turn; the rest follows right after.
        if (sliceMs >= 0 && slice.elapsed() >= sliceMs) {
            done = false;
            spent_ = connection;
            ServeLater();
            break;
        }
    }
    std::erase(serving_, connection);
    if (closed) {
        if (frame.message) dbus_message_unref(frame.message);
        while (DBusMessage* left = dbus_connection_pop_message(connection)) dbus_message_unref(left);
        Drop(connection);
        return true;
    }
    if (frame.message) {
        if (frame.at < frame.size) {
            partFrames_[connection] = frame;
            done = false;
        } else {
            dbus_message_unref(frame.message);
        }
    }
    if (done && !dbus_connection_get_is_connected(connection)) Drop(connection);
    return done;
}

bool EventListener::Answer(DBusConnection* connection, DBusMessage* call) {
    if (dbus_message_get_type(call) != DBUS_MESSAGE_TYPE_METHOD_CALL ||
        dbus_message_get_no_reply(call)) {
        return true;
    }
    // Written as far as the socket takes it; the rest when it is writable.
    if (DBusMessage* reply = dbus_message_new_method_return(call)) {
        dbus_connection_send(connection, reply, nullptr);
        dbus_message_unref(reply);
    }
    if (dbus_connection_get_outgoing_size(connection) <= kMaxUnreadAnswers) return true;
    std::fprintf(stderr, "event link: a peer left %ld kB of answers unread; its link is closed\n",
                 kMaxUnreadAnswers >> 10);
    return false;
}

void EventListener::AcceptWaiting() {
    // A copy: accepting may change the watches.
    const std::vector<DBusWatch*> watches = listenWatches_;
    for (DBusWatch* watch : watches) {
        if (!dbus_watch_get_enabled(watch)) continue;
        pollfd p{dbus_watch_get_unix_fd(watch), POLLIN, 0};
        // A crowd of waiting links is not followed for ever.
        for (int n = 0; n < 64 && ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN); ++n) {
            dbus_watch_handle(watch, DBUS_WATCH_READABLE);
            if (std::find(listenWatches_.begin(), listenWatches_.end(), watch) ==
                listenWatches_.end()) {
                break;
            }
        }
    }
    // A new link greets, then sends what its thread has framed: both are
    // waited for, together at most kEventGreetMs, once for each link.
    const std::vector<DBusConnection*> greeting = std::exchange(greeting_, {});
    QElapsedTimer waited;
    waited.start();
    for (DBusConnection* connection : greeting) {
        if (std::find(connections_.begin(), connections_.end(), connection) == connections_.end()) {
            continue;
        }
        int fd = -1;
        if (!dbus_connection_get_socket(connection, &fd)) continue;
        for (;;) {
            const int left = int(kEventGreetMs - waited.elapsed());
            if (!dbus_connection_get_is_connected(connection) || left <= 0) break;
            const bool greeted = dbus_connection_get_is_authenticated(connection);
            int queued = 0;
            if (greeted && (dbus_connection_get_dispatch_status(connection) ==
                                DBUS_DISPATCH_DATA_REMAINS ||
                            (ioctl(fd, FIONREAD, &queued) == 0 && queued > 0))) {
                break;
            }
            // Reads the peer's part of the greeting and writes this side's.
            dbus_connection_read_write(connection, std::min(left, 2));
        }
    }
}

void EventListener::ServeLater() {
    if (later_) return;
    later_ = true;
    QMetaObject::invokeMethod(this, [this] {
        later_ = false;
        ServeAll(kSliceMs);
    }, Qt::QueuedConnection);
}

void EventListener::ServeAll(qint64 sliceMs) {
    QElapsedTimer slice;
    slice.start();
    QPointer<EventListener> alive(this);
    // A copy: handlers may add or drop connections.
    const std::vector<DBusConnection*> connections = connections_;
    // Turns go round, starting after the link that spent the last slice: a
    // link that always has more must not keep the others waiting, above all
    // those whose events libdbus has read already (their sockets are quiet).
    const auto spent = std::find(connections.begin(), connections.end(), spent_);
    const std::size_t first =
        spent == connections.end() ? 0 : std::size_t(spent - connections.begin()) + 1;
    for (std::size_t i = 0; i < connections.size(); ++i) {
        DBusConnection* connection = connections[(first + i) % connections.size()];
        if (!alive) return;
        if (std::find(connections_.begin(), connections_.end(), connection) == connections_.end()) {
            continue;
        }
        dbus_connection_ref(connection);
        const bool done = Serve(connection, slice, sliceMs);
        dbus_connection_unref(connection);
        if (!done) return;
    }
}

void HandleArrivedEvents() {
    // A copy: a handler may destroy a listener.
    const std::vector<EventListener*> listeners = threadListeners;
    // Inside a handler the window has a turn of its own going: this takes
    // one slice, and the turns after it the rest.
    const bool inHandler = std::any_of(listeners.begin(), listeners.end(),
                                       [](const EventListener* l) { return !l->serving_.empty(); });
    for (EventListener* listener : listeners) {
        if (std::find(threadListeners.begin(), threadListeners.end(), listener) ==
            threadListeners.end()) {
            continue;
        }
        QPointer<EventListener> alive(listener);
        listener->AcceptWaiting();
        if (!alive) continue;
        listener->ServeAll(inHandler ? kSliceMs : -1);
    }
}

void EventListener::Drop(DBusConnection* connection) {
    const auto it = std::find(connections_.begin(), connections_.end(), connection);
    if (it == connections_.end()) return;
    connections_.erase(it);
    std::erase(greeting_, connection);
    if (spent_ == connection) spent_ = nullptr;
    if (const auto part = partFrames_.find(connection); part != partFrames_.end()) {
        dbus_message_unref(part->second.message);
        partFrames_.erase(part);
    }
    dbus_connection_set_watch_functions(connection, nullptr, nullptr, nullptr, nullptr, nullptr);
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
}

}  // namespace kbus
