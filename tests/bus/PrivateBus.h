// A private session bus for tests and benchmarks: its own dbus-daemon, whose
// service folder holds the activation files that the real server programs
// write when registered with XDG_DATA_HOME pointing into a temporary folder.
// Nothing outside that folder is touched. Start it before the first use of
// QDBusConnection::sessionBus(); the daemon stops with this object.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QMap>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <csignal>
#include <sys/prctl.h>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <functional>
#include <utility>
#include <sys/types.h>

#include "../common/WaitFor.h"

namespace kbustest {

class PrivateBus {
public:
    PrivateBus() : dir_(QDir::tempPath() + QStringLiteral("/kbus-XXXXXX")) {}
    ~PrivateBus() { Stop(); }

    QString DataHome() const { return dir_.path() + QStringLiteral("/data"); }
    QString Address() const { return address_; }

    QProcessEnvironment Environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), DataHome());
        if (!address_.isEmpty()) env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
        env.remove(QStringLiteral("DBUS_STARTER_ADDRESS"));
        env.remove(QStringLiteral("DBUS_STARTER_BUS_TYPE"));
        return env;
    }

    // Runs `program` with `args` in the private environment; its exit code,
    // or -1 when it did not end in time.
    int Run(const QString& program, const QStringList& args, int timeoutMs = 20000) const {
        QProcess p;
        p.setProcessEnvironment(Environment());
        p.start(program, args);
        if (!p.waitForFinished(timeoutMs)) {
            p.kill();
            p.waitForFinished();
            return -1;
        }
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    // Registers the servers, starts the daemon and points this process's
    // session bus at it.
    bool Start(const QStringList& servers) {
        if (!dir_.isValid()) return false;
        address_ = QStringLiteral("unix:path=") + dir_.path() + QStringLiteral("/bus");
        for (const QString& server : servers) {
            if (Run(server, {QStringLiteral("/RegServer")}) != 0) return false;
        }
        const QString config = dir_.path() + QStringLiteral("/bus.conf");
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly)) return false;
        file.write(QStringLiteral(
                       "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                       "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                       "<busconfig>\n"
                       "  <type>session</type>\n"
                       "  <listen>%1</listen>\n"
                       "  <servicedir>%2/dbus-1/services</servicedir>\n"
                       "  <policy context=\"default\">\n"
                       "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                       "    <allow eavesdrop=\"true\"/>\n"
                       "    <allow own=\"*\"/>\n"
                       "  </policy>\n"
                       "</busconfig>\n")
                       .arg(address_, DataHome())
                       .toUtf8());
        file.close();
        daemon_.setProcessEnvironment(Environment());
        // What the servers it starts report shows in the test's output.
        daemon_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // A test that crashes takes its daemon with it.
        daemon_.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                       QStringLiteral("--print-address=1")});
        if (!daemon_.waitForStarted(10000)) return false;
        QByteArray printed;
        QDeadlineTimer deadline(10000);
        while (!printed.contains('\n') && !deadline.hasExpired()) {
            daemon_.waitForReadyRead(100);
            printed += daemon_.readAllStandardOutput();
        }
        if (!printed.contains('\n')) return false;
        qputenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8());
        qunsetenv("DBUS_STARTER_ADDRESS");
        qunsetenv("DBUS_STARTER_BUS_TYPE");
        return QDBusConnection::sessionBus().isConnected();
    }

    void Stop() {
        if (daemon_.state() == QProcess::NotRunning) return;
        daemon_.terminate();
        if (!daemon_.waitForFinished(5000)) {
            daemon_.kill();
            daemon_.waitForFinished();
        }
    }

private:
    QTemporaryDir dir_;
    QString address_;
    QProcess daemon_;
};

using ktest::WaitFor;

// Sets an environment variable for the servers the bus starts from now on.
inline bool SetActivationEnvironment(const QString& name, const QString& value) {
    qDBusRegisterMetaType<QMap<QString, QString>>();
    QDBusMessage set = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("UpdateActivationEnvironment"));
    set << QVariant::fromValue(QMap<QString, QString>{{name, value}});
    return QDBusConnection::sessionBus().call(set).type() == QDBusMessage::ReplyMessage;
}

// Makes the bus read its service files again before it answers: it notices
// a rewritten file by itself only later, or not at all when the file's time
// is within the second of the copy it read.
inline bool ReloadBusConfig() {
    QDBusMessage reload = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ReloadConfig"));
    return QDBusConnection::sessionBus().call(reload).type() == QDBusMessage::ReplyMessage;
}

inline bool ProcessAlive(uint pid) { return pid != 0 && ::kill(static_cast<pid_t>(pid), 0) == 0; }

// Signals one process. A pid of 0 (a QProcess that has ended) is refused:
// kill() would signal the whole process group, every test that ctest runs
// beside this one included.
inline bool SignalProcess(qint64 pid, int signal) {
    return pid > 0 && ::kill(static_cast<pid_t>(pid), signal) == 0;
}

inline uint ServerPid(const QString& service, QDBusConnection bus = QDBusConnection::sessionBus()) {
    const auto reply = bus.interface()->servicePid(service);
    return reply.isValid() ? reply.value() : 0;
}

inline bool NameOwned(const QString& name, QDBusConnection bus = QDBusConnection::sessionBus()) {
    const auto reply = bus.interface()->isServiceRegistered(name);
    return reply.isValid() && reply.value();
}

// While it lives, the servers the bus starts give up on a window that answers
// nothing after `ms`; the server `server` waits to end first if it runs (one
// started before would keep the usual limit). At its end that server is
// ended, so that later tests get the usual limit.
class ShortStuckLimit {
public:
    explicit ShortStuckLimit(int ms, QString server = QStringLiteral("Talvero.Aprsparser"))
        : server_(std::move(server)) {
        ok_ = WaitFor([this] { return !NameOwned(server_); }, 30000) &&
              SetActivationEnvironment(QStringLiteral("KESTROVA_EVENT_STUCK_MS"), QString::number(ms));
        if (!ok_) std::fprintf(stderr, "no short limit: %s still runs\n", qPrintable(server_));
    }
    ~ShortStuckLimit() {
        SetActivationEnvironment(QStringLiteral("KESTROVA_EVENT_STUCK_MS"), QString());
        SignalProcess(ServerPid(server_), SIGKILL);
        if (!WaitFor([this] { return !NameOwned(server_); }, 10000)) {
            std::fprintf(stderr, "%s did not end\n", qPrintable(server_));
        }
    }
    ShortStuckLimit(const ShortStuckLimit&) = delete;
    ShortStuckLimit& operator=(const ShortStuckLimit&) = delete;
    bool Ok() const { return ok_; }

private:
    QString server_;
    bool ok_ = false;
};

}  // namespace kbustest
