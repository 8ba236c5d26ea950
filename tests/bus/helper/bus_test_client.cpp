// A client for the bus tests, run as a process of its own so that a test can
// kill or stop it.
//
// No arguments: prints the object's path and server, then "streaming" after
// its first line, and feeds lines until it is killed.
// "KIND TARGET FILE": opens one link and prints the object's path and
// server, then "connected"; writes what it is told to FILE, one a line,
// until it is killed; prints "lost <cause key>" when the server gives the
// object up. KIND is one of:
//   aprsis  the engine's APRS-IS link to 127.0.0.1:TARGET (raw lines)
//   agw     the engine's AGW Packet Engine link to 127.0.0.1:TARGET (raw lines)
//   tnc     the engine's serial TNC on the device TARGET (raw lines)
//   gps     the GPS reader on the device TARGET ("fix HH:MM:SS")
// "greedy CONNECTIONS CALLS": opens that many bus connections, each with an
// engine object whose sink never answers, sends CALLS lines to feed on each
// without waiting, prints "ready" once the server has taken them all, and
// then waits until it is killed.
// "engines ENDS": meets one engine after another, as a window whose engine
// ends under it: per letter of ENDS it makes an object, takes one event,
// prints "round N PID LISTENING FDS FILES" (the server's pid, this
// process's listening sockets and open descriptors, the socket files in
// $XDG_RUNTIME_DIR/kestrova and its folders), and lets the server end: "k"
// kills it, "i" releases the object and waits for the server to end by
// itself. Then it prints "done LISTENING FDS" and exits normally.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTimer>
#include <cstdio>
#include <csignal>
#include <dbus/dbus.h>
#include <functional>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "Classes.h"
#include "common/WaitFor.h"
#include "Proxies.h"

namespace {

struct Counter : talvero::IAprsparserEvents {
    long events = 0;
    void ReportRawData(talvero::Text) override { ++events; }
};

struct LineWriter : talvero::IAprsparserEvents {
    QFile* out = nullptr;
    void ReportRawData(talvero::Text line) override {
        out->write(line.data(), qint64(line.size()));
        out->write("\n", 1);
    }
};

struct FixWriter : talvero::IDeviceEvents {
    QFile* out = nullptr;
    void PositionFix(double, double, double, double, double, int h, int m, int s,
                     short) override {
        out->write(QStringLiteral("fix %1:%2:%3\n")
                       .arg(h, 2, 10, QLatin1Char('0'))
                       .arg(m, 2, 10, QLatin1Char('0'))
                       .arg(s, 2, 10, QLatin1Char('0'))
                       .toLatin1());
    }
};

int Stream() {
    Counter counter;
    kbus::Aprsparser engine(&counter);
    std::printf("%s %s\n", qPrintable(engine.Object().Path()),
                qPrintable(engine.Object().Server()));
    std::fflush(stdout);
    for (long n = 0;; ++n) {
        engine.FeedPacket(QStringLiteral("N0CALL>APRS:>streaming %1").arg(n));
        if (n == 0) {
            std::printf("streaming\n");
            std::fflush(stdout);
        }
    }
}

// A call on `connection`, waited for; its reply or null.
DBusMessage* CallAndWait(DBusConnection* connection, DBusMessage* call) {
    DBusError error;
    dbus_error_init(&error);
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(connection, call, 20000, &error);
    dbus_error_free(&error);
    dbus_message_unref(call);
    return reply;
}

// Says why the greedy client gives up.
int GreedyFails(const char* what, int connection) {
    std::fprintf(stderr, "greedy client, connection %d: %s\n", connection, what);
    return 1;
}

int Greedy(int connections, int calls) {
    const kbus::ClassIdentity* cls = kbus::FindClass(QStringLiteral("Talvero.Aprsparser"));
    if (!cls) return GreedyFails("no engine class", 0);
    const QByteArray name = cls->BusName().toUtf8(), classPath = cls->ClassPath().toUtf8(),
                     iface = cls->Interface().toUtf8();
    std::vector<DBusConnection*> held;
    for (int c = 0; c < connections; ++c) {
        DBusError error;
        dbus_error_init(&error);
        DBusConnection* connection = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
        dbus_error_free(&error);
        if (!connection) return GreedyFails("no bus connection", c);
        dbus_connection_set_exit_on_disconnect(connection, FALSE);
        held.push_back(connection);
        DBusMessage* made = CallAndWait(connection, dbus_message_new_method_call(
            name, classPath, kbus::kClassObjectInterface, "CreateInstance"));
        const char* path = nullptr;
        if (!made || !dbus_message_get_args(made, nullptr, DBUS_TYPE_OBJECT_PATH, &path, DBUS_TYPE_INVALID)) {
            return GreedyFails("no object made", c);
        }
        const QByteArray object(path);
        dbus_message_unref(made);
        // A sink that never answers: every event holds its call's thread.
        DBusMessage* advise = dbus_message_new_method_call(name, object, kbus::kObjectInterface, "Advise");
        const char* sink = "/Sink";
        dbus_message_append_args(advise, DBUS_TYPE_OBJECT_PATH, &sink, DBUS_TYPE_INVALID);
        if (DBusMessage* r = CallAndWait(connection, advise)) dbus_message_unref(r);
        for (int n = 0; n < calls; ++n) {
            DBusMessage* feed = dbus_message_new_method_call(name, object, iface, "FeedPacket");
            const QByteArray line = "N0CALL>APRS:>greedy " + QByteArray::number(n);
            const char* text = line.constData();
            dbus_message_append_args(feed, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID);
            dbus_connection_send(connection, feed, nullptr);
            dbus_message_unref(feed);
        }
        // Answered once the server has taken every call before it.
        DBusMessage* bias = CallAndWait(connection, dbus_message_new_method_call(
            name, object, iface, "GetTimeZoneBias"));
        if (!bias) return GreedyFails("no answer after the calls", c);
        dbus_message_unref(bias);
    }
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) pause();
}

