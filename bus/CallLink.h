// Calls on their own peer-to-peer D-Bus connections, past QtDBus.
//
// The server listens on a private address; each connection is served by its
// own thread, which runs each call there and sends its reply. The client
// opens one connection per nesting level of its calls on a thread, so a call
// made from inside an event handler, while an outer call waits, takes the
// next connection and never waits behind the outer one. The client serves
// its events and its event loop while it waits.
#pragma once

#include <QDBusMessage>
#include <QHash>
#include <QString>
#include <QVariantList>
#include <functional>
#include <memory>
#include <mutex>

struct DBusServer;

namespace kbus {

class ServedObject;

// The signature of a call's arguments, also for a call built here from a
// call link's message.
QString CallSignature(const QDBusMessage& call);

// The objects a server's call links may reach, by path.
class CallTable {
public:
    void Insert(const QString& path, std::shared_ptr<ServedObject> object);
    void Remove(const QString& path);
    std::shared_ptr<ServedObject> Find(const QString& path) const;

private:
    mutable std::mutex mutex_;
    QHash<QString, std::shared_ptr<ServedObject>> objects_;
};

// The server end.
class CallLinkServer {
public:
    // Null when no address could be taken.
    static std::unique_ptr<CallLinkServer> Start(std::shared_ptr<CallTable> table,
                                                 const QString& interface);
    ~CallLinkServer();

    QString Address() const { return address_; }

private:
    struct State;
    CallLinkServer() = default;
    std::shared_ptr<State> state_;
    QString address_;
};

// Calls `member` of the object at `path` on the server listening at
// `address`, waiting for the reply while serving this thread's event loop.
// False when the link could not be used (nothing was sent); else `reply`
// holds the reply or the error.
bool CallOverLink(const QString& address, const QString& path, const QString& interface,
                  const QString& member, const QVariantList& args, QDBusMessage& reply);

}  // namespace kbus
