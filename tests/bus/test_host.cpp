// The server host in this process, with short idle timings, over the private
// bus: the lock count, the stop and the refusal of new objects once stopping.
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <gtest/gtest.h>

#include "BusTest.h"
#include "Client.h"
#include "Server.h"

namespace {

// Replies empty to every call, always gives advise cookie 1 and ignores its release, so only the
// host's own bookkeeping is tested.
struct Plain : kbus::ServedObject {
    QDBusMessage Handle(const QDBusMessage& call) override { return call.createReply(); }
    quint32 Advise(const QDBusConnection&, const QString&, const QString&) override { return 1; }
    bool Unadvise(quint32) override { return true; }
    void Released() override {}
};

class HostTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Waits until nothing owns the kGps name, so a host or server left by an earlier test
        // cannot hold it.
        ASSERT_TRUE(kbustest::WaitFor([] { return !kbustest::NameOwned(kbustest::kGps); }, 15000));
        hostBus_ = QDBusConnection::connectToBus(kbustest::gBus->Address(), QStringLiteral("host"));
        ASSERT_TRUE(hostBus_.isConnected());
        host_ = std::make_unique<kbus::ServerHost>(
            hostBus_,
            kbus::ServedClass{&kbus::kDeviceClass,
                              [] { return std::make_shared<Plain>(); }},
            kbus::ServerTiming{300, 200});
        // Set from the host's signals and polled through WaitFor.
        QObject::connect(host_.get(), &kbus::ServerHost::stopped, [this] { stopped_ = true; });
        QObject::connect(host_.get(), &kbus::ServerHost::finished, [this] { finished_ = true; });
        ASSERT_TRUE(host_->Start());
    }
    void TearDown() override {
        // The host goes before the connection it was built on is dropped.
        host_.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("host"));
    }

    QDBusMessage ClassCall(const QString& member, const QVariantList& args = {}) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            hostBus_.baseService(), kbus::kDeviceClass.ClassPath(),
            QLatin1String(kbus::kClassObjectInterface), member);
        call.setArguments(args);
        return QDBusConnection::sessionBus().call(call, QDBus::BlockWithGui);
    }

    // Built with an empty connection name; SetUp puts the real connection in place.
    QDBusConnection hostBus_{QString()};
    std::unique_ptr<kbus::ServerHost> host_;
    bool stopped_ = false;
    bool finished_ = false;
};

}  // namespace

TEST_F(HostTest, LockKeepsTheServerAndItsReleaseLetsItStop) {
    ASSERT_EQ(ClassCall(QStringLiteral("LockServer"), {true}).type(), QDBusMessage::ReplyMessage);
    // While locked, the host does not stop within a second even though it has no objects.
    EXPECT_FALSE(kbustest::WaitFor([this] { return stopped_; }, 1000));
    ASSERT_EQ(ClassCall(QStringLiteral("LockServer"), {false}).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(kbustest::WaitFor([this] { return stopped_; }, 5000));
    // A stopped host no longer owns the kGps name.
    EXPECT_FALSE(kbustest::NameOwned(kbustest::kGps));
    EXPECT_TRUE(kbustest::WaitFor([this] { return finished_; }, 5000));
}

TEST_F(HostTest, StoppingServerRefusesNewObjects) {
    {
        // Creating the remote object gives the host one object; leaving this scope releases it,
        // after which the host may stop.
        kbus::RemoteObject gps(kbustest::kGps);
        EXPECT_EQ(host_->ObjectCount(), 1);
        EXPECT_FALSE(kbustest::WaitFor([this] { return stopped_; }, 1000));
    }
    EXPECT_TRUE(kbustest::WaitFor([this] { return host_->ObjectCount() == 0; }, 5000));
    ASSERT_TRUE(kbustest::WaitFor([this] { return stopped_; }, 5000));
    const QDBusMessage refused = ClassCall(QStringLiteral("CreateInstance"));
    // Once stopped, CreateInstance is answered with the stopping error instead of a new object.
    EXPECT_EQ(refused.errorName(), QLatin1String(kbus::kErrorServerStopping));
}

TEST_F(HostTest, ObjectsOfAVanishedClientAreReleased) {
    {
        QDBusConnection other = QDBusConnection::connectToBus(kbustest::gBus->Address(),
                                                              QStringLiteral("short-lived"));
        ASSERT_TRUE(other.isConnected());
        QDBusMessage create = QDBusMessage::createMethodCall(
            hostBus_.baseService(), kbus::kDeviceClass.ClassPath(),
            QLatin1String(kbus::kClassObjectInterface), QStringLiteral("CreateInstance"));
        ASSERT_EQ(other.call(create, QDBus::BlockWithGui).type(), QDBusMessage::ReplyMessage);
        ASSERT_EQ(other.call(create, QDBus::BlockWithGui).type(), QDBusMessage::ReplyMessage);
        // Both objects belong to the connection "short-lived".
        EXPECT_EQ(host_->ObjectCount(), 2);
    }
    // Dropping that client's connection makes the host release both of its objects without any
    // release calls.
    QDBusConnection::disconnectFromBus(QStringLiteral("short-lived"));
    EXPECT_TRUE(kbustest::WaitFor([this] { return host_->ObjectCount() == 0; }, 5000));
}
