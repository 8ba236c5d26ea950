// The client side of the object bus: create an object of a served class by
// its name, call its methods, receive its events, release it.
//
// Calls wait for their reply with a local event loop (CallAndWait, or its
// like on a call link), so the calling thread keeps serving incoming events while it waits: an
// object's events reach its handler even while the client is inside a call
// on that object (a Close issued while the object's reader is delivering an
// event completes; every event of a FeedPacket line is handled before the
// call returns). Use one thread, which runs a Qt event loop, for an object's
// whole life.
//
// Every wait has a limit (CallWait): a server that does not answer within it
// is taken as stuck, and one that leaves the bus as gone; either way the
// objects' watchers learn of it (RemoteObject::WatchServer).
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QVariantList>
#include <functional>
#include <memory>

#include "Classes.h"
#include "RuntimeError.h"

struct DBusMessage;

namespace kbus {

// How long a call waits for its server's answer unless its method needs
// longer; the time the caller's own handlers take meanwhile does not count
// (CallWait). A server that does not answer in time is taken as stuck.
inline constexpr int kCallLimitMs = 5000;
// How long creating an object may take: the bus may have to start the server.
inline constexpr int kCreateLimitMs = 25000;

// Cause keys of the failures the client finds itself (RuntimeError::WhyFailed,
// WatchServer): the server left the bus, it does not answer, it could not be
// started (the text then says what the bus answered). A server's own causes
// have their own keys (the system's error names; kCauseClientStuck).
inline constexpr char kCauseServerEnded[] = "ENGINE_ENDED";
inline constexpr char kCauseServerStuck[] = "ENGINE_STUCK";
inline constexpr char kCauseNotStarted[] = "NOT_STARTED";

// Receives each event call addressed to an object's sink.
using EventHandler = std::function<void(const QDBusMessage& event)>;
// The same for events that arrive on the client's event link (EventLink.h):
// the event as it was read, valid during the call.
struct LinkEvent;
using LinkEventHandler = std::function<void(const LinkEvent& event)>;

class RemoteObject {
public:
    // Creates an object of the class `progId` names ("Talvero.Aprsparser",
    // "Nimbrel.Device", a versioned ProgID or the CLSID); the bus starts the
    // class's server when none runs. `onEvent`, when set, receives the
    // object's events on this thread until the object is released; with
    // `onLinkEvent` as well, events come on an event link where the server
    // offers one. Throws RuntimeError.
    explicit RemoteObject(const QString& progId, EventHandler onEvent = {},
                          QDBusConnection bus = QDBusConnection::sessionBus(),
                          LinkEventHandler onLinkEvent = {});
    // Releases the object.
    ~RemoteObject();
    RemoteObject(const RemoteObject&) = delete;
    RemoteObject& operator=(const RemoteObject&) = delete;

    // Calls a method of the class's interface and returns the reply. A
    // failure (the method's own, or a server that went away) throws
    // RuntimeError with its number and description. A server that does not
    // answer within `limitMs` is taken as stuck: the call fails with
    // kEServerUnavailable, every later call on its objects fails at once,
    // and the watchers of its objects learn of it (WatchServer).
    QDBusMessage Call(const QString& member, const QVariantList& args = {},
                      int limitMs = kCallLimitMs);
    // The same for a method that returns nothing; takes the server's call
    // link where it offers one.
    void Invoke(const QString& member, const QVariantList& args = {}, int limitMs = kCallLimitMs);
    // Invokes `member` once for every argument list `next` gives (false: no
    // more), in that order, up to `window` calls on the way at once over the
    // call link (else one after another). Stops before the next call once
    // the object is released. Returns how many calls were made; a failing
    // call throws RuntimeError after the calls on the way have returned.
    int InvokeEach(const QString& member, const std::function<bool(QVariantList& args)>& next,
                   int window, int limitMs = kCallLimitMs);

    // `onLost` runs once, from this thread's event loop, with the cause,
    // when the server that hosts the object leaves the bus (it ended or was
    // killed), is found not answering, or tells that it gave up the object's
    // event link (the client did not answer); never after Release. A later
    // call replaces it.
    void WatchServer(std::function<void(const kcommon::Cause& cause)> onLost);

    // Drops the object at once: no event reaches its handler afterwards, and
    // the call waits for nothing (it may be made from inside one of the
    // object's own events). Never throws; a second call does nothing.
    void Release() noexcept;
    bool IsReleased() const { return released_; }

    const ClassIdentity& Class() const { return *cls_; }
    QString Path() const { return path_; }
    // The unique bus name of the server process that hosts the object.
    QString Server() const { return server_; }

private:
    QDBusConnection bus_;
    QDBusConnection link_;  // calls, sink and events: the direct connection, else the bus
    QString linkService_;   // the server's name on link_ (none on a direct connection)
    const ClassIdentity* cls_ = nullptr;
    QString server_;
    QString path_;
    QString sinkPath_;
    QString callAddress_;  // the server's call link, if any
    QString callOwner_;    // this client's bus name and its token for the call link
    QString callToken_;
    bool released_ = false;
    quint64 watch_ = 0;  // WatchServer's entry, if any
    // Outlives this object for a call that waits on it.
    std::shared_ptr<bool> releasedFlag_ = std::make_shared<bool>(false);
};

// Sends `call` and waits for its reply in a local event loop (CallWait), so
// this thread keeps serving its events meanwhile; a reply that comes before
// the wait begins ends it all the same. After `limitMs` the result is a
// kErrorNoAnswer error.
QDBusMessage CallAndWait(const QDBusConnection& connection, const QDBusMessage& call,
                         int limitMs = kCallLimitMs);

// Runs once for each server found not answering, on the thread of the call
// that found it, with the server's class: the place to tell the operator.
void SetNotAnsweringHandler(std::function<void(const ClassIdentity& cls)> handler);

// Test seam: runs on the calling thread right after each call of
// CallAndWait has been sent, before the wait begins.
void SetAfterSendHookForTests(std::function<void()> hook);

// The run-time error a failed reply stands for.
RuntimeError ErrorFromReply(const QDBusMessage& reply);

}  // namespace kbus
