// The object bus against other clients and processes: objects answer only
// the client that created them, a crowd of bogus connections does not keep
// the server from its real client, and a server that cannot start threads
// refuses calls and stays up, and a greedy client takes only its share.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QTemporaryDir>
#include <QFile>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <QThread>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "BusTest.h"
#include "CallLink.h"
#include "CallerCode.h"
#include "Client.h"
#include "Proxies.h"

namespace {

template <class Call>
int ErrorNumber(Call&& call) {
    try {
        call();
    } catch (const RuntimeError& e) {
        return e.Number();
    }
    return 0;
}

// Builds, but does not send, a call to the object's server and path on any interface. This lets a
// test reach the object from another connection, past the proxy.
QDBusMessage ObjectCall(const kbus::RemoteObject& object, const QString& iface,
                        const QString& member, const QVariantList& args = {}) {
    QDBusMessage call = QDBusMessage::createMethodCall(object.Server(), object.Path(), iface, member);
    call.setArguments(args);
    return call;
}

// The socket file of a "unix:path=..." address.
QByteArray SocketPath(const QString& address) {
    // Takes the text after "unix:path=" up to the first comma, in file system encoding:
    // "unix:path=/a/b/s,guid=1" gives "/a/b/s". An address in any other form gives an empty path.
    const QString rest = address.section(QLatin1String("unix:path="), 1);
    return QFile::encodeName(rest.section(QLatin1Char(','), 0, 0));
}

// Asks the class object on the object's server, over the session bus, for an address such as
// CallAddress or PeerAddress. Argument 0 is the address, and argument 1, stored only when token is
// given, is the token. An error reply leaves both empty.
QString ClassAddress(const kbus::RemoteObject& object, const QString& member, QString* token = nullptr) {
    QDBusMessage ask = QDBusMessage::createMethodCall(
        object.Server(), object.Class().ClassPath(), QLatin1String(kbus::kClassObjectInterface), member);
    const QDBusMessage reply = kbus::CallAndWait(QDBusConnection::sessionBus(), ask, 5000);
    if (token) *token = reply.arguments().value(1).toString();
    return reply.arguments().value(0).toString();
}

// Runs `f` on a new Qt thread and waits for it.
void OnThread(const std::function<void()>& f) {
    // QThread::create runs f on a new thread, and wait blocks until f returns. The unique_ptr then
    // deletes the finished thread.
    std::unique_ptr<QThread> thread(QThread::create(f));
    thread->start();
    thread->wait();
}

}  // namespace

