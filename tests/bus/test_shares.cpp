// What one process may take of a server, however many connections it opens.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "BusTest.h"
#include "Classes.h"
#include "Client.h"
#include "LeakCheck.h"
#include "TestClient.h"

using kbustest::ProcStatus;
using kbustest::WaitFor;

namespace {

const kbus::ClassIdentity& Engine() { return *kbus::FindClass(kbustest::kEngine); }

QDBusMessage Create(const QDBusConnection& bus) {
    return bus.call(QDBusMessage::createMethodCall(Engine().BusName(), Engine().ClassPath(),
                                                   QLatin1String(kbus::kClassObjectInterface),
                                                   QStringLiteral("CreateInstance")));
}

// A bus connection of this process of its own, closed at the end.
struct OwnConnection {
    QString name;
    QDBusConnection bus;
    explicit OwnConnection(const QString& n)
        : name(n), bus(QDBusConnection::connectToBus(kbustest::gBus->Address(), n)) {}
    ~OwnConnection() { QDBusConnection::disconnectFromBus(name); }
};

// AddressSanitizer holds freed memory back (its quarantine, up to 256 MB) so
// that a use after the free is caught: a server of the sanitizer build would
// not reuse the memory of objects that went, and grow with each round. While
// this lives, the servers the bus starts have no quarantine, so that the
// server's size says what it says in the plain build: whether the memory of
// the objects that went serves the next ones. Without the sanitizer it does
// nothing.
class NoQuarantine {
public:
    NoQuarantine() {
#ifdef KESTROVA_ASAN
        // A server started before would keep its quarantine.
        ok_ = WaitFor([] { return !kbustest::NameOwned(kbustest::kEngine); }, 30000) &&
              kbustest::SetActivationEnvironment(
                  QStringLiteral("ASAN_OPTIONS"),
                  qEnvironmentVariable("ASAN_OPTIONS") +
                      QStringLiteral(":quarantine_size_mb=0:thread_local_quarantine_size_kb=0"));
#endif
    }
    // The server keeps running and makes its leak check at its idle end.
    ~NoQuarantine() {
#ifdef KESTROVA_ASAN
        kbustest::SetActivationEnvironment(QStringLiteral("ASAN_OPTIONS"),
                                           qEnvironmentVariable("ASAN_OPTIONS"));
#endif
    }
    NoQuarantine(const NoQuarantine&) = delete;
    NoQuarantine& operator=(const NoQuarantine&) = delete;
    bool Ok() const { return ok_; }

private:
    bool ok_ = true;
};

}  // namespace

// A process whose ten connections each hold a hundred calls waiting for a
// sink that never answers takes one process's share of the server's
// threads: another process's call still finds one.
TEST(Shares, ManyConnectionsOfOneProcessLeaveAnotherAThread) {
    kbustest::TestClient greedy;
    ASSERT_TRUE(greedy.Start({QStringLiteral("greedy"), QStringLiteral("10"), QStringLiteral("100")},
                             "ready", 60000))
        << greedy.out.constData();
    const uint server = kbustest::ServerPid(Engine().BusName());
    ASSERT_NE(server, 0u);
    OwnConnection own(QStringLiteral("shares-threads"));
    const QDBusMessage made = Create(own.bus);
    ASSERT_EQ(made.type(), QDBusMessage::ReplyMessage) << made.errorMessage();
    const QString path = made.arguments().value(0).value<QDBusObjectPath>().path();
    QDBusMessage feed = QDBusMessage::createMethodCall(Engine().BusName(), path, Engine().Interface(),
                                                       QStringLiteral("FeedPacket"));
    feed << QStringLiteral("N0CALL>APRS:>another process");
    const QDBusMessage fed = own.bus.call(feed);
    const long threads = ProcStatus(server, "Threads:");
    std::printf("server threads with a greedy process: %ld\n", threads);
    EXPECT_EQ(fed.type(), QDBusMessage::ReplyMessage) << fed.errorMessage();
    // One process's share and the server's own, not a share per connection.
    EXPECT_LT(threads, 100);
}

