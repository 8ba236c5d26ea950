// Server hosting: one process serves every object of its class, for every
// client, each object at its own path; ends by itself once idle.
//
// Calls of the object interface run on worker threads (or on the thread of
// the call link that carried them), so a call that waits
// (for a transport's reader, or for a client's event handler) never holds up
// the calls of other objects or clients. Object creation, release and the
// connection point are handled at once on the main thread.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QHash>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>

#include "Classes.h"
#include "EventCodec.h"
#include "CallLink.h"
#include "EventLink.h"
#include "LinkSupport.h"
#include "FailureCause.h"

class QDBusServer;
class QDBusServiceWatcher;

namespace kbus {

// One object as the server hosts it.
class ServedObject {
public:
    virtual ~ServedObject() = default;

    // Handles a call of the class's interface and returns the reply (a
    // normal or an error reply). Runs on a worker thread unless Inline().
    virtual QDBusMessage Handle(const QDBusMessage& call) = 0;
    // Calls that neither wait nor fire events may run at once.
    virtual bool Inline(const QString& member) const { return false; }
    // Calls after which a call link may run its next call before the client
    // has handled this call's events; the reply still waits for them. Calls
    // through the bus are each answered once their events are handled, so
    // it does not apply to them.
    virtual bool DefersEvents(const QString& member) const { return false; }

    // Connects the event sink at `path` of the client `service`; 0 when refused.
    virtual quint32 Advise(const QDBusConnection& bus, const QString& service,
                           const QString& path) = 0;
    // The same, with the events sent on the client's event link at
    // `eventAddress` (EventLink.h) when the object can do that. `onGiveUp`
    // tells the client when its link is given up (LinkGiveUpNotice).
    virtual quint32 AdviseAt(const QDBusConnection& bus, const QString& service,
                             const QString& path, const QString& eventAddress,
                             std::function<void()> onGiveUp) {
        (void)eventAddress;
        (void)onGiveUp;
        return Advise(bus, service, path);
    }
    virtual bool Unadvise(quint32 cookie) = 0;

    // The last reference went: from now on no event reaches a sink. Must
    // not wait (it may run while a reader is delivering an event to the
    // client that released the object).
    virtual void Released() = 0;
};

// Sends each event as a call on a client's sink and waits until the client's
// handler has returned. A failing or vanished client ends the wait; a client
// that does not answer within a minute is told on stderr and gets no more
// events from this sink.
EventSend SinkCaller(QDBusConnection bus, QString service, QString path, QString iface);

// The reply a method gives for a general failure; a cause, when known, goes
// with it as two more arguments (its key and its text).
QDBusMessage FailureReply(const QDBusMessage& call, const ClassIdentity& cls,
                          const kcommon::Cause& cause = {});

// A served object around a Qt-free core object with the connection point
// Advise/Unadvise/Release, whose events `Encoder` turns into sink calls.
template <class Core, class Encoder>
class ServedCore : public ServedObject {
public:
    explicit ServedCore(const ClassIdentity& cls) : cls_(cls) {}

    quint32 Advise(const QDBusConnection& bus, const QString& service,
                   const QString& path) override {
        return core_.Advise(
            std::make_shared<Encoder>(SinkCaller(bus, service, path, cls_.EventInterface())));
    }
    quint32 AdviseAt(const QDBusConnection& bus, const QString& service, const QString& path,
                     const QString& eventAddress, std::function<void()> onGiveUp) override {
        if (!IsEventLinkAddress(eventAddress)) return Advise(bus, service, path);
        return core_.Advise(std::make_shared<Encoder>(
            EventLinkCaller(eventAddress, path, cls_.EventInterface(), std::move(onGiveUp))));
    }
    bool Unadvise(quint32 cookie) override { return core_.Unadvise(cookie); }
    void Released() override { core_.Release(); }

protected:
    // With the cause the call noted on this thread (FailureCause.h).
    QDBusMessage Failure(const QDBusMessage& call) const {
        return FailureReply(call, cls_, kcommon::TakeCause());
    }

