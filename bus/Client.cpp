#include "Client.h"

#include <QCoreApplication>
#include <QDBusError>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cstring>
#include <limits>
#include <memory>

#include "CallLink.h"
#include "EventLink.h"
#include "LinkSupport.h"
#include "CaughtFailure.h"
#include "ServerWatch.h"

namespace kbus {

namespace {

constexpr int kNoTimeout = std::numeric_limits<int>::max();
// A server that is just stopping refuses new objects; the next one the bus
// starts takes them. How long to keep asking.
constexpr int kCreateRetryMs = 15000;
constexpr int kCreateRetryPauseMs = 20;

// A sink: what handles the events of one object.
struct SinkEntry {
    const ClassIdentity* cls;
    EventHandler handler;
    LinkEventHandler linkHandler;
};

// The sinks that take events on the event link, by path: the link is the
// thread's, shared by the sinks of all its connections.
struct LinkSinks {
    QMutex mutex;
    QHash<QString, std::shared_ptr<SinkEntry>> entries;

    static LinkSinks& Get() {
        static LinkSinks sinks;
        return sinks;
    }
    std::shared_ptr<SinkEntry> Find(const QString& path) {
        QMutexLocker lock(&mutex);
        return entries.value(path);
    }
    void Add(const QString& path, std::shared_ptr<SinkEntry> entry) {
        QMutexLocker lock(&mutex);
        entries.insert(path, std::move(entry));
    }
    void Remove(const QString& path) {
        QMutexLocker lock(&mutex);
        entries.remove(path);
    }
};

// `iface` names the class's event interface: "<appName>.<eventInterfaceName>",
// compared in place for every event.
bool IsEventInterface(const ClassIdentity& cls, const char* iface) {
    const std::size_t app = std::strlen(cls.appName);
    return std::strncmp(iface, cls.appName, app) == 0 && iface[app] == '.' &&
           std::strcmp(iface + app + 1, cls.eventInterfaceName) == 0;
}

void HandleLinkEvent(const LinkEvent& event) {
    const std::shared_ptr<SinkEntry> entry = LinkSinks::Get().Find(QString::fromUtf8(event.path));
    // Events for an object already released are answered and ignored.
    if (!entry || !entry->linkHandler) return;
    if (*event.iface && !IsEventInterface(*entry->cls, event.iface)) return;
    entry->linkHandler(event);
}

// The event link of this thread: one listener for the thread's whole life,
// whichever servers it meets (a server that ends closes its links; the
// listener stays for the next one). Null when none could be made.
EventListener* ThreadEventListener() {
    thread_local QPointer<EventListener> listener;
    if (!listener) {
        QObject* app = QCoreApplication::instance();
        listener = EventListener::Create(
            HandleLinkEvent, app && app->thread() == QThread::currentThread() ? app : nullptr);
    }
    return listener;
}

// Every sink of one connection, exported under kSinkRootPath. Lives on the
// thread that created the first object and serves the events there.
class SinkDispatcher : public QDBusVirtualObject {
public:
    using Entry = SinkEntry;

    static SinkDispatcher* For(QDBusConnection& bus) {
        static QMutex mutex;
        static QHash<QString, QPointer<SinkDispatcher>> dispatchers;
        QMutexLocker lock(&mutex);
        QPointer<SinkDispatcher>& d = dispatchers[bus.name()];
        if (!d) {
            QObject* app = QCoreApplication::instance();
            d = new SinkDispatcher(app && app->thread() == QThread::currentThread() ? app : nullptr);
            if (!bus.registerVirtualObject(QLatin1String(kSinkRootPath), d,
                                           QDBusConnection::SubPath)) {
                delete d;
                return nullptr;
            }
        }
        return d;
    }

    QString Add(const ClassIdentity* cls, EventHandler handler, LinkEventHandler linkHandler) {
        // Paths are never used twice in a process: the event link is shared
        // by the sinks of every connection.
        static std::atomic<quint64> lastId{0};
        const QString path =
            QLatin1String(kSinkRootPath) + QLatin1Char('/') + QString::number(++lastId);
        auto entry = std::make_shared<Entry>(Entry{cls, std::move(handler), std::move(linkHandler)});
        if (entry->linkHandler) LinkSinks::Get().Add(path, entry);
        QMutexLocker lock(&mutex_);
        entries_.insert(path, std::move(entry));
        return path;
    }