// This process's listening sockets and open descriptors.
std::pair<int, int> CountSockets() {
    int listening = 0, open = 0;
    for (const QString& name : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::System)) {
        const int fd = name.toInt();
        ++open;
        int accepts = 0;
        socklen_t size = sizeof accepts;
        if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &accepts, &size) == 0 && accepts) ++listening;
    }
    return {listening, open};
}

// The socket files in $XDG_RUNTIME_DIR/kestrova and the folders in it.
int CountSocketFiles() {
    const QString shared = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/kestrova");
    int files = 0;
    QDirIterator it(shared, QDir::System | QDir::NoDotAndDotDot | QDir::AllEntries,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        if (it.nextFileInfo().isSymbolicLink()) continue;
        struct stat st {};
        if (lstat(QFile::encodeName(it.filePath()).constData(), &st) == 0 && S_ISSOCK(st.st_mode)) ++files;
    }
    return files;
}

int Engines(const QByteArray& ends) {
    int round = 0;
    for (const char end : ends) {
        Counter counter;
        auto engine = std::make_unique<kbus::Aprsparser>(&counter);
        engine->FeedPacket(QStringLiteral("N0CALL>APRS:>round %1").arg(round));
        if (counter.events == 0) {
            std::fprintf(stderr, "engines: no event in round %d\n", round);
            return 1;
        }
        const QString server = engine->Object().Server();
        const auto pid = QDBusConnection::sessionBus().interface()->servicePid(server);
        const pid_t serverPid = pid.isValid() ? pid_t(pid.value()) : 0;
        const auto [listening, open] = CountSockets();
        std::printf("round %d %d %d %d %d\n", round, int(serverPid), listening, open,
                    CountSocketFiles());
        std::fflush(stdout);
        if (serverPid <= 0) return 1;
        if (end == 'k') {
            ::kill(serverPid, SIGKILL);
        } else {
            engine.reset();
        }
        // Gone from the bus and from the process table (the next server
        // clears what a killed one left only then).
        if (!ktest::WaitFor([&] { return ::kill(serverPid, 0) != 0; }, 30000) ||
            !ktest::WaitFor([&] {
                return !QDBusConnection::sessionBus().interface()->isServiceRegistered(
                    QStringLiteral("Talvero.Aprsparser"));
            }, 10000)) {
            std::fprintf(stderr, "engines: the server did not end in round %d\n", round);
            return 1;
        }
        ++round;
    }
    const auto [listening, open] = CountSockets();
    std::printf("done %d %d\n", listening, open);
    std::fflush(stdout);
    return 0;
}

int Listen(QCoreApplication& app, const QByteArray& kind, const QString& target,
           const QString& file) {
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 1;
    LineWriter lines;
    FixWriter fixes;
    lines.out = fixes.out = &out;
    std::unique_ptr<kbus::Aprsparser> engine;
    std::unique_ptr<kbus::Device> gps;
    kbus::RemoteObject* object = nullptr;
    const short port = static_cast<short>(target.toInt());
    if (kind == "gps") {
        gps = std::make_unique<kbus::Device>(&fixes);
        gps->OpenSerialPort(target, 4800, kbus::CallerCode());
        object = &gps->Object();
    } else {
        engine = std::make_unique<kbus::Aprsparser>(&lines);
        if (kind == "aprsis") {
            engine->OpenServer(QStringLiteral("127.0.0.1"), port, kbus::CallerCode());
        } else if (kind == "agw") {
            engine->OpenSocket(QStringLiteral("127.0.0.1"), port, kbus::CallerCode());
        } else if (kind == "tnc") {
            engine->OpenSerialTnc(target, 9600, kbus::CallerCode());
        } else {
            std::fprintf(stderr, "no link kind %s\n", kind.constData());
            return 2;
        }
        object = &engine->Object();
    }
    object->WatchServer([](const kcommon::Cause& cause) {
        std::printf("lost %s\n", cause.key.c_str());
        std::fflush(stdout);
    });
    std::printf("%s %s\nconnected\n", qPrintable(object->Path()), qPrintable(object->Server()));
    std::fflush(stdout);
    QTimer flush;
    QObject::connect(&flush, &QTimer::timeout, [&out] { out.flush(); });
    flush.start(20);
    return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    try {
        if (argc == 3 && QByteArray(argv[1]) == "engines") return Engines(QByteArray(argv[2]));
        if (argc == 4 && QByteArray(argv[1]) == "greedy") {
            return Greedy(QByteArray(argv[2]).toInt(), QByteArray(argv[3]).toInt());
        }
        if (argc == 4) {
            return Listen(app, QByteArray(argv[1]), QString::fromLocal8Bit(argv[2]),
                          QString::fromLocal8Bit(argv[3]));
        }
        return Stream();
    } catch (const RuntimeError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