TEST(Peers, AnotherClientCannotUseOrReleaseAnObject) {
    kbustest::Recorder events;
    kbus::Aprsparser first(&events);
    const kbus::RemoteObject& object = first.Object();
    QDBusConnection second = QDBusConnection::connectToBus(kbustest::gBus->Address(), QStringLiteral("second"));
    ASSERT_TRUE(second.isConnected());
    const QString iface = object.Class().Interface();
    const QString objectIface = QLatin1String(kbus::kObjectInterface);
    const QDBusMessage attempts[] = {
        ObjectCall(object, iface, QStringLiteral("FeedPacket"), {QStringLiteral("N0CALL>APRS:>x")}),
        ObjectCall(object, iface, QStringLiteral("GetTimeZoneBias")),
        ObjectCall(object, objectIface, QStringLiteral("Release")),
        ObjectCall(object, objectIface, QStringLiteral("AdviseAt"),
                   {QVariant::fromValue(QDBusObjectPath("/KestrovaSink/9")),
                    QStringLiteral("unix:path=/nonexistent")}),
    };
    // Every attempt from the second connection, including Release and AdviseAt on the object
    // interface, must get kErrorNotHeld, which ErrorFromReply maps to kEObjectReleased. A foreign
    // client can thus neither use the object, drop it, nor redirect its events.
    for (const QDBusMessage& call : attempts) {
        const QDBusMessage reply = kbus::CallAndWait(second, call, 5000);
        EXPECT_EQ(reply.errorName(), QLatin1String(kbus::kErrorNotHeld)) << call.member();
        EXPECT_EQ(kbus::ErrorFromReply(reply).Number(), kbus::kEObjectReleased) << call.member();
    }

    // The call link: bound to the second client, or with a token that is not
    // the first client's, it refuses the first client's object.
    QString secondToken;
    {
        // The second client obtains its own token by asking on its own connection.
        QDBusMessage ask = QDBusMessage::createMethodCall(
            object.Server(), object.Class().ClassPath(), QLatin1String(kbus::kClassObjectInterface),
            QStringLiteral("CallAddress"));
        const QDBusMessage reply = kbus::CallAndWait(second, ask, 5000);
        secondToken = reply.arguments().value(1).toString();
        ASSERT_FALSE(secondToken.isEmpty());
    }
    const QString callAddress = ClassAddress(object, QStringLiteral("CallAddress"));
    ASSERT_FALSE(callAddress.isEmpty());
    // On a thread of their own, whose links are not the first client's.
    const QString firstName = QDBusConnection::sessionBus().baseService();
    QDBusMessage notHeld, unbound;
    // First call: bound as the second client with its own token, so the binding holds but the
    // object is not its own, giving not-held. Second call: the first client's name with the second
    // client's token, which must fail with a different error.
    OnThread([&] {
        kbus::CallOverLink(callAddress, second.baseService(), secondToken, object.Path(), iface,
                           QStringLiteral("FeedPacket"), {QStringLiteral("N0CALL>APRS:>x")}, notHeld);
        kbus::CallOverLink(callAddress, firstName, secondToken, object.Path(), iface,
                           QStringLiteral("FeedPacket"), {QStringLiteral("N0CALL>APRS:>x")}, unbound);
    });
    EXPECT_EQ(notHeld.errorName(), QLatin1String(kbus::kErrorNotHeld));
    EXPECT_EQ(unbound.type(), QDBusMessage::ErrorMessage);
    EXPECT_NE(unbound.errorName(), QLatin1String(kbus::kErrorNotHeld));

    // The direct connection binds only with the caller's own token.
    const QString peerAddress = ClassAddress(object, QStringLiteral("PeerAddress"));
    ASSERT_FALSE(peerAddress.isEmpty());
    QDBusConnection peer = QDBusConnection::connectToPeer(peerAddress, QStringLiteral("intruder"));
    ASSERT_TRUE(peer.isConnected());
    QDBusMessage bind = QDBusMessage::createMethodCall(QString(), object.Class().ClassPath(),
                                                       QLatin1String(kbus::kClassObjectInterface),
                                                       QStringLiteral("Bind"));
    // Binding on the direct connection with the first client's name but the second client's token
    // must fail. The FeedPacket that follows on this unbound connection must get not-held.
    bind << QDBusConnection::sessionBus().baseService() << secondToken;
    EXPECT_EQ(kbus::CallAndWait(peer, bind, 5000).type(), QDBusMessage::ErrorMessage);
    QDBusMessage feed = QDBusMessage::createMethodCall(QString(), object.Path(), iface, QStringLiteral("FeedPacket"));
    feed << QStringLiteral("N0CALL>APRS:>x");
    EXPECT_EQ(kbus::CallAndWait(peer, feed, 5000).errorName(), QLatin1String(kbus::kErrorNotHeld));
    QDBusConnection::disconnectFromPeer(QStringLiteral("intruder"));
    QDBusConnection::disconnectFromBus(QStringLiteral("second"));

    // Nothing of it reached the object, which still serves its client.
    events.log.clear();
    first.FeedPacket(QStringLiteral("N0CALL>APRS:>mine"));
    // Exactly two entries, the raw line and its status, so no foreign FeedPacket attempt reached
    // the handler.
    EXPECT_EQ(events.log, std::vector<std::string>({"ReportRawData N0CALL>APRS:>mine",
                                                    "ReportStatus N0CALL|APRS||-1000.000000|-1000.000000|mine"}));
    EXPECT_NO_THROW(first.GetTimeZoneBias());
}

