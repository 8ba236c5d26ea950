/*
 * Carries events over private peer-to-peer D-Bus connections. On the sending side, each firing
 * thread keeps one connection per listener address and sends each event as a method call. Outside
 * a batch it waits for the reply. Inside a batch it sends without a reply and later sends a Ping
 * marker; through EventMarkers, the marker's reply shows that all earlier events were handled. On
 * the receiving side, EventListener runs a D-Bus server whose socket watches become Qt socket
 * notifiers. It hands each incoming call to its handler in arrival order and replies to every call
 * that asks for one, markers included.
 */
#include "EventLink.h"

#include "LinkSupport.h"

#include <dbus/dbus.h>

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSocketNotifier>
#include <algorithm>
#include <string>
#include <unordered_map>

namespace kbus {

namespace {

// A marker: a call on an event link that the listener answers at once,
// after the events before it.
constexpr char kMarkerInterface[] = "org.freedesktop.DBus.Peer";
// Sent to path "/"; the listener does not hand it to the handler but still replies. Since a
// connection's messages are served in order, that reply means every earlier event on the link has
// been handled.
constexpr char kMarkerMember[] = "Ping";

// Replies of one connection kept for a later look; only so many.
constexpr std::size_t kMaxKeptReplies = 1024;

// The firing thread's own connections, one per client address.
struct ThreadLinks {
    // Keyed by the client's address string; each connection belongs to this thread and is owned by
    // this map.
    std::unordered_map<std::string, DBusConnection*> links;
    // Reply serials read but not yet looked for, per connection.
    std::unordered_map<DBusConnection*, std::vector<dbus_uint32_t>> replies;
    // True between BeginEventBatch and EndEventBatch.
    bool batching = false;
    std::vector<DBusConnection*> batchLinks;  // the links a batch's events took

    // Runs when the thread exits and closes and releases every link that thread opened.
    ~ThreadLinks() {
        for (auto& [address, connection] : links) {
            dbus_connection_close(connection);
            dbus_connection_unref(connection);
        }
    }

    // A disconnected link is dropped with its kept reply serials and then reopened. Opening fails,
    // and the event is not sent, when the address cannot be opened or the peer is another user.
    DBusConnection* To(const std::string& address) {
        const auto it = links.find(address);
        if (it != links.end()) {
            if (dbus_connection_get_is_connected(it->second)) return it->second;
            replies.erase(it->second);
            dbus_connection_close(it->second);
            dbus_connection_unref(it->second);
            links.erase(it);
        }
        DBusError error;
        dbus_error_init(&error);
        // Private, so only this thread reads and writes it, which Answered relies on when it
        // blocks.
        DBusConnection* connection = dbus_connection_open_private(address.c_str(), &error);
        dbus_error_free(&error);
        if (!connection) return nullptr;
        // A disconnect of the peer must not end this process.
        dbus_connection_set_exit_on_disconnect(connection, FALSE);
        // Events go only to a process of this user.
        if (!PeerIsThisUser(connection)) {
            dbus_connection_close(connection);
            dbus_connection_unref(connection);
            return nullptr;
        }
        links.emplace(address, connection);
        return connection;
    }

    // Takes every message read so far, keeping the serials replied to.
    void Collect(DBusConnection* connection) {
        // Only replies and errors are recorded, by the serial they answer; every other message is
        // discarded.
        while (DBusMessage* in = dbus_connection_pop_message(connection)) {
            const int type = dbus_message_get_type(in);
            if (type == DBUS_MESSAGE_TYPE_METHOD_RETURN || type == DBUS_MESSAGE_TYPE_ERROR) {
                std::vector<dbus_uint32_t>& kept = replies[connection];
                // At the cap the oldest kept serial is dropped, so a 1025th unclaimed reply pushes
                // out the first.
                if (kept.size() >= kMaxKeptReplies) kept.erase(kept.begin());
                kept.push_back(dbus_message_get_reply_serial(in));
            }
            dbus_message_unref(in);
        }
    }

