#include "Server.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QRandomGenerator>
#include <QDBusError>
#include <QDBusObjectPath>
#include <QDBusServer>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QFileInfo>
#include <atomic>
#include <cstdio>
#include <malloc.h>
#include <unistd.h>

#include "CaughtFailure.h"
#include "LeakCheck.h"
#include "Registration.h"

namespace kbus {

namespace {

const QString kIntrospectable = QStringLiteral("org.freedesktop.DBus.Introspectable");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kPeer = QStringLiteral("org.freedesktop.DBus.Peer");

// Asks the bus daemon (never a client, so this cannot wait long).
bool NameHasOwner(const QDBusConnection& bus, const QString& name) {
    const QDBusMessage reply = bus.call(BusDaemonCall(QStringLiteral("NameHasOwner"), name), QDBus::Block);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().first().toBool();
}

// Direct connections a server keeps at most.
constexpr int kMaxPeers = 256;
// How long a direct connection may stay unbound.
constexpr qint64 kProvePeerMs = 5000;
// Calls of the bus and the direct connections run on these, at most.
constexpr int kMaxWorkers = 256;
// What one client's calls may take of them at once, and one process's over
// all its connections and call links.
constexpr int kMaxWorkersPerClient = 32;
constexpr int kMaxWorkersPerProcess = 64;
// Objects one process may hold, and all processes together.
constexpr int kMaxObjectsPerProcess = 256;
constexpr int kMaxObjects = 4096;

QDBusConnection ServerBus() {
    // Started by the bus: answer on the bus that started us.
    const QString starter = qEnvironmentVariable("DBUS_STARTER_ADDRESS");
    if (!starter.isEmpty()) {
        QDBusConnection bus = QDBusConnection::connectToBus(starter, QStringLiteral("kbus-server"));
        if (bus.isConnected()) return bus;
    }
    return QDBusConnection::sessionBus();
}

}  // namespace

EventSend SinkCaller(QDBusConnection bus, QString service, QString path, QString iface) {
    auto stuck = std::make_shared<std::atomic<bool>>(false);
    return [bus, service, path, iface, stuck](const QString& member, const QVariantList& args) {
        if (stuck->load()) return;
        QDBusMessage call = QDBusMessage::createMethodCall(service, path, iface, member);
        call.setArguments(args);
        const QDBusMessage reply = bus.call(call, QDBus::Block, kEventStuckMs);
        if (reply.type() == QDBusMessage::ErrorMessage &&
            reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply") &&
            !stuck->exchange(true)) {
            std::fprintf(stderr, "%s: the client %s did not handle the event %s within %d s; "
                                 "its sink gets no more events\n",
                         qPrintable(QCoreApplication::applicationName()), qPrintable(service),
                         qPrintable(member), kEventStuckMs / 1000);
        }
    };
}

QDBusMessage FailureReply(const QDBusMessage& call, const ClassIdentity& cls,
                          const kcommon::Cause& cause) {
    QDBusMessage reply = call.createErrorReply(QLatin1String(kErrorFailed),
                                               QStringLiteral("Method '%1' of object '%2' failed")
                                                   .arg(call.member(), QLatin1String(cls.interfaceName)));
    if (!cause.Empty()) {
        reply << QString::fromLatin1(cause.key.c_str()) << QString::fromLocal8Bit(cause.text.c_str());
    }
    return reply;
}

ServerHost::ServerHost(QDBusConnection bus, ServedClass cls, ServerTiming timing)
    : bus_(std::move(bus)),
      cls_(std::move(cls)),
      timing_(timing),
      classPath_(cls_.identity->ClassPath()),
      objectPrefix_(classPath_ + QLatin1Char('/')),
      interface_(cls_.identity->Interface()),
      link_(bus_),
      watcher_(new QDBusServiceWatcher(this)) {
    watcher_->setConnection(bus_);
    watcher_->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(watcher_, &QDBusServiceWatcher::serviceUnregistered, this,
            &ServerHost::ClientVanished);
    idle_.setSingleShot(true);
    connect(&idle_, &QTimer::timeout, this, &ServerHost::IdleTimeout);
    // A server whose bus has gone can serve nobody.
    linkCheck_.setInterval(1000);
    connect(&linkCheck_, &QTimer::timeout, this, [this] {
        if (!bus_.isConnected()) emit finished();
        DropLostPeers();
    });
    // Calls wait for clients' event handlers; enough threads that a waiting
    // call never keeps another from running.
    pool_ = WorkerPool::Create(kMaxWorkers, kMaxWorkersPerClient, kMaxWorkersPerProcess);
    secret_.resize(32);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(secret_.data()),
                                          secret_.size() / 4);
}

