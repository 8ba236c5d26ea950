// The link sockets live in a private folder per process, in "kestrova"
// under XDG_RUNTIME_DIR or else in the temporary folder: gone at a clean
// exit, and a killed process's folder is removed by the next process that
// starts. Nothing else there is touched. A window keeps one event listener
// however many engines it meets.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "BusTest.h"
#include "TestClient.h"

namespace {

using kbustest::WaitFor;

// A socket file at `path`. With `listening` the socket listens while the
// returned descriptor is open; otherwise it is closed at once (nobody
// listens) and the result is -1, as on failure.
int MakeSocketFile(const QString& path, bool listening = false) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(),
                std::min<std::size_t>(name.size(), sizeof address.sun_path - 1));
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (listening && bound && ::listen(fd, 4) == 0) return fd;
    ::close(fd);
    return -1;
}

// A folder with the given mode holding a dead socket file.
void MakeFolder(const QString& path, mode_t mode) {
    ASSERT_TRUE(QDir().mkpath(path));
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
    MakeSocketFile(path + QStringLiteral("/dbus-dead"));
}

// The id of a process that has ended.
pid_t EndedPid() {
    const pid_t pid = fork();
    if (pid == 0) _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
}

class SocketFolderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(temp.isValid()); }

    // The private folders named for process `pid` in the temporary folder.
    QStringList FoldersOf(qint64 pid) const {
        return QDir(temp.path())
            .entryList({QStringLiteral("kestrova-%1-*").arg(pid)}, QDir::AllEntries | QDir::System);
    }

    // Starts the engine server itself with XDG_RUNTIME_DIR unset and TMPDIR
    // at the test's folder; waits until its socket folder is there.
    void StartServer(QProcess& server) {
        // A server still running from an earlier test would keep the name.
        ASSERT_TRUE(WaitFor([] { return !kbustest::NameOwned(kbustest::kEngine); }, 20000));
        QProcessEnvironment env = kbustest::gBus->Environment();
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        env.insert(QStringLiteral("TMPDIR"), temp.path());
        server.setProcessEnvironment(env);
        server.start(QStringLiteral(TALVERO_EXE), {});
        ASSERT_TRUE(server.waitForStarted());
        ASSERT_TRUE(WaitFor([&] { return FoldersOf(server.processId()).size() == 1; }, 10000));
        ASSERT_TRUE(WaitFor([] { return kbustest::NameOwned(kbustest::kEngine); }, 10000));
    }

    QTemporaryDir temp;
};

TEST_F(SocketFolderTest, FoldersGoAtIdleExitAndAfterAKill) {
    const QString t = temp.path() + QLatin1Char('/');
    const pid_t ended = EndedPid();
    const QString deadPrefix = t + QStringLiteral("kestrova-%1-").arg(ended);
    // Left by a killed process: removed.
    MakeFolder(deadPrefix + "stale1", 0700);
    // Not only sockets in it, a process that is still there, someone
    // listening, a link, a folder others may enter: all kept.
    MakeFolder(deadPrefix + "other1", 0700);
    ASSERT_TRUE(QFile(deadPrefix + "other1/keep.txt").open(QIODevice::WriteOnly));
    MakeFolder(t + QStringLiteral("kestrova-%1-alive1").arg(getpid()), 0700);
    MakeFolder(deadPrefix + "listen", 0700);
    const int listener = MakeSocketFile(deadPrefix + "listen/dbus-live", true);
    ASSERT_GE(listener, 0);
    MakeFolder(t + "target", 0700);
    ASSERT_TRUE(QFile::link(t + "target", deadPrefix + "link01"));
    MakeFolder(deadPrefix + "wide01", 0755);
    const QStringList kept = {deadPrefix + "other1/keep.txt",
                              t + QStringLiteral("kestrova-%1-alive1/dbus-dead").arg(getpid()),
                              deadPrefix + "listen/dbus-live", deadPrefix + "link01",
                              t + "target/dbus-dead", deadPrefix + "wide01/dbus-dead"};

    QProcess killed;
    StartServer(killed);
    EXPECT_FALSE(QFileInfo::exists(deadPrefix + "stale1"));
    const QString killedFolder = t + FoldersOf(killed.processId()).value(0);
    killed.kill();
    killed.waitForFinished();
    EXPECT_TRUE(QFileInfo(killedFolder).isDir());  // nothing ran at the kill

    QProcess idle;
    StartServer(idle);
    EXPECT_FALSE(QFileInfo::exists(killedFolder));
    const qint64 idlePid = idle.processId();
    // Without objects the server ends by itself and takes its folder along.
    ASSERT_TRUE(idle.waitForFinished(20000));
    EXPECT_EQ(idle.exitCode(), 0);
    EXPECT_TRUE(FoldersOf(idlePid).isEmpty());

    for (const QString& path : kept) EXPECT_TRUE(QFileInfo(path).exists()) << path;
    ::close(listener);
}

