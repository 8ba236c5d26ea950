// Without XDG_RUNTIME_DIR the link sockets live in a private folder per
// process in the temporary folder: gone after an idle exit, and a killed
// process's folder is removed by the next server that starts. Nothing else
// in the temporary folder is touched.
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

}  // namespace