ServerHost::~ServerHost() { Shutdown(); }

void ServerHost::Shutdown() {
    if (shutDown_) return;
    shutDown_ = true;
    if (registered_) bus_.unregisterObject(classPath_, QDBusConnection::UnregisterTree);
    // The connection's own thread may be handing it a call: it lets go of
    // this object before the connection goes.
    for (const QString& peer : std::as_const(peers_)) DisconnectPeer(peer);
    callServer_.reset();
    for (auto& entry : objects_) entry.object->Released();
    objects_.clear();
    pool_->Stop();
    pool_->Wait(timing_.exitMs);
}

bool ServerHost::Register(QDBusConnection& connection) {
    if (!connection.registerVirtualObject(classPath_, this, QDBusConnection::SubPath)) return false;
    // The connection watches this object's end from its own thread, which
    // then reads this object while the main thread may be freeing it. The
    // host always unregisters itself before it goes, so the watch is cut.
    disconnect(this, &QObject::destroyed, nullptr, nullptr);
    return true;
}

bool ServerHost::Start() {
    if (!Register(bus_)) return false;
    registered_ = true;
    // Clients of this user may also talk to the server directly, past the
    // bus daemon: calls and events then take one hop each way, not two.
    const QString peerAddress = LinkListenAddress();
    if (!peerAddress.isEmpty()) peerServer_ = new QDBusServer(peerAddress, this);
    if (peerServer_ && peerServer_->isConnected()) {
        connect(peerServer_, &QDBusServer::newConnection, this, &ServerHost::PeerConnected);
    } else {
        delete peerServer_;
        peerServer_ = nullptr;
    }
    // Calls may also come on call links.
    callServer_ = CallLinkServer::Start(callTable_, interface_,
                                        [this](const QString& owner, const QString& token) {
                                            return !owner.isEmpty() && token == Token(owner);
                                        },
                                        pool_);
    // The name last: a client the bus has been holding back may call at once.
    if (!bus_.registerService(cls_.identity->BusName())) return false;
    linkCheck_.start();
    // A server that nobody uses ends by itself, as one whose last object went.
    idle_.start(timing_.idleMs);
    return true;
}

QString ServerHost::introspect(const QString& path) const {
    if (path == classPath_) return cls_.identity->ClassObjectIntrospection();
    if (objects_.contains(path)) return cls_.identity->ObjectIntrospection();
    return {};
}