// However many connections a process opens, it holds a bounded number of
// objects and another process may still create one. When it leaves, its
// objects go and their memory serves the next ones: filling the share again
// does not grow the server. The bound is on what the third fill adds to the
// second: the first sets up what the server keeps (the threads that serve
// the other process's events, and in the sanitizer build the sanitizer's
// own records), so the bound says the same in both builds, though the
// sanitizer build's server is three times the size.
TEST(Shares, OneProcessHoldsABoundedNumberOfObjects) {
    const NoQuarantine noQuarantine;
    ASSERT_TRUE(noQuarantine.Ok());
    // Keeps the server running between the rounds.
    OwnConnection keeper(QStringLiteral("shares-keeper"));
    ASSERT_EQ(Create(keeper.bus).type(), QDBusMessage::ReplyMessage);
    const uint server = kbustest::ServerPid(Engine().BusName());
    ASSERT_NE(server, 0u);
    const long before = ProcStatus(server, "VmRSS:");
    constexpr int kRounds = 3;
    long peak[kRounds] = {};
    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::unique_ptr<OwnConnection>> connections;
        for (int c = 0; c < 4; ++c) {
            connections.push_back(std::make_unique<OwnConnection>(
                QStringLiteral("shares-objects-%1-%2").arg(round).arg(c)));
        }
        int made = 1;  // the keeper's
        QString refusal;
        for (int n = 0; n < 2000 && refusal.isEmpty(); ++n) {
            const QDBusMessage reply = Create(connections[std::size_t(n) % connections.size()]->bus);
            if (reply.type() == QDBusMessage::ReplyMessage) ++made;
            else refusal = reply.errorMessage();
        }
        peak[round] = ProcStatus(server, "VmRSS:");
        EXPECT_FALSE(refusal.isEmpty()) << made << " objects made";
        EXPECT_LE(made, 256);
        if (round == 0) {
            kbustest::TestClient other;
            EXPECT_TRUE(other.Start({}, "streaming", 60000)) << other.out.constData();
        }
        connections.clear();
        // The objects of the clients that left are gone once there is room again.
        OwnConnection next(QStringLiteral("shares-next-%1").arg(round));
        EXPECT_TRUE(WaitFor([&] { return Create(next.bus).type() == QDBusMessage::ReplyMessage; }, 20000));
    }
    const long after = ProcStatus(server, "VmRSS:");
    std::printf("server resident kB: %ld before, %ld, %ld and %ld with a full share, %ld after\n",
                before, peak[0], peak[1], peak[2], after);
    EXPECT_LE(peak[2], peak[1] + 1024);
}

// However many bus names a process binds call links for, it holds a bounded
// number of them, and another process's calls still get a link.
TEST(Shares, OneProcessBindsABoundedNumberOfCallLinks) {
    std::vector<std::unique_ptr<OwnConnection>> owners;
    std::vector<QString> links;
    int bound = 0, refused = 0;
    for (int c = 0; c < 3; ++c) {
        owners.push_back(std::make_unique<OwnConnection>(QStringLiteral("shares-links-%1").arg(c)));
        QDBusConnection& bus = owners.back()->bus;
        const QDBusMessage address = bus.call(QDBusMessage::createMethodCall(
            Engine().BusName(), Engine().ClassPath(), QLatin1String(kbus::kClassObjectInterface),
            QStringLiteral("CallAddress")));
        ASSERT_EQ(address.type(), QDBusMessage::ReplyMessage) << address.errorMessage();
        // More than one bus name may bind on its own.
        for (int n = 0; n < 60; ++n) {
            const QString name = QStringLiteral("shares-link-%1-%2").arg(c).arg(n);
            QDBusConnection link =
                QDBusConnection::connectToPeer(address.arguments().value(0).toString(), name);
            ASSERT_TRUE(link.isConnected());
            links.push_back(name);
            QDBusMessage bind = QDBusMessage::createMethodCall(
                QString(), QStringLiteral("/"), QLatin1String(kbus::kClassObjectInterface),
                QStringLiteral("Bind"));
            bind << bus.baseService() << address.arguments().value(1).toString();
            if (kbus::CallAndWait(link, bind, 5000).type() == QDBusMessage::ReplyMessage) ++bound;
            else ++refused;
        }
    }
    std::printf("call links bound %d, refused %d\n", bound, refused);
    EXPECT_EQ(bound, 128);
    EXPECT_EQ(refused, 3 * 60 - 128);
    // Another process binds its own and is served.
    kbustest::TestClient other;
    EXPECT_TRUE(other.Start({}, "streaming", 60000)) << other.out.constData();
    for (const QString& name : links) QDBusConnection::disconnectFromPeer(name);
}