    // The address of this thread's event link; empty when the dispatcher
    // serves another thread or no link could be made.
    QString EventAddress() {
        if (thread() != QThread::currentThread()) return {};
        EventListener* listener = ThreadEventListener();
        return listener ? listener->Address() : QString();
    }

    void Remove(const QString& path) {
        QMutexLocker lock(&mutex_);
        entries_.remove(path);
    }

    QString introspect(const QString& path) const override {
        QMutexLocker lock(&mutex_);
        const auto entry = entries_.value(path);
        return entry ? entry->cls->SinkIntrospection() : QString();
    }

    bool handleMessage(const QDBusMessage& event, const QDBusConnection& bus) override {
        if (event.type() != QDBusMessage::MethodCallMessage) return false;
        const QString iface = event.interface();
        if (iface.startsWith(QLatin1String("org.freedesktop.DBus."))) return false;
        std::shared_ptr<Entry> entry;
        {
            QMutexLocker lock(&mutex_);
            entry = entries_.value(event.path());
        }
        // Events for an object already released are answered and ignored.
        if (entry && entry->handler && (iface.isEmpty() || iface == entry->cls->EventInterface())) {
            try {
                entry->handler(event);
            } catch (...) {
                // A failing handler does not reach the server.
                kcommon::LogCaughtFailure("handling an event");
            }
        }
        if (event.isReplyRequired()) bus.send(event.createReply());
        return true;
    }

private:
    using QDBusVirtualObject::QDBusVirtualObject;

