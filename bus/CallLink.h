// Calls on their own peer-to-peer D-Bus connections, past QtDBus.
//
// The server listens in a folder only its user may enter and checks each
// link's peer user first. One thread reads every link; a link serves calls
// once its client has bound it to its bus name with the token the server
// gave that name over the bus, and then only on the client's own objects.
// Calls run on worker threads. The client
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

#include "Client.h"

struct DBusServer;

namespace kbus {

class ServedObject;
class WorkerPool;

// The error of a call whose server did not answer within the call's limit,
// or whose server was found not answering before.
inline constexpr char kErrorNoAnswer[] = "Kestrova.Error.NoAnswer";

// The signature of a call's arguments, also for a call built here from a
// call link's message.
QString CallSignature(const QDBusMessage& call);

// The description of the error for a call on an object another client holds.
QString NotHeldText(const QString& path);

// The objects a server's call links may reach, by path, with the bus name
// of the client that holds each.
class CallTable {
public:
    void Insert(const QString& path, std::shared_ptr<ServedObject> object, const QString& owner);
    void Remove(const QString& path);
    std::shared_ptr<ServedObject> Find(const QString& path, QString& owner) const;

private:
    struct Entry {
        std::shared_ptr<ServedObject> object;
        QString owner;
    };
    mutable std::mutex mutex_;
    QHash<QString, Entry> objects_;
};

// Whether `token` proves that a link's client is the bus name `owner`.
using BindCheck = std::function<bool(const QString& owner, const QString& token)>;

// The server end.
class CallLinkServer {
public:
    // Null when no address could be taken.
    // Calls run on `workers` (shared with the server's other calls, so a
    // process's share counts them all), or on a pool of its own when null.
    static std::unique_ptr<CallLinkServer> Start(std::shared_ptr<CallTable> table,
                                                 const QString& interface, BindCheck check,
                                                 std::shared_ptr<WorkerPool> workers = nullptr);
    ~CallLinkServer();

    QString Address() const { return address_; }

private:
    struct State;
    CallLinkServer() = default;
    std::shared_ptr<State> state_;
    QString address_;
};

// Calls `member` of the object at `path` on the server listening at
// `address`, waiting for the reply while serving this thread's event loop
// (CallWait, at most `limitMs`). A new link is first bound to the client
// `owner` with `token`. False when the link could not be used (nothing was
// sent); else `reply` holds the reply or the error. A server that does not
// answer in time is taken as stuck: this thread's links to it are closed,
// and this and every later call to it get a kErrorNoAnswer error at once.
bool CallOverLink(const QString& address, const QString& owner, const QString& token,
                  const QString& path, const QString& interface,
                  const QString& member, const QVariantList& args, QDBusMessage& reply,
                  int limitMs = kCallLimitMs);

// Calls `member` again and again over one link, each call sent before the
// earlier ones are answered (at most `window` on the way), while `next`
// gives the arguments of another call (false: no more; it is asked before
// each send). The server runs a link's calls in the order they came; this
// thread's events and event loop are served meanwhile. Sending stops at the
// first error reply, which goes to `error`; the calls already on the way are
// still waited for. Returns how many calls succeeded before any failure, or
// -1 when the link could not be used (nothing was sent). Each answer must
// come within `limitMs` of the one before, as for CallOverLink.
int CallsOverLink(const QString& address, const QString& owner, const QString& token,
                  const QString& path, const QString& interface, const QString& member,
                  const std::function<bool(QVariantList& args)>& next, int window,
                  QDBusMessage& error, int limitMs = kCallLimitMs);

}  // namespace kbus
