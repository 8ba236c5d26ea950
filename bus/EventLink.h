// Events on their own peer-to-peer D-Bus connections, past QtDBus.
//
// The client listens on a private address; the server connects to it once
// per firing thread and sends each event as a method call from that thread,
// waiting for the reply there (or, in a batch, for one marker after the
// batch's last event). The client serves those connections on the
// thread of its sinks, straight from the socket. An event then costs one
// wake-up each way instead of a relay through each side's bus thread.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

#include "EventCodec.h"

struct DBusConnection;
struct DBusServer;
struct DBusMessage;
struct DBusWatch;

namespace kbus {

// True for the addresses the server accepts for a sink (local sockets only).
bool IsEventLinkAddress(const QString& address);

// Sends each event as a call on the sink `path` of the client listening at
// `address`, from the firing thread, and waits for the handler's reply
// without a time limit. A failing or vanished client ends the wait.
EventSend EventLinkCaller(const QString& address, const QString& path, const QString& iface);

// The markers EndEventBatch sent: one per client link the batch's events
// took. Belongs to the thread that made it.
class EventMarkers {
public:
    EventMarkers() = default;
    EventMarkers(EventMarkers&& other) noexcept : sent_(std::move(other.sent_)) {
        other.sent_.clear();
    }
    EventMarkers& operator=(EventMarkers&& other) noexcept;
    EventMarkers(const EventMarkers&) = delete;
    EventMarkers& operator=(const EventMarkers&) = delete;
    ~EventMarkers();

    // True once every client has answered its marker (or is gone): every
    // event of the batch was handled. `wait`: block until then.
    bool Handled(bool wait);

private:
    friend EventMarkers EndEventBatch();
    std::vector<std::pair<DBusConnection*, unsigned>> sent_;
};

// Events fired on this thread between BeginEventBatch and EndEventBatch
// are sent on event links without waiting for their handlers; a client
// still handles a link's events one after another, in order.
void BeginEventBatch();
EventMarkers EndEventBatch();

// The client end: accepts the server's connections and serves their calls
// on the thread this object lives on, also inside nested event loops.
class EventListener : public QObject {
public:
    // Gets every method call; the listener sends the empty reply.
    using Handler = std::function<void(DBusMessage* call)>;

    // Null when no address could be taken.
    static EventListener* Create(Handler handler, QObject* parent);
    ~EventListener() override;

    QString Address() const { return address_; }

    // For the watch callbacks.
    void AddWatch(DBusWatch* watch, DBusConnection* connection);
    void Accept(DBusConnection* connection);

private:
    explicit EventListener(Handler handler, QObject* parent);
    void Serve(DBusConnection* connection);
    void Drop(DBusConnection* connection);

    // Connections whose events are being handled: a nested event loop in a
    // handler leaves their later events queued until it returns.
    std::vector<DBusConnection*> serving_;

    Handler handler_;
    DBusServer* server_ = nullptr;
    QString address_;
    std::vector<DBusConnection*> connections_;
};

}  // namespace kbus
