// Events on their own peer-to-peer D-Bus connections, past QtDBus.
//
// The client listens on a private address; the server connects to it once
// per firing thread and sends each event as a method call from that thread,
// waiting for the reply there. The client serves those connections on the
// thread of its sinks, straight from the socket. An event then costs one
// wake-up each way instead of a relay through each side's bus thread.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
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

    Handler handler_;
    DBusServer* server_ = nullptr;
    QString address_;
    std::vector<DBusConnection*> connections_;
};

}  // namespace kbus