    mutable QMutex mutex_;
    QHash<QString, std::shared_ptr<Entry>> entries_;
};

// The name of the direct connection of the client connection `bus` to `server`.
QString DirectLinkName(const QString& bus, const QString& server) {
    return QStringLiteral("kbus direct %1 %2").arg(bus, server);
}

// The direct connection to the server `server` (its unique bus name), made
// once per server and client connection and bound to this client; the bus
// when the server offers none.
QDBusConnection DirectLink(QDBusConnection& bus, const QString& server, const ClassIdentity& cls) {
    const QString name = DirectLinkName(bus.name(), server);
    QDBusConnection link(name);
    if (link.isConnected()) return link;
    QDBusConnection::disconnectFromPeer(name);
    QDBusMessage ask = QDBusMessage::createMethodCall(server, cls.ClassPath(),
                                                      QLatin1String(kClassObjectInterface),
                                                      QStringLiteral("PeerAddress"));
    const QDBusMessage reply = CallAndWait(bus, ask, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage) return bus;
    const QString address = reply.arguments().value(0).toString();
    const QString token = reply.arguments().value(1).toString();
    if (address.isEmpty() || token.isEmpty()) return bus;
    link = QDBusConnection::connectToPeer(address, name);
    if (link.isConnected()) {
        QDBusMessage bind = QDBusMessage::createMethodCall(QString(), cls.ClassPath(),
                                                           QLatin1String(kClassObjectInterface),
                                                           QStringLiteral("Bind"));
        bind << bus.baseService() << token;
        if (CallAndWait(link, bind, 5000).type() == QDBusMessage::ReplyMessage) return link;
    }
    QDBusConnection::disconnectFromPeer(name);
    return bus;
}

struct CallLinkInfo {
    QString address;  // empty when the server offers none
    QString token;
};

// The server's call link and this client's token for it, asked once per
// server and client connection.
CallLinkInfo CallLinkAddress(QDBusConnection& bus, const QString& server, const ClassIdentity& cls) {
    static QMutex mutex;
    static QHash<QString, CallLinkInfo> known;
    const QString key = bus.name() + QLatin1Char(' ') + server;
    {
        QMutexLocker lock(&mutex);
        const auto it = known.constFind(key);
        if (it != known.constEnd()) return *it;
    }
    QDBusMessage ask = QDBusMessage::createMethodCall(server, cls.ClassPath(),
                                                      QLatin1String(kClassObjectInterface),
                                                      QStringLiteral("CallAddress"));
    const QDBusMessage reply = CallAndWait(bus, ask, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage) return {};
    const CallLinkInfo info{reply.arguments().value(0).toString(),
                            reply.arguments().value(1).toString()};
    if (info.token.isEmpty()) return {};
    QMutexLocker lock(&mutex);
    known.insert(key, info);
    return info;
}

void PauseServingEvents(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace

QDBusMessage CallAndWait(const QDBusConnection& connection, const QDBusMessage& call,
                         int limitMs) {
    // The limit is the wait's own, which leaves out the caller's handlers.
    const QDBusPendingCall pending = connection.asyncCall(call, kNoTimeout);
    RunAfterSendHook();
    // The watcher learns of the reply under the pending call's own lock: a
    // reply handled before it stood still reaches it, as a queued signal.
    QDBusPendingCallWatcher watcher(pending);
    CallWait wait(limitMs);
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, [&wait] { wait.Wake(); });
    if (!wait.Until([&] { return watcher.isFinished(); })) {
        return call.createErrorReply(
            QLatin1String(kErrorNoAnswer),
            QStringLiteral("The server did not answer %1 within %2 ms").arg(call.member()).arg(limitMs));
    }
    return pending.reply();
}

void SetNotAnsweringHandler(std::function<void(const ClassIdentity& cls)> handler) {
    NotAnsweringHandler() = std::move(handler);
}

void SetAfterSendHookForTests(std::function<void()> hook) { SetAfterSendHook(std::move(hook)); }

RuntimeError ErrorFromReply(const QDBusMessage& reply) {
    const QString name = reply.errorName();
    const QString text = reply.errorMessage().isEmpty() ? name : reply.errorMessage();
    if (name == QLatin1String(kErrorNoAnswer)) {
        return RuntimeError(kEServerUnavailable, text.toStdString(), {kCauseServerStuck, {}});
    }
    static const QStringList unavailable{
        QDBusError::errorString(QDBusError::ServiceUnknown),
        QDBusError::errorString(QDBusError::NoReply),
        QDBusError::errorString(QDBusError::Disconnected),
        QDBusError::errorString(QDBusError::UnknownObject),
        QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner"),
        QStringLiteral("org.freedesktop.DBus.Error.NoServer"),
    };
    if (unavailable.contains(name)) {
        return RuntimeError(kEServerUnavailable, text.toStdString(), {kCauseServerEnded, {}});
    }
    // Another client's object is, to this one, an object it does not hold.
    if (name == QLatin1String(kErrorNotHeld)) return RuntimeError(kEObjectReleased, text.toStdString());
    // The method's own cause, when it sent one: its key and its text, after
    // the error's text (which a reply read off the bus has first).
    QVariantList a = reply.arguments();
    if (!a.isEmpty() && a.first().toString() == reply.errorMessage()) a.removeFirst();
    kcommon::Cause cause;
    if (a.size() == 2 && a.at(0).metaType() == QMetaType::fromType<QString>() &&
        a.at(1).metaType() == QMetaType::fromType<QString>()) {
        cause = {a.at(0).toString().toStdString(), a.at(1).toString().toStdString()};
    }
    return RuntimeError(kEFail, text.toStdString(), std::move(cause));
}

namespace {

// Calls on an object of a server found not answering fail at once.
void CheckAnswering(const QString& server) {
    if (ServerWatch* watch = ServerWatch::Peek(); watch && watch->Stuck(server)) {
        throw RuntimeError(kEServerUnavailable, "The server does not answer");
    }
}

// The run-time error of a failed reply; a server that did not answer in
// time is marked as stuck first.
RuntimeError CallFailure(const QDBusMessage& reply, const QDBusConnection& bus,
                         const QString& server, const ClassIdentity& cls, const QString& member) {
    if (reply.errorName() == QLatin1String(kErrorNoAnswer)) {
        ServerWatch::ForThread().MarkStuck(server, cls, member, DirectLinkName(bus.name(), server));
    }
    return ErrorFromReply(reply);
}

// The server that owns the class's name now ("" when none, or unknown).
QString NameOwner(QDBusConnection& bus, const ClassIdentity& cls) {
    const QDBusMessage owner =
        CallAndWait(bus, BusDaemonCall(QStringLiteral("GetNameOwner"), cls.BusName()), kCallLimitMs);
    return owner.type() == QDBusMessage::ReplyMessage ? owner.arguments().value(0).toString() : QString();
}

// A new object would go to the server that owns the class's name now: when
// that one was found not answering, the creation fails at once.
void RefuseStuckOwner(QDBusConnection& bus, const ClassIdentity& cls) {
    ServerWatch* watch = ServerWatch::Peek();
    if (!watch || !watch->AnyStuck()) return;
    const QString owner = NameOwner(bus, cls);
    if (owner.isEmpty() || !watch->Stuck(owner)) return;
    if (NotAnsweringHandler()) NotAnsweringHandler()(cls);
    throw RuntimeError(kECannotCreate,
                       QStringLiteral("Cannot create object '%1': the server does not answer")
                           .arg(QLatin1String(cls.progId))
                           .toStdString(),
                       {kCauseServerStuck, {}});
}

// The owner of the class's name did not answer: it is marked stuck (said
// once, and later creations fail at once); with no owner, only told.
void MarkOwnerStuck(QDBusConnection& bus, const ClassIdentity& cls) {
    const QString server = NameOwner(bus, cls);
    if (!server.isEmpty()) {
        ServerWatch::ForThread().MarkStuck(server, cls, QStringLiteral("CreateInstance"),
                                          DirectLinkName(bus.name(), server));
    } else if (NotAnsweringHandler()) {
        NotAnsweringHandler()(cls);
    }
}

}  // namespace

RemoteObject::RemoteObject(const QString& progId, EventHandler onEvent, QDBusConnection bus,
                           LinkEventHandler onLinkEvent)
    : bus_(std::move(bus)), link_(bus_), cls_(FindClass(progId)) {
    if (!cls_) {
        throw RuntimeError(kECannotCreate,
                           QStringLiteral("Cannot create object: no class named '%1'")
                               .arg(progId)
                               .toStdString());
    }
    if (!bus_.isConnected()) {
        throw RuntimeError(kEServerUnavailable, "No connection to the session bus");
    }
    RefuseStuckOwner(bus_, *cls_);
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        QDBusMessage create = QDBusMessage::createMethodCall(
            cls_->BusName(), cls_->ClassPath(), QLatin1String(kClassObjectInterface),
            QStringLiteral("CreateInstance"));
        const QDBusMessage reply = CallAndWait(bus_, create, kCreateLimitMs);
        if (reply.type() == QDBusMessage::ReplyMessage && reply.signature() == QLatin1String("o")) {
            path_ = reply.arguments().first().value<QDBusObjectPath>().path();
            server_ = reply.service();
            break;
        }
        if (reply.errorName() == QLatin1String(kErrorServerStopping) &&
            waited.elapsed() < kCreateRetryMs) {
            PauseServingEvents(kCreateRetryPauseMs);
            continue;
        }
        const QString why = QStringLiteral("Cannot create object '%1': %2").arg(progId, reply.errorMessage());
        if (reply.errorName() == QLatin1String(kErrorNoAnswer)) {
            // The server that owns the name is stopped or hangs: said like a
            // call that found it so.
            MarkOwnerStuck(bus_, *cls_);
            throw RuntimeError(kECannotCreate, why.toStdString(), {kCauseServerStuck, {}});
        }
        throw RuntimeError(kECannotCreate, why.toStdString(),
                           {kCauseNotStarted, reply.errorMessage().toStdString()});
    }
    link_ = DirectLink(bus_, server_, *cls_);
    const CallLinkInfo callLink = CallLinkAddress(bus_, server_, *cls_);
    callAddress_ = callLink.address;
    callToken_ = callLink.token;
    callOwner_ = bus_.baseService();
    linkService_ = link_.name() == bus_.name() ? server_ : QString();
    if (!onEvent) return;
    SinkDispatcher* dispatcher = SinkDispatcher::For(link_);
    if (dispatcher) {
        const QString eventAddress = onLinkEvent ? dispatcher->EventAddress() : QString();
        sinkPath_ = dispatcher->Add(cls_, std::move(onEvent), std::move(onLinkEvent));
        QDBusMessage advise = QDBusMessage::createMethodCall(
            linkService_, path_, QLatin1String(kObjectInterface),
            eventAddress.isEmpty() ? QStringLiteral("Advise") : QStringLiteral("AdviseAt"));
        advise << QVariant::fromValue(QDBusObjectPath(sinkPath_));
        if (!eventAddress.isEmpty()) advise << eventAddress;
        const QDBusMessage reply = CallAndWait(link_, advise, kCallLimitMs);
        if (reply.type() == QDBusMessage::ReplyMessage) return;
        const RuntimeError error = CallFailure(reply, bus_, server_, *cls_, advise.member());
        Release();
        throw error;
    }
    Release();
    throw RuntimeError(kECannotCreate, "Cannot receive events on this connection");
}

RemoteObject::~RemoteObject() { Release(); }

QDBusMessage RemoteObject::Call(const QString& member, const QVariantList& args, int limitMs) {
    if (released_) {
        throw RuntimeError(kEObjectReleased, "The object has been released");
    }
    CheckAnswering(server_);
    QDBusMessage call =
        QDBusMessage::createMethodCall(linkService_, path_, cls_->Interface(), member);
    call.setArguments(args);
    // Copies: a handler run while waiting may destroy this object.
    QDBusConnection link = link_;
    const QString server = server_;
    const QDBusConnection bus = bus_;
    const ClassIdentity& cls = *cls_;
    const QDBusMessage reply = CallAndWait(link, call, limitMs);
    HandleArrivedEvents();
    if (reply.type() != QDBusMessage::ReplyMessage) throw CallFailure(reply, bus, server, cls, member);
    return reply;
}

void RemoteObject::Invoke(const QString& member, const QVariantList& args, int limitMs) {
    if (released_) {
        throw RuntimeError(kEObjectReleased, "The object has been released");
    }
    CheckAnswering(server_);
    QDBusMessage reply;
    // Copies: a handler run while waiting may destroy this object.
    const QString address = callAddress_, owner = callOwner_, token = callToken_, path = path_;
    const QString server = server_;
    const QDBusConnection bus = bus_;
    const ClassIdentity& cls = *cls_;
    if (address.isEmpty() ||
        !CallOverLink(address, owner, token, path, cls.Interface(), member, args, reply, limitMs)) {
        Call(member, args, limitMs);
        return;
    }
    HandleArrivedEvents();
    if (reply.type() != QDBusMessage::ReplyMessage) throw CallFailure(reply, bus, server, cls, member);
}

int RemoteObject::InvokeEach(const QString& member,
                             const std::function<bool(QVariantList& args)>& next, int window,
                             int limitMs) {
    if (released_) {
        throw RuntimeError(kEObjectReleased, "The object has been released");
    }
    CheckAnswering(server_);
    // Copies: a handler run while waiting may destroy this object.
    const QString address = callAddress_, owner = callOwner_, token = callToken_, path = path_;
    const QString server = server_;
    const QDBusConnection bus = bus_;
    const ClassIdentity& cls = *cls_;
    const QString iface = cls.Interface();
    const std::shared_ptr<bool> released = releasedFlag_;
    const auto more = [&](QVariantList& args) { return !*released && next(args); };
    int made = -1;
    QDBusMessage error;
    if (!address.isEmpty()) {
        made = CallsOverLink(address, owner, token, path, iface, member, more, window, error,
                             limitMs);
        if (made >= 0) HandleArrivedEvents();
    }
    if (made < 0) {
        made = 0;
        QVariantList args;
        while (more(args)) {
            Invoke(member, args, limitMs);
            ++made;
            args.clear();
        }
        return made;
    }
    if (error.type() == QDBusMessage::ErrorMessage) throw CallFailure(error, bus, server, cls, member);
    return made;
}

void RemoteObject::WatchServer(std::function<void(const kcommon::Cause& cause)> onLost) {
    if (released_) return;
    ServerWatch& watch = ServerWatch::ForThread();
    if (watch_) watch.Remove(watch_);
    watch_ = watch.Add(bus_, server_, path_, std::move(onLost));
}

void RemoteObject::Release() noexcept {
    if (released_) return;
    released_ = true;
    *releasedFlag_ = true;
    if (watch_) {
        if (ServerWatch* watch = ServerWatch::Peek()) watch->Remove(watch_);
        watch_ = 0;
    }
    try {
        if (!sinkPath_.isEmpty()) {
            LinkSinks::Get().Remove(sinkPath_);
            if (SinkDispatcher* dispatcher = SinkDispatcher::For(link_)) {
                dispatcher->Remove(sinkPath_);
            }
        }
        // Sent without waiting: the server drops the object at once and
        // waits for no reader, so nothing can be lost by not waiting here.
        // On the connection of the calls, so that it follows them.
        QDBusMessage release = QDBusMessage::createMethodCall(
            linkService_, path_, QLatin1String(kObjectInterface), QStringLiteral("Release"));
        link_.send(release);
    } catch (...) {
        kcommon::LogCaughtFailure("releasing an object over its call link");
    }
}

}  // namespace kbus