TEST(Peers, LinkSocketsLiveInAFolderOnlyTheUserEnters) {
    kbus::Aprsparser engine;
    for (const QString& member : {QStringLiteral("CallAddress"), QStringLiteral("PeerAddress")}) {
        const QString address = ClassAddress(engine.Object(), member);
        ASSERT_TRUE(address.startsWith(QLatin1String("unix:path="))) << address;
        // The folder is the socket path up to its last slash: "/a/b/s" gives "/a/b". lstat does
        // not follow a symlink, so a link in place of the folder would fail the directory check.
        const QByteArray folder = SocketPath(address).left(SocketPath(address).lastIndexOf('/'));
        struct stat st {};
        ASSERT_EQ(lstat(folder.constData(), &st), 0) << folder.constData();
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        // The mode must be exactly 0700, with no group or other bits, and the owner must be the
        // effective user.
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder.constData();
        EXPECT_EQ(st.st_uid, geteuid());
    }
}

TEST(Peers, AFloodOfBogusConnectionsLeavesTheServerAnswering) {
    kbustest::Recorder events;
    kbus::Aprsparser engine(&events);
    std::vector<int> flood;
    {
        const QByteArray path = SocketPath(ClassAddress(engine.Object(), QStringLiteral("CallAddress")));
        ASSERT_FALSE(path.isEmpty());
        // Nonblocking sockets make a connect to a full backlog fail at once. Those sockets are
        // closed and skipped, and more than 100 of the 300 must connect.
        for (int i = 0; i < 300; ++i) {
            // Never waits on a full backlog.
            const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            qstrncpy(addr.sun_path, path.constData(), sizeof addr.sun_path);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
                close(fd);
                continue;
            }
            // Half of them say something that is no D-Bus at all.
            if (i % 2) (void)!write(fd, "\0GET / HTTP/1.0\r\n\r\n", 19);
            flood.push_back(fd);
        }
    }
    EXPECT_GT(flood.size(), 100u);
    // The real client, on links old and new, and a new object.
    for (int i = 0; i < 50; ++i) engine.FeedPacket(QStringLiteral("N0CALL>APRS:>%1").arg(i));
    // 50 feeds at two events each (raw data and status) make 100 entries.
    EXPECT_EQ(events.log.size(), 100u);
    EXPECT_NO_THROW(engine.GetTimeZoneBias());
    kbus::Aprsparser another;
    EXPECT_NO_THROW(another.CloseServer());
    EXPECT_NO_THROW(another.GetTimeZoneBias());
    // A new call link of the real client, from a thread of its own.
    QString token;
    // Fetches a fresh call address and the first client's token, so the check covers a link set up
    // while the flood sockets are still open.
    const QString callAddress = ClassAddress(engine.Object(), QStringLiteral("CallAddress"), &token);
    QDBusMessage reply;
    bool sent = false;
    OnThread([&] {
        sent = kbus::CallOverLink(callAddress, QDBusConnection::sessionBus().baseService(), token,
                                  engine.Object().Path(), engine.Object().Class().Interface(),
                                  QStringLiteral("CloseServer"), {}, reply);
    });
    EXPECT_TRUE(sent);
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage();
    // The flood sockets stay open until the end, so every check above runs while they are held.
    for (int fd : flood) close(fd);
}