bool ServerHost::handleMessage(const QDBusMessage& call, const QDBusConnection& connection) {
    if (call.type() != QDBusMessage::MethodCallMessage) return false;
    // Replies and events go back on the connection the call came on: the
    // bus, or a client's direct connection.
    link_ = connection;
    const bool direct = connection.name() != bus_.name();
    const QString iface = call.interface();
    if (iface == kIntrospectable || iface == kProperties || iface == kPeer) return false;
    const QString path = call.path();
    if (path == classPath_) {
        if (iface.isEmpty() || iface == QLatin1String(kClassObjectInterface)) {
            // The addresses, with the caller's token for binding its links,
            // are given only over the bus, which names the caller.
            if (call.member() == QLatin1String("PeerAddress") && call.signature().isEmpty()) {
                Reply(call, call.createReply(QVariantList{
                               peerServer_ ? peerServer_->address() : QString(),
                               direct ? QString() : Token(call.service())}));
                return true;
            }
            if (call.member() == QLatin1String("CallAddress") && call.signature().isEmpty()) {
                Reply(call, call.createReply(QVariantList{
                               callServer_ ? callServer_->Address() : QString(),
                               direct ? QString() : Token(call.service())}));
                return true;
            }
            if (direct && call.member() == QLatin1String("Bind") &&
                call.signature() == QLatin1String("ss")) {
                if (Bind(call, connection)) {
                    Reply(call, call.createReply());
                } else {
                    Reply(call, call.createErrorReply(QDBusError::AccessDenied,
                                                      QStringLiteral("The link could not be bound")));
                }
                return true;
            }
            // Objects are created over the bus, which tells who owns them.
            if (!direct && call.member() == QLatin1String("CreateInstance") &&
                call.signature().isEmpty()) {
                CreateInstance(call);
                return true;
            }
            if (!direct && call.member() == QLatin1String("LockServer") &&
                call.signature() == QLatin1String("b")) {
                LockServer(call);
                return true;
            }
        }
        Reply(call, call.createErrorReply(QDBusError::UnknownMethod,
                                          QStringLiteral("No such method: ") + call.member()));
        return true;
    }
    if (path.startsWith(objectPrefix_)) {
        HandleObjectCall(call, path, direct ? peerOwners_.value(connection.name()) : call.service());
        return true;
    }
    return false;
}

QString ServerHost::Token(const QString& owner) const {
    return QString::fromLatin1(
        QCryptographicHash::hash(secret_ + owner.toUtf8(), QCryptographicHash::Sha256).toHex());
}

bool ServerHost::Bind(const QDBusMessage& call, const QDBusConnection& connection) {
    const QString owner = call.arguments().value(0).toString();
    if (owner.isEmpty() || call.arguments().value(1).toString() != Token(owner)) return false;
    peerOwners_.insert(connection.name(), owner);
    return true;
}

void ServerHost::CreateInstance(const QDBusMessage& call) {
    if (stopping_) {
        Reply(call, call.createErrorReply(QLatin1String(kErrorServerStopping),
                                          QStringLiteral("The server is stopping")));
        return;
    }
    const QString owner = call.service();
    const QString process = ProcessOf(owner);
    const auto held = std::count_if(objects_.cbegin(), objects_.cend(),
                                    [&](const Entry& e) { return e.process == process; });
    if (held >= kMaxObjectsPerProcess || objects_.size() >= kMaxObjects) {
        Reply(call, call.createErrorReply(QLatin1String(kErrorFailed),
                                          QStringLiteral("The server holds as many objects as it "
                                                         "may for this process")));
        if (!watcher_->watchedServices().contains(owner)) processes_.remove(owner);
        return;
    }
    std::shared_ptr<ServedObject> object = cls_.create();
    if (!object) {
        Reply(call, call.createErrorReply(QLatin1String(kErrorFailed),
                                          QStringLiteral("The object could not be created")));
        return;
    }
    const QString path = objectPrefix_ + QString::number(++nextId_);
    callTable_->Insert(path, object, owner);
    objects_.insert(path, Entry{std::move(object), owner, process});
    idle_.stop();
    Watch(owner);
    Reply(call, call.createReply(QVariant::fromValue(QDBusObjectPath(path))));
}

QString ServerHost::ProcessOf(const QString& owner) {
    const auto known = processes_.constFind(owner);
    if (known != processes_.constEnd()) return *known;
    // Asks the bus daemon (never a client, so this cannot wait long).
    const QDBusMessage reply =
        bus_.call(BusDaemonCall(QStringLiteral("GetConnectionUnixProcessID"), owner), QDBus::Block);
    const quint32 pid = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
                            ? reply.arguments().first().toUInt()
                            : 0;
    const QString process = ProcessKey(pid, owner);
    processes_.insert(owner, process);
    return process;
}

void ServerHost::LockServer(const QDBusMessage& call) {
    const QString owner = call.service();
    if (call.arguments().value(0).toBool()) {
        ++locks_[owner];
        idle_.stop();
        Watch(owner);
    } else if (locks_.value(owner) > 0) {
        if (--locks_[owner] == 0) locks_.remove(owner);
        CheckIdle();
    }
    Reply(call, call.createReply());
}