    const ClassIdentity& cls_;
    Core core_;
};

struct ServedClass {
    const ClassIdentity* identity;
    std::function<std::shared_ptr<ServedObject>()> create;
};

struct ServerTiming {
    int idleMs = 5000;  // no object and no lock for this long: stop accepting
    int exitMs = 1000;  // then exit after this pause
};

class ServerHost : public QDBusVirtualObject {
    Q_OBJECT
public:
    ServerHost(QDBusConnection bus, ServedClass cls, ServerTiming timing = {});
    ~ServerHost() override;

    // Takes the class's bus name and starts the idle clock; false when the
    // name is taken or the bus refuses.
    bool Start();
    // Leaves the bus and every direct connection, releases every object and
    // waits (up to the exit pause) for running calls. Call it before the
    // host is destroyed: a connection's thread may reach a registered object
    // until it has left, and must not find one that is being destroyed.
    void Shutdown();

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

    int ObjectCount() const { return static_cast<int>(objects_.size()); }

signals:
    // The server has stopped accepting objects and left the bus name;
    // `finished` follows after the exit pause.
    void stopped();
    void finished();

private:
    struct Entry {
        std::shared_ptr<ServedObject> object;
        QString owner;
        QString process;  // whose share the object and its calls count in
    };

    void CreateInstance(const QDBusMessage& call);
    // The process of the client `owner`, as the bus knows it (cached while
    // the client is watched).
    QString ProcessOf(const QString& owner);
    void LockServer(const QDBusMessage& call);
    void HandleObjectCall(const QDBusMessage& call, const QString& path, const QString& caller);
    // Proof, given only over the bus, that a link's client is `owner`.
    QString Token(const QString& owner) const;
    bool Bind(const QDBusMessage& call, const QDBusConnection& connection);
    void Release(const QString& path);
    void ClientVanished(const QString& service);
    void Watch(const QString& service);
    void Unwatch(const QString& service);
    void CheckIdle();
    void IdleTimeout();
    void Reply(const QDBusMessage& call, const QDBusMessage& reply);
    // Registers this object on a connection (the bus or a direct one).
    bool Register(QDBusConnection& connection);
    void PeerConnected(const QDBusConnection& peer);
    void DropLostPeers();
    // Unregisters this object from a direct connection, then drops it.
    void DisconnectPeer(const QString& peer);

    QDBusConnection bus_;
    ServedClass cls_;
    ServerTiming timing_;
    QString classPath_;
    QString objectPrefix_;
    QString interface_;
    QDBusConnection link_;  // the connection of the call being handled
    QHash<QString, Entry> objects_;
    QHash<QString, int> locks_;  // per client
    QHash<QString, QString> processes_;  // client -> ProcessOf
    QDBusServiceWatcher* watcher_;
    QDBusServer* peerServer_ = nullptr;
    std::shared_ptr<CallTable> callTable_ = std::make_shared<CallTable>();
    std::unique_ptr<CallLinkServer> callServer_;
    QStringList peers_;  // direct client connections
    QHash<QString, QString> peerOwners_;  // direct connection -> the client's bus name
    QHash<QString, qint64> peerSince_;    // direct connection -> when it came
    QByteArray secret_;
    QTimer idle_;
    QTimer linkCheck_;
    bool registered_ = false;
    bool shutDown_ = false;
    bool stopping_ = false;
    quint64 nextId_ = 0;
    std::shared_ptr<WorkerPool> pool_;
};

// The whole server program: the command line's RegServer or UnregServer
// switch (exit code 0 on success, 1 on failure, nothing shown), else serve
// until idle and end the process (exit code 0; in the sanitizer build
// kLeakExitCode when it leaked, see LeakCheck.h). Needs a QCoreApplication.
int RunServer(const ServedClass& cls, ServerTiming timing = {});

}  // namespace kbus