TEST(Peers, AServerThatCannotStartThreadsRefusesCallsAndStaysUp) {
    struct Nesting : kbustest::Recorder {
        kbus::Aprsparser* engine = nullptr;
        int depth = 0;
        int refused = 0;
        // Each raw event starts one nested FeedPacket until depth 12 or the first refusal. Each
        // nesting level needs one more server thread while the outer calls wait for their
        // handlers.
        void ReportRawData(talvero::Text) override {
            // Each nested call needs one more server thread while the outer
            // ones wait for this handler.
            if (depth >= 12 || refused > 0) return;
            ++depth;
            try {
                engine->FeedPacket(QStringLiteral("N0CALL>APRS:>deeper"));
            } catch (const RuntimeError&) {
                ++refused;
            }
            --depth;
        }
    } events;
    kbus::Aprsparser engine(&events);
    events.engine = &engine;
    // One server thread for calls stands ready.
    events.refused = 1;
    engine.FeedPacket(QStringLiteral("N0CALL>APRS:>ready"));
    events.refused = 0;
    engine.GetTimeZoneBias();
    const uint pid = kbustest::ServerPid(engine.Object().Server());
    ASSERT_NE(pid, 0u);
    // Room for nothing more than the server holds now: no new thread stack.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    ASSERT_TRUE(status.open(QIODevice::ReadOnly));
    qulonglong vmKb = 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // A line such as "VmSize:   123456 kB" yields 123456 once the tag is cut off, the rest is
        // trimmed and only the first word is kept. The value is in kB.
        if (line.startsWith("VmSize:")) vmKb = line.mid(7).trimmed().split(' ').first().toULongLong();
    }
    ASSERT_GT(vmKb, 0u);
    rlimit old{}, low{};
    ASSERT_EQ(prlimit(static_cast<pid_t>(pid), RLIMIT_AS, nullptr, &old), 0);
    low = old;
    // The limit is the current size plus 2048 kB, in bytes: a VmSize of 100000 kB gives (100000 +
    // 2048) * 1024 = 104497152. The test relies on a new thread stack not fitting into that room.
    low.rlim_cur = (vmKb + 2048) * 1024;
    ASSERT_EQ(prlimit(static_cast<pid_t>(pid), RLIMIT_AS, &low, nullptr), 0);
    engine.FeedPacket(QStringLiteral("N0CALL>APRS:>outer"));
    // The old limit is restored before the results are checked, so a failing expectation never
    // leaves the server limited.
    ASSERT_EQ(prlimit(static_cast<pid_t>(pid), RLIMIT_AS, &old, nullptr), 0);
    EXPECT_GT(events.refused, 0);
    EXPECT_TRUE(kbustest::ProcessAlive(pid));
    // With room again, the same server answers as before.
    events.refused = 1;  // no more nesting
    EXPECT_NO_THROW(engine.FeedPacket(QStringLiteral("N0CALL>APRS:>after")));
    EXPECT_NO_THROW(engine.GetTimeZoneBias());
    EXPECT_EQ(kbustest::ServerPid(engine.Object().Server()), pid);
}