// The servers the bus starts, and the helper runs, see XDG_RUNTIME_DIR at
// a folder of the test's.
class RuntimeFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(runtime.isValid());
        // A server still running from an earlier test would keep its folder.
        ASSERT_TRUE(WaitFor([] { return !kbustest::NameOwned(kbustest::kEngine); }, 30000));
        ASSERT_TRUE(kbustest::SetActivationEnvironment(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path()));
        ASSERT_TRUE(QDir().mkpath(Shared()));
        ASSERT_EQ(::chmod(QFile::encodeName(Shared()).constData(), 0700), 0);
    }
    void TearDown() override {
        kbustest::SetActivationEnvironment(QStringLiteral("XDG_RUNTIME_DIR"), QString());
        kbustest::SignalProcess(kbustest::ServerPid(kbustest::kEngine), SIGKILL);
        EXPECT_TRUE(WaitFor([] { return !kbustest::NameOwned(kbustest::kEngine); }, 10000));
    }

    QString Shared() const { return runtime.path() + QStringLiteral("/kestrova"); }
    // What the shared folder holds: "folder/" and "folder/socket" lines.
    QStringList Held() const {
        QStringList held;
        const QDir shared(Shared());
        for (const QString& name : shared.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            if (!QFileInfo(shared.filePath(name)).isDir()) {
                held << name;
                continue;
            }
            held << name + QLatin1Char('/');
            for (const QString& inner : QDir(shared.filePath(name))
                                            .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
                held << name + QLatin1Char('/') + inner;
            }
        }
        return held;
    }
    void StartClient(kbustest::TestClient& client, const QStringList& args, const QByteArray& until,
                     int ms) {
        QProcessEnvironment env = kbustest::gBus->Environment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        client.process.setProcessEnvironment(env);
        client.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        client.process.start(QStringLiteral(BUS_TEST_CLIENT_EXE), args);
        ASSERT_TRUE(client.process.waitForStarted());
        ASSERT_TRUE(client.ReadUntil(until, ms)) << client.out.constData();
    }

    QTemporaryDir runtime;
};

// A window whose engine is killed under it, or ends by itself between two
// links, meets a new one each time: it keeps its one listener, and every
// socket file goes with the process that made it.
TEST_F(RuntimeFolderTest, OneListenerAcrossEngineRestartsAndNothingLeftAtExit) {
    const QByteArray ends = "kkikki";
    kbustest::TestClient window;
    StartClient(window, {QStringLiteral("engines"), QString::fromLatin1(ends)}, "done", 120000);
    const qint64 windowPid = window.process.processId();
    ASSERT_TRUE(window.process.waitForFinished(10000));
    EXPECT_EQ(window.process.exitCode(), 0);
    const QList<QByteArray> lines = window.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), ends.size() + 1) << window.out.constData();
    int firstFds = 0;
    for (const QByteArray& line : lines) {
        const QList<QByteArray> f = line.split(' ');
        const bool done = f.value(0) == "done";
        const int listening = f.value(done ? 1 : 3).toInt();
        const int fds = f.value(done ? 2 : 4).toInt();
        if (!firstFds) firstFds = fds;
        EXPECT_EQ(listening, 1) << line.constData();
        // A few descriptors of the bus's own may come and go.
        EXPECT_LE(fds, firstFds + 3) << line.constData();
        // The window's listener, the engine's direct and call links: a
        // killed engine's went when the next one started.
        if (!done) {
            EXPECT_LE(f.value(5).toInt(), 3) << line.constData();
        }
    }
    // The window has gone and took its folder along, as the last engine,
    // which ended by itself, took its own.
    EXPECT_TRUE(WaitFor([&] { return Held().isEmpty(); }, 10000))
        << "window " << windowPid << ": " << Held().join(' ');
}

// What a process that starts clears in the shared folder: only what killed
// runs of this user left (folders of processes that are gone, loose sockets
// nobody listens on).
TEST_F(RuntimeFolderTest, StartClearsOnlyWhatKilledRunsOfThisUserLeft) {
    const QString s = Shared() + QLatin1Char('/');
    const QString dead = s + QStringLiteral("kestrova-%1-").arg(EndedPid());
    const bool root = geteuid() == 0;
    struct Row {
        QString path;  // a socket file, or a folder's
        bool listening;
        bool otherUser;
        bool kept;
    };
    const std::vector<Row> rows = {
        {dead + "stale1/dbus-dead", false, false, false},
        {dead + "listen/dbus-live", true, false, true},
        {s + QStringLiteral("kestrova-%1-alive1/dbus-dead").arg(getpid()), false, false, true},
        {dead + "other1/dbus-dead", false, true, true},
        {s + "dbus-loosedead", false, false, false},
        {s + "dbus-looselive", true, false, true},
        {s + "dbus-looseother", false, true, true},
        {s + "other-name", false, false, true},
    };
    std::vector<int> listeners;
    for (const Row& row : rows) {
        if (row.otherUser && !root) continue;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(row.path).path()));
        ::chmod(QFile::encodeName(QFileInfo(row.path).path()).constData(), 0700);
        const int fd = MakeSocketFile(row.path, row.listening);
        if (row.listening) {
            ASSERT_GE(fd, 0) << row.path;
            listeners.push_back(fd);
        }
        if (row.otherUser) {
            const QByteArray path = QFile::encodeName(row.path);
            ASSERT_EQ(::lchown(path.constData(), 65534, 65534), 0);
            // A folder of a dead process that is another user's stays whole.
            if (QFileInfo(row.path).path() != Shared()) {
                ASSERT_EQ(::chown(QFile::encodeName(QFileInfo(row.path).path()).constData(), 65534, 65534), 0);
            }
        }
    }

    kbustest::TestClient window;
    StartClient(window, {QStringLiteral("engines"), QStringLiteral("k")}, "done", 60000);
    for (const Row& row : rows) {
        if (row.otherUser && !root) continue;
        EXPECT_EQ(QFileInfo::exists(row.path), row.kept) << row.path;
        // A dead process's folder goes with its sockets.
        const QString folder = QFileInfo(row.path).path();
        if (folder != Shared()) {
            EXPECT_EQ(QFileInfo::exists(folder), row.kept) << folder;
        }
    }
    for (int fd : listeners) ::close(fd);
}

}  // namespace