void ServerHost::HandleObjectCall(const QDBusMessage& call, const QString& path,
                                  const QString& caller) {
    const auto it = objects_.constFind(path);
    if (it == objects_.constEnd()) {
        Reply(call, call.createErrorReply(QDBusError::UnknownObject,
                                          QStringLiteral("No such object: ") + path));
        return;
    }
    // An object answers only the client that created it.
    if (caller.isEmpty() || caller != it->owner) {
        Reply(call, call.createErrorReply(QLatin1String(kErrorNotHeld), NotHeldText(path)));
        return;
    }
    const std::shared_ptr<ServedObject> object = it->object;
    const QString process = it->process;
    const QString iface = call.interface();
    const QString member = call.member();
    if (iface == QLatin1String(kObjectInterface)) {
        const QString sig = call.signature();
        if ((member == QLatin1String("Advise") && sig == QLatin1String("o")) ||
            (member == QLatin1String("AdviseAt") && sig == QLatin1String("os"))) {
            const QVariantList args = call.arguments();
            const QString sink = args.first().value<QDBusObjectPath>().path();
            const quint32 cookie =
                args.size() > 1 ? object->AdviseAt(link_, call.service(), sink, args.at(1).toString(),
                                                   LinkGiveUpNotice(bus_, caller, path))
                                : object->Advise(link_, call.service(), sink);
            if (cookie == 0) {
                Reply(call, call.createErrorReply(QLatin1String(kErrorFailed),
                                                  QStringLiteral("Advise failed")));
            } else {
                Reply(call, call.createReply(QVariant::fromValue(cookie)));
            }
        } else if (member == QLatin1String("Unadvise") && sig == QLatin1String("u")) {
            if (object->Unadvise(call.arguments().first().toUInt())) {
                Reply(call, call.createReply());
            } else {
                Reply(call, call.createErrorReply(QLatin1String(kErrorFailed),
                                                  QStringLiteral("No such connection")));
            }
        } else if (member == QLatin1String("Release") && sig.isEmpty()) {
            Release(path);
            Reply(call, call.createReply());
        } else {
            Reply(call, call.createErrorReply(QDBusError::UnknownMethod,
                                              QStringLiteral("No such method: ") + member));
        }
        return;
    }
    if (!iface.isEmpty() && iface != interface_) {
        Reply(call, call.createErrorReply(QDBusError::UnknownInterface,
                                          QStringLiteral("No such interface: ") + iface));
        return;
    }
    if (object->Inline(member)) {
        Reply(call, object->Handle(call));
        return;
    }
    QDBusConnection bus = link_;
    const ClassIdentity* cls = cls_.identity;
    const bool queued = pool_->Run(caller, process, [object, call, bus, cls]() mutable {
        QDBusMessage reply;
        BeginEventBatch();
        try {
            reply = object->Handle(call);
        } catch (...) {
            kcommon::LogCaughtFailure("serving a call");
            reply = FailureReply(call, *cls);
        }
        // The call's events are handled before its reply.
        EndEventBatch().Handled(true);
        if (call.isReplyRequired()) bus.send(reply);
    });
    if (!queued) {
        Reply(call, call.createErrorReply(QLatin1String(kErrorFailed),
                                          QStringLiteral("The server has no thread for the call")));
    }
}

void ServerHost::Release(const QString& path) {
    const auto it = objects_.find(path);
    if (it == objects_.end()) return;
    Entry entry = std::move(*it);
    objects_.erase(it);
    callTable_->Remove(path);
    entry.object->Released();
    Unwatch(entry.owner);
    // Destroying the object waits for nothing: a reader still delivering an
    // event ends by itself.
    entry.object.reset();
    CheckIdle();
}

void ServerHost::ClientVanished(const QString& service) {
    QStringList paths;
    for (auto it = objects_.cbegin(); it != objects_.cend(); ++it) {
        if (it->owner == service) paths << it.key();
    }
    locks_.remove(service);
    for (const QString& path : paths) Release(path);
    Unwatch(service);
    // What the client's objects took goes back to the system.
    if (!paths.isEmpty()) malloc_trim(0);
    CheckIdle();
}