    // Removes the serial once found, so each reply is taken only once.
    bool TakeReply(DBusConnection* connection, dbus_uint32_t serial) {
        const auto it = replies.find(connection);
        if (it == replies.end()) return false;
        const auto at = std::find(it->second.begin(), it->second.end(), serial);
        if (at == it->second.end()) return false;
        it->second.erase(at);
        return true;
    }

    // Whether the reply to `serial` came (or the client is gone); `wait`:
    // block until one of the two.
    bool Answered(DBusConnection* connection, dbus_uint32_t serial, bool wait) {
        for (;;) {
            // What a flush read is taken first: a queued message does not
            // end a blocking read.
            Collect(connection);
            if (TakeReply(connection, serial)) return true;
            if (!dbus_connection_get_is_connected(connection)) return true;
            // A failed read_write means the link cannot go on, and that counts as answered so the
            // caller never blocks on a gone client; with wait false it is a single non-blocking
            // pass.
            if (!dbus_connection_read_write(connection, wait ? -1 : 0)) return true;
            Collect(connection);
            if (TakeReply(connection, serial)) return true;
            // When blocking, loop until the reply comes or the link is gone.
            if (!wait) return false;
        }
    }
};

// One per thread, so its connections and lists need no lock.
thread_local ThreadLinks threadLinks;

struct WatchData {
    QPointer<QSocketNotifier> notifier;
};

// Server watches get no connection, so their activation only lets libdbus accept new clients.
dbus_bool_t AddWatchFn(DBusWatch* watch, void* data) {
    auto* listener = static_cast<EventListener*>(data);
    listener->AddWatch(watch, nullptr);
    return TRUE;
}

void RemoveWatchFn(DBusWatch* watch, void*) {
    // Frees the WatchData that AddWatch stored; deleteLater defers the notifier's deletion, since
    // this can run inside that notifier's own activation.
    auto* w = static_cast<WatchData*>(dbus_watch_get_data(watch));
    if (!w) return;
    if (QSocketNotifier* n = w->notifier) {
        n->setEnabled(false);
        n->deleteLater();
    }
    dbus_watch_set_data(watch, nullptr, nullptr);
    delete w;
}

// Mirrors libdbus enabling or disabling the watch onto its notifier.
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

// Only a single unix-socket address, by path or abstract name, counts as an event link.
bool IsEventLinkAddress(const QString& address) {
    // One address only: a list would let a later entry of any kind be tried.
    if (address.contains(QLatin1Char(';'))) return false;
    return address.startsWith(QLatin1String("unix:path=")) ||
           address.startsWith(QLatin1String("unix:abstract="));
}

// The returned function may run on any thread. It opens or reuses that thread's link to `address`
// and sends the member as a method call with no destination. Outside a batch it blocks until the
// listener replies or the link is gone. A failure to connect, build or send drops the event
// silently.
EventSend EventLinkCaller(const QString& address, const QString& path, const QString& iface) {
    InitLinkThreads();
    return [address = address.toStdString(), path = path.toStdString(),
            iface = iface.toStdString()](const QString& member, const QVariantList& args) {
        DBusConnection* connection = threadLinks.To(address);
        if (!connection) return;
        const QByteArray name = member.toLatin1();
        DBusMessage* call =
            dbus_message_new_method_call(nullptr, path.c_str(), iface.c_str(), name.constData());
        if (!call) return;
        DBusMessageIter it;
        dbus_message_iter_init_append(call, &it);
        bool ok = true;
        // Stops at the first argument that AppendLinkArgument rejects, and the event is then not
        // sent.
        for (const QVariant& arg : args) ok = ok && AppendLinkArgument(&it, arg);
        // In a batch the handler's reply is not waited for, nor sent.
        const bool batched = threadLinks.batching;
        if (batched) dbus_message_set_no_reply(call, TRUE);
        dbus_uint32_t serial = 0;
        ok = ok && dbus_connection_send(connection, call, &serial);
        dbus_message_unref(call);
        if (!ok) return;
        // Flushed so the listener receives the call now rather than at the next write.
        dbus_connection_flush(connection);
        if (batched) {
            // Each link a batch used is noted once, so EndEventBatch sends it one marker.
            std::vector<DBusConnection*>& taken = threadLinks.batchLinks;
            if (std::find(taken.begin(), taken.end(), connection) == taken.end()) {
                taken.push_back(connection);
            }
            return;
        }
        // Only this thread uses the connection: read until the reply.
        threadLinks.Answered(connection, serial, true);
    };
}

// Releases the references this object holds, then takes the other's; the moved-from object is left
// empty, so its destructor releases nothing.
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

// Waits for the markers in send order. With wait false it stops at the first unanswered one and
// returns false, keeping that marker and the rest for a later call. Each answered marker's
// connection reference is released.
bool EventMarkers::Handled(bool wait) {
    while (!sent_.empty()) {
        const auto [connection, serial] = sent_.front();
        if (!threadLinks.Answered(connection, serial, wait)) return false;
        dbus_connection_unref(connection);
        sent_.erase(sent_.begin());
    }
    return true;
}

// Events fired on this thread until EndEventBatch are sent without waiting; other threads are not
// affected.
void BeginEventBatch() {
    threadLinks.batching = true;
    threadLinks.batchLinks.clear();
}

// Sends one marker to each link the batch used and records its serial, holding a reference so the
// connection outlives its removal from ThreadLinks. A marker that cannot be built or sent is left
// out, so Handled does not wait on that link.
EventMarkers EndEventBatch() {
    EventMarkers markers;
    threadLinks.batching = false;
    for (DBusConnection* connection : threadLinks.batchLinks) {
        DBusMessage* marker =
            dbus_message_new_method_call(nullptr, "/", kMarkerInterface, kMarkerMember);
        if (!marker) continue;
        dbus_uint32_t serial = 0;
        const bool sent = dbus_connection_send(connection, marker, &serial);
        dbus_message_unref(marker);
        if (!sent) continue;
        dbus_connection_flush(connection);
        markers.sent_.emplace_back(dbus_connection_ref(connection), serial);
    }
    threadLinks.batchLinks.clear();
    return markers;
}

// Returns null when no server could be started, for example with an empty listen address.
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
    // With no address server_ stays null, and Create then discards the listener.
    const QByteArray where = LinkListenAddress().toUtf8();
    if (where.isEmpty()) return;
    DBusError error;
    dbus_error_init(&error);
    server_ = dbus_server_listen(where.constData(), &error);
    dbus_error_free(&error);
    if (!server_) return;
    if (!dbus_server_set_watch_functions(server_, AddWatchFn, RemoveWatchFn, ToggleWatchFn, this,
                                         nullptr)) {
        dbus_server_disconnect(server_);
        dbus_server_unref(server_);
        server_ = nullptr;
        return;
    }
    // New client connections reach Accept on this listener.
    dbus_server_set_new_connection_function(server_, NewConnectionFn, this, nullptr);
    // The address the server actually bound, which clients connect to.
    if (char* address = dbus_server_get_address(server_)) {
        address_ = QString::fromUtf8(address);
        dbus_free(address);
    }
}

// Each accepted connection has its watch functions cleared before it is closed and its reference
// released.
EventListener::~EventListener() {
    for (DBusConnection* connection : connections_) {
        dbus_connection_set_watch_functions(connection, nullptr, nullptr, nullptr, nullptr,
                                            nullptr);
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
    }
    connections_.clear();
    if (server_) {
        // The callbacks carry `this`, so they are cleared before the server is disconnected and
        // released.
        dbus_server_set_new_connection_function(server_, nullptr, nullptr, nullptr);
        dbus_server_disconnect(server_);
        dbus_server_set_watch_functions(server_, nullptr, nullptr, nullptr, nullptr, nullptr);
        dbus_server_unref(server_);
    }
}

void EventListener::AddWatch(DBusWatch* watch, DBusConnection* connection) {
    const unsigned flags = dbus_watch_get_flags(watch);
    const bool reading = (flags & DBUS_WATCH_READABLE) != 0;
    // A child of the listener, so it is destroyed with the listener at the latest.
    auto* notifier = new QSocketNotifier(dbus_watch_get_unix_fd(watch),
                                         reading ? QSocketNotifier::Read : QSocketNotifier::Write,
                                         this);
    notifier->setEnabled(dbus_watch_get_enabled(watch));
    auto* data = new WatchData{notifier};
    dbus_watch_set_data(watch, data, nullptr);
    const unsigned condition = reading ? DBUS_WATCH_READABLE : DBUS_WATCH_WRITABLE;
    // The connection is referenced around the handling because Serve may Drop it, which releases
    // the listener's own reference.
    connect(notifier, &QSocketNotifier::activated, this, [this, watch, connection, condition] {
        if (connection) dbus_connection_ref(connection);
        dbus_watch_handle(watch, condition);
        if (connection) {
            Serve(connection);
            dbus_connection_unref(connection);
        }
    });
}

void EventListener::Accept(DBusConnection* connection) {
    // Events come only from processes of this user.
    if (!PeerIsThisUser(connection)) return;
    // The listener keeps its own reference; a connection refused above gets none, and libdbus
    // drops an unreferenced new connection.
    dbus_connection_ref(connection);
    connections_.push_back(connection);
    // libdbus frees the context through the function given here when the watch functions are
    // replaced or the connection goes.
    auto* context = new ConnectionWatchContext{this, connection};
    if (!dbus_connection_set_watch_functions(
            connection, AddConnWatchFn, RemoveWatchFn, ToggleWatchFn, context,
            [](void* p) { delete static_cast<ConnectionWatchContext*>(p); })) {
        Drop(connection);
    }
}

// Handles every queued message of the connection, then drops the connection if it has
// disconnected.
void EventListener::Serve(DBusConnection* connection) {
    // Inside a handler's nested loop the link's later events wait, so they
    // are handled in the order they came.
    if (std::find(serving_.begin(), serving_.end(), connection) != serving_.end()) return;
    serving_.push_back(connection);
    // The handler may destroy the listener; this lets the loop notice before touching members
    // again.
    QPointer<EventListener> alive(this);
    while (DBusMessage* message = dbus_connection_pop_message(connection)) {
        if (dbus_message_get_type(message) == DBUS_MESSAGE_TYPE_METHOD_CALL &&
            !dbus_message_is_method_call(message, kMarkerInterface, kMarkerMember)) {
            try {
                handler_(message);
            } catch (...) {
                // A failing handler does not reach the server.
            }
        }
        if (!alive) {
            dbus_message_unref(message);
            // The listener is gone, so the loop stops without touching serving_ or the connection
            // list.
            return;
        }
        // Every call that wants a reply gets an empty one after its handler returns, which the
        // sender's wait and the markers rely on.
        if (dbus_message_get_type(message) == DBUS_MESSAGE_TYPE_METHOD_CALL &&
            !dbus_message_get_no_reply(message)) {
            if (DBusMessage* reply = dbus_message_new_method_return(message)) {
                dbus_connection_send(connection, reply, nullptr);
                dbus_message_unref(reply);
                dbus_connection_flush(connection);
            }
        }
        dbus_message_unref(message);
    }
    std::erase(serving_, connection);
    if (!dbus_connection_get_is_connected(connection)) Drop(connection);
}

// Removes the connection from connections_ first, so neither a second Drop nor the destructor
// releases it twice.
void EventListener::Drop(DBusConnection* connection) {
    const auto it = std::find(connections_.begin(), connections_.end(), connection);
    if (it == connections_.end()) return;
    connections_.erase(it);
    dbus_connection_set_watch_functions(connection, nullptr, nullptr, nullptr, nullptr, nullptr);
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
}

}  // namespace kbus