TEST(Peers, AGreedyClientTakesOnlyItsShareOfTheServer) {
    kbustest::Recorder events;
    kbus::Aprsparser served(&events);
    const uint pid = kbustest::ServerPid(served.Object().Server());
    ASSERT_NE(pid, 0u);
    // A client that asks for its events at a socket it never accepts on.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray socketPath = QFile::encodeName(dir.path() + QStringLiteral("/deaf"));
    const int deaf = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    qstrncpy(addr.sun_path, socketPath.constData(), sizeof addr.sun_path);
    // Binds and listens with a backlog of 1 but never accepts, so events sent to this socket are
    // never taken.
    ASSERT_EQ(bind(deaf, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(deaf, 1), 0);
    QDBusConnection greedy = QDBusConnection::connectToBus(kbustest::gBus->Address(), QStringLiteral("greedy"));
    ASSERT_TRUE(greedy.isConnected());
    const kbus::ClassIdentity& cls = served.Object().Class();
    QDBusMessage create = QDBusMessage::createMethodCall(cls.BusName(), cls.ClassPath(),
                                                         QLatin1String(kbus::kClassObjectInterface),
                                                         QStringLiteral("CreateInstance"));
    const QDBusMessage created = kbus::CallAndWait(greedy, create, 10000);
    ASSERT_EQ(created.type(), QDBusMessage::ReplyMessage) << created.errorMessage();
    // CreateInstance from the greedy connection must land in the same server process that serves
    // the other client.
    ASSERT_EQ(created.service(), served.Object().Server());
    const QString path = created.arguments().value(0).value<QDBusObjectPath>().path();
    QDBusMessage advise = QDBusMessage::createMethodCall(created.service(), path,
                                                         QLatin1String(kbus::kObjectInterface),
                                                         QStringLiteral("AdviseAt"));
    advise << QVariant::fromValue(QDBusObjectPath("/KestrovaSink/1"))
           << QStringLiteral("unix:path=") + QString::fromLocal8Bit(socketPath);
    ASSERT_EQ(kbus::CallAndWait(greedy, advise, 5000).type(), QDBusMessage::ReplyMessage);
    // Calls sent without waiting on its direct connection, each of whose
    // events never gets through.
    QDBusMessage ask = QDBusMessage::createMethodCall(created.service(), cls.ClassPath(),
                                                      QLatin1String(kbus::kClassObjectInterface),
                                                      QStringLiteral("PeerAddress"));
    const QDBusMessage peer = kbus::CallAndWait(greedy, ask, 5000);
    ASSERT_EQ(peer.type(), QDBusMessage::ReplyMessage);
    QDBusConnection direct = QDBusConnection::connectToPeer(peer.arguments().value(0).toString(),
                                                            QStringLiteral("greedy direct"));
    ASSERT_TRUE(direct.isConnected());
    QDBusMessage bind = QDBusMessage::createMethodCall(QString(), cls.ClassPath(),
                                                       QLatin1String(kbus::kClassObjectInterface),
                                                       QStringLiteral("Bind"));
    // Binds the direct connection with the greedy client's own name and token, which must succeed.
    bind << greedy.baseService() << peer.arguments().value(1).toString();
    ASSERT_EQ(kbus::CallAndWait(direct, bind, 5000).type(), QDBusMessage::ReplyMessage);
    std::vector<QDBusPendingCall> flood;
    for (int i = 0; i < 400; ++i) {
        QDBusMessage feed = QDBusMessage::createMethodCall(QString(), path, cls.Interface(),
                                                           QStringLiteral("FeedPacket"));
        feed << QStringLiteral("N0CALL>APRS:>greedy %1").arg(i);
        // 400 FeedPacket calls are sent without waiting, each with a 60 s timeout. Each one
        // produces events for the deaf socket.
        flood.push_back(direct.asyncCall(feed, 60000));
    }
    auto answered = [&] {
        return std::count_if(flood.begin(), flood.end(), [](const QDBusPendingCall& c) { return c.isFinished(); });
    };
    // A wait of at most 10 s for 300 answers. Its result is ignored, so it is only a capped pause
    // before the thread count is read.
    kbustest::WaitFor([&] { return answered() >= 300; }, 10000);
    auto threads = [pid] {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly)) return -1;
        for (const QByteArray& line : status.readAll().split('\n')) {
            // Reads the number from the "Threads:" line of the server's status file.
            if (line.startsWith("Threads:")) return line.mid(8).trimmed().toInt();
        }
        return -1;
    };
    // Even with 400 calls in flight from one client, the server must stay below 100 threads.
    EXPECT_LT(threads(), 100);
    // The other client is served on every road: the call link, the direct
    // connection, a new object.
    events.log.clear();
    EXPECT_NO_THROW(served.FeedPacket(QStringLiteral("N0CALL>APRS:>served")));
    EXPECT_NO_THROW(served.Object().Call(QStringLiteral("FeedPacket"), {QStringLiteral("N0CALL>APRS:>direct")}));
    // Two feeds, one through the proxy and one through the object's Call, at two events each (raw
    // data and status), make four entries.
    EXPECT_EQ(events.log.size(), 4u);
    EXPECT_NO_THROW(served.GetTimeZoneBias());
    // A temporary proxy is created, called and released within one statement, showing that new
    // objects still work.
    EXPECT_NO_THROW(kbus::Aprsparser(&events).GetTimeZoneBias());
    // The greedy client's stuck calls end once its socket goes.
    close(deaf);
    QDBusConnection::disconnectFromPeer(QStringLiteral("greedy direct"));
    QDBusConnection::disconnectFromBus(QStringLiteral("greedy"));
}