void ServerHost::PeerConnected(const QDBusConnection& peer) {
    QDBusConnection link(peer);
    if (stopping_ || peers_.size() >= kMaxPeers ||
        !PeerIsThisUser(static_cast<DBusConnection*>(link.internalPointer())) ||
        !Register(link)) {
        QDBusConnection::disconnectFromPeer(link.name());
        return;
    }
    peers_ << link.name();
    peerSince_.insert(link.name(), QDateTime::currentMSecsSinceEpoch());
}

void ServerHost::DropLostPeers() {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (auto it = peers_.begin(); it != peers_.end();) {
        // A direct connection must be bound to its client within a few seconds.
        const bool proved = peerOwners_.contains(*it) || now - peerSince_.value(*it) < kProvePeerMs;
        if (proved && QDBusConnection(*it).isConnected()) {
            ++it;
        } else {
            DisconnectPeer(*it);
            peerOwners_.remove(*it);
            peerSince_.remove(*it);
            it = peers_.erase(it);
        }
    }
}

void ServerHost::DisconnectPeer(const QString& peer) {
    QDBusConnection(peer).unregisterObject(classPath_, QDBusConnection::UnregisterTree);
    QDBusConnection::disconnectFromPeer(peer);
}

void ServerHost::Watch(const QString& service) {
    if (service.isEmpty() || watcher_->watchedServices().contains(service)) return;
    watcher_->addWatchedService(service);
    // The client may have gone before the watch stood.
    if (!NameHasOwner(bus_, service)) {
        QMetaObject::invokeMethod(this, [this, service] { ClientVanished(service); },
                                  Qt::QueuedConnection);
    }
}

void ServerHost::Unwatch(const QString& service) {
    if (locks_.contains(service)) return;
    for (const Entry& entry : std::as_const(objects_)) {
        if (entry.owner == service) return;
    }
    watcher_->removeWatchedService(service);
    processes_.remove(service);
}

void ServerHost::CheckIdle() {
    if (stopping_ || !objects_.isEmpty() || !locks_.isEmpty()) return;
    // Each time the count falls to zero the idle period starts again.
    idle_.start(timing_.idleMs);
}

void ServerHost::IdleTimeout() {
    if (stopping_ || !objects_.isEmpty() || !locks_.isEmpty()) return;
    stopping_ = true;
    bus_.unregisterService(cls_.identity->BusName());
    emit stopped();
    QTimer::singleShot(timing_.exitMs, this, [this] { emit finished(); });
}

void ServerHost::Reply(const QDBusMessage& call, const QDBusMessage& reply) {
    if (call.isReplyRequired()) link_.send(reply);
}

int RunServer(const ServedClass& cls, ServerTiming timing) {
    const QString commandLine = JoinArguments(QCoreApplication::arguments());
    switch (ParseServerCommandLine(commandLine)) {
    case ServerSwitch::RegServer:
        return RegisterServer(*cls.identity, QCoreApplication::applicationFilePath()) ? 0 : 1;
    case ServerSwitch::UnregServer:
        return UnregisterServer(*cls.identity) ? 0 : 1;
    case ServerSwitch::Serve:
        break;
    }
    QDBusConnection bus = ServerBus();
    if (!bus.isConnected()) return 1;
    int code = 1;
    {
        ServerHost host(bus, cls, timing);
        if (!host.Start()) return 1;
        QObject::connect(&host, &ServerHost::finished, QCoreApplication::instance(),
                         [] { QCoreApplication::exit(0); });
        code = QCoreApplication::exec();
        host.Shutdown();
    }
    // Everything is released and every call answered. QtDBus's own teardown
    // at exit can wait for ever on its connection thread once peer
    // connections have gone (it was seen to lock freed memory there), so the
    // process ends here instead of running it. In the sanitizer build the
    // leak check that exit() would have made is made here: a leak is
    // reported on stderr and ends the server with a failing status.
    RemoveLinkListenDirectory();
    code = ExitCodeAfterLeakCheck(code);
    std::fflush(nullptr);
    _exit(code);
}

}  // namespace kbus
