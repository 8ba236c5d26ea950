#include "LinkSupport.h"

#include "CaughtFailure.h"
#include "TempFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <signal.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kbus {

void InitLinkThreads() {
    static const bool done = dbus_threads_init_default() != 0;
    (void)done;
}

DBusConnection* OpenPrivateLink(const std::string& address) {
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* connection = dbus_connection_open_private(address.c_str(), &error);
    dbus_error_free(&error);
    if (connection) dbus_connection_set_exit_on_disconnect(connection, FALSE);
    return connection;
}

namespace {

// A folder of ours that no one else may enter.
bool PrivateFolder(const QByteArray& path) {
    struct stat st {};
    if (lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
        return false;
    }
    return (st.st_mode & 077) == 0 || chmod(path.constData(), 0700) == 0;
}

// Each process's link sockets live in a private folder of its own,
// "kestrova-<pid>-XXXXXX", so that the next process can tell those a killed
// run left behind (their process is gone) from those of a live one.
constexpr char kProcessFolderPrefix[] = "kestrova-";

// True when someone listens on the socket file `name` in the folder `dir`.
bool SocketAnswers(int dir, const char* name) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const int written = std::snprintf(address.sun_path, sizeof address.sun_path, "/proc/self/fd/%d/%s",
                                      dir, name);
    if (written < 0 || static_cast<std::size_t>(written) >= sizeof address.sun_path) return true;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return true;
    const bool refused = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 &&
                         (errno == ECONNREFUSED || errno == ENOENT);
    close(fd);
    return !refused;
}

// Opens `path` as a folder of this user that no one else may enter; -1 when
// it is not one.
int OpenOwnFolder(const char* path) {
    const int dir = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) return -1;
    struct stat st {};
    if (fstat(dir, &st) != 0 || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
        close(dir);
        return -1;
    }
    return dir;
}

// The socket files of this user in the folder `dir` whose names begin with
// `prefix`; `alive` tells whether any of them answers (asked only with
// `ask`, and the listing stops at the first that does).
std::vector<std::string> SocketFiles(int dir, const char* prefix, bool ask, bool* alive) {
    std::vector<std::string> sockets;
    const int listing = dup(dir);
    DIR* entries = listing >= 0 ? fdopendir(listing) : nullptr;
    if (!entries) {
        if (listing >= 0) close(listing);
        return sockets;
    }
    const std::size_t prefixSize = std::strlen(prefix);
    while (const dirent* entry = readdir(entries)) {
        if (std::strncmp(entry->d_name, prefix, prefixSize) != 0) continue;
        struct stat file {};
        if (fstatat(dir, entry->d_name, &file, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISSOCK(file.st_mode) ||
            file.st_uid != geteuid()) {
            continue;
        }
        if (ask && SocketAnswers(dir, entry->d_name)) {
            *alive = true;
            break;
        }
        sockets.emplace_back(entry->d_name);
    }
    closedir(entries);
    return sockets;
}

// Removes a private socket folder of this user: its socket files, then the
// folder itself, which stays when anything else is in it. With `onlyDead`,
// nothing is removed while any socket in it still answers.
void RemoveSocketFolder(const char* path, bool onlyDead) {
    const int dir = OpenOwnFolder(path);
    if (dir < 0) return;
    bool alive = false;
    const std::vector<std::string> sockets = SocketFiles(dir, "", onlyDead, &alive);
    if (!alive) {
        for (const std::string& name : sockets) unlinkat(dir, name.c_str(), 0);
        // A folder that holds anything but our sockets stays.
        unlinkat(AT_FDCWD, path, AT_REMOVEDIR);
    }
    close(dir);
}

// What killed runs of this user left in the shared folder `base`: the
// folders of processes that are gone, and loose sockets ("dbus-*", from
// before each process had a folder of its own) that nobody listens on.
void RemoveLeftSockets(const QByteArray& base, bool loose) {
    kcommon::ForEachLeftTempFolder(base.toStdString(), kProcessFolderPrefix,
                                   [](const std::string& path) {
                                       RemoveSocketFolder(path.c_str(), true);
                                   });
    if (!loose) return;
    const int dir = OpenOwnFolder(base.constData());
    if (dir < 0) return;
    bool alive = false;
    std::vector<std::string> dead;
    for (const std::string& name : SocketFiles(dir, "dbus-", false, &alive)) {
        if (!SocketAnswers(dir, name.c_str())) dead.push_back(name);
    }
    for (const std::string& name : dead) unlinkat(dir, name.c_str(), 0);
    close(dir);
}

// The socket folder this process made, if any.
QByteArray& OwnFolder() {
    static QByteArray folder;
    return folder;
}

QString MakeListenDirectory() {
    // The shared folder: "kestrova" under $XDG_RUNTIME_DIR, else the
    // temporary folder.
    QByteArray base;
    bool runtime = false;
    if (const QByteArray xdg = qgetenv("XDG_RUNTIME_DIR"); !xdg.isEmpty()) {
        const QByteArray folder = xdg + "/kestrova";
        mkdir(folder.constData(), 0700);
        if (PrivateFolder(folder)) {
            base = folder;
            runtime = true;
        }
    }
    if (base.isEmpty()) base = QFile::encodeName(QDir::tempPath());
    RemoveLeftSockets(base, runtime);
    QByteArray folder = base + '/' + kProcessFolderPrefix + QByteArray::number(getpid()) + "-XXXXXX";
    if (!mkdtemp(folder.data())) {
        std::fprintf(stderr, "link sockets: cannot make a folder in %s: %s\n", base.constData(),
                     std::strerror(errno));
        return {};
    }
    // Gone at exit, with the sockets in it; a killed process's folder is
    // removed by the next one that starts.
    OwnFolder() = folder;
    std::atexit(RemoveLinkListenDirectory);
    return QString::fromLocal8Bit(folder);
}

}  // namespace

QString LinkListenDirectory() {
    static const QString folder = MakeListenDirectory();
    return folder;
}

void RemoveLinkListenDirectory() {
    if (!OwnFolder().isEmpty()) RemoveSocketFolder(OwnFolder().constData(), false);
}

QString LinkListenAddress() {
    const QString folder = LinkListenDirectory();
    if (folder.isEmpty()) return {};
    // A socket file in that folder, never an abstract socket.
    return QStringLiteral("unix:dir=") + folder;
}

bool PeerIsThisUser(int fd) {
    struct ucred peer {};
    socklen_t size = sizeof peer;
    return fd >= 0 && getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           size == sizeof peer && peer.uid == geteuid();
}

bool PeerIsThisUser(DBusConnection* connection) {
    int fd = -1;
    return dbus_connection_get_socket(connection, &fd) && PeerIsThisUser(fd);
}

QDBusMessage BusDaemonCall(const QString& member, const QString& name) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), member);
    call << name;
    return call;
}

quint32 PeerProcess(DBusConnection* connection) {
    int fd = -1;
    struct ucred peer {};
    socklen_t size = sizeof peer;
    if (!dbus_connection_get_socket(connection, &fd) ||
        getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer) {
        return 0;
    }
    return quint32(std::max<pid_t>(peer.pid, 0));
}

QString ProcessKey(quint32 pid, const QString& fallback) {
    return pid ? QStringLiteral("pid:%1").arg(pid) : fallback;
}

std::shared_ptr<WorkerPool> WorkerPool::Create(int maxThreads, int perClient, int perProcess) {
    return std::shared_ptr<WorkerPool>(new WorkerPool(maxThreads, perClient, perProcess));
}

bool WorkerPool::Run(const QString& client, std::function<void()> job) {
    return Run(client, QString(), std::move(job));
}

bool WorkerPool::Run(const QString& client, const QString& process, std::function<void()> job) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stop_) return false;
        if (running_[client] >= perClient_) return false;
        if (!process.isEmpty() && processRunning_[process] >= perProcess_) return false;
        ++running_[client];
        if (!process.isEmpty()) ++processRunning_[process];
    }
    // The shares are given back when the job has run, or when it is dropped
    // unrun.
    struct Share {
        std::shared_ptr<WorkerPool> pool;
        QString client, process;
        ~Share() {
            if (pool) pool->Done(client, process);
        }
    };
    auto share = std::make_shared<Share>();
    share->client = client;
    share->process = process;
    share->pool = shared_from_this();
    return Run([job = std::move(job), share]() mutable {
        job();
        job = nullptr;
    });
}

void WorkerPool::Done(const QString& client, const QString& process) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto giveBack = [](std::map<QString, int>& counts, const QString& key) {
        const auto it = counts.find(key);
        if (it != counts.end() && --it->second <= 0) counts.erase(it);
    };
    giveBack(running_, client);
    if (!process.isEmpty()) giveBack(processRunning_, process);
}

bool WorkerPool::Run(std::function<void()> job) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (stop_) return false;
    jobs_.push_back(std::move(job));
    if (idle_ >= static_cast<int>(jobs_.size())) {
        wake_.notify_one();
        return true;
    }
    // No thread free: a new one, or the job is refused (waiting for a busy
    // thread could wait for ever: that thread may be waiting for a client
    // whose nested call this is).
    if (threads_ < max_) {
        try {
            std::thread([self = shared_from_this()] { self->Work(); }).detach();
            ++threads_;
            return true;
        } catch (const std::exception&) {
            // Out of threads or memory.
        }
    }
    // Dropped outside the lock: what the job holds may take it.
    std::function<void()> refused = std::move(jobs_.back());
    jobs_.pop_back();
    lock.unlock();
    return false;
}

void WorkerPool::Stop() {
    std::deque<std::function<void()>> dropped;
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    dropped.swap(jobs_);
    wake_.notify_all();
}

void WorkerPool::Wait(int ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    ended_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return threads_ == 0; });
}

void WorkerPool::Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        ++idle_;
        const bool woken = wake_.wait_for(lock, std::chrono::seconds(30),
                                          [this] { return stop_ || !jobs_.empty(); });
        --idle_;
        if (stop_ || !woken) break;
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        try {
            job();
        } catch (...) {
            kcommon::LogCaughtFailure("running a call on a worker thread");
        }
        job = nullptr;
        lock.lock();
    }
    --threads_;
    ended_.notify_all();
}

namespace {

// How often a wait looks at its clock.
constexpr int kTickMs = 50;

}  // namespace

bool CallWait::Until(const std::function<bool()>& done) {
    QThread* thread = QThread::currentThread();
    const int level = thread->loopLevel() + 1;  // the level of this wait's own loop
    QElapsedTimer tick;
    tick.start();
    // Counts the time since the last look, unless a deeper loop had it; a
    // busy handler's long stretch counts as one tick.
    auto count = [&](bool own) {
        const qint64 delta = tick.restart();
        if (own) waited_ += std::min<qint64>(delta, 2 * kTickMs);
    };
    bool stepping = false;  // the application stopped its event loops
    while (!done()) {
        if (waited_ >= limitMs_) return false;
        const bool holdInput = waited_ < kHoldInputMs;
        const QEventLoop::ProcessEventsFlags flags =
            holdInput ? QEventLoop::ExcludeUserInputEvents : QEventLoop::AllEvents;
        if (stepping) {
            QCoreApplication::processEvents(flags);
            if (done()) break;
            QThread::msleep(5);
            count(true);
            continue;
        }
        QEventLoop loop;
        QTimer clock;
        bool asked = false;
        QObject::connect(&clock, &QTimer::timeout, &loop, [&] {
            count(thread->loopLevel() == level);
            if (done() || waited_ >= limitMs_ || (holdInput && waited_ >= kHoldInputMs)) {
                asked = true;
                loop.quit();
            }
        });
        clock.start(kTickMs);
        loop_ = &loop;
        woken_ = false;
        loop.exec(flags | QEventLoop::WaitForMoreEvents);
        loop_ = nullptr;
        // Ended by neither this wait nor an answer: the application quits
        // every loop and runs no new one.
        if (!asked && !woken_) stepping = true;
        count(true);
    }
    return true;
}

void CallWait::Wake() {
    woken_ = true;
    if (loop_) loop_->quit();
}

namespace {
std::function<void()> afterSendHook;
}  // namespace

void RunAfterSendHook() {
    if (afterSendHook) afterSendHook();
}

void SetAfterSendHook(std::function<void()> hook) { afterSendHook = std::move(hook); }

bool AppendLinkArgument(DBusMessageIter* it, const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::QString: {
        const QByteArray bytes = v.toString().toUtf8();
        const char* text = bytes.constData();
        return dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &text);
    }
    case QMetaType::Double: {
        const double d = v.toDouble();
        return dbus_message_iter_append_basic(it, DBUS_TYPE_DOUBLE, &d);
    }
    case QMetaType::Int: {
        const dbus_int32_t i = v.toInt();
        return dbus_message_iter_append_basic(it, DBUS_TYPE_INT32, &i);
    }
    case QMetaType::Short: {
        const dbus_int16_t n = static_cast<dbus_int16_t>(v.toInt());
        return dbus_message_iter_append_basic(it, DBUS_TYPE_INT16, &n);
    }
    case QMetaType::UInt: {
        const dbus_uint32_t u = v.toUInt();
        return dbus_message_iter_append_basic(it, DBUS_TYPE_UINT32, &u);
    }
    case QMetaType::Bool: {
        const dbus_bool_t b = v.toBool();
        return dbus_message_iter_append_basic(it, DBUS_TYPE_BOOLEAN, &b);
    }
    default:
        return false;
    }
}

bool AppendLinkArguments(DBusMessage* m, const QVariantList& args) {
    DBusMessageIter it;
    dbus_message_iter_init_append(m, &it);
    for (const QVariant& arg : args) {
        if (!AppendLinkArgument(&it, arg)) return false;
    }
    return true;
}

namespace {

// One basic argument read as `Raw` and passed on as `Out`.
template <class Raw, class Out>
void ReadBasic(DBusMessageIter* it, QVariantList& args) {
    Raw value{};
    dbus_message_iter_get_basic(it, &value);
    args << QVariant::fromValue<Out>(static_cast<Out>(value));
}

}  // namespace

bool ReadLinkArguments(DBusMessage* m, QVariantList& args) {
    DBusMessageIter it;
    if (!dbus_message_iter_init(m, &it)) return true;
    do {
        switch (dbus_message_iter_get_arg_type(&it)) {
        case DBUS_TYPE_STRING: {
            const char* s = nullptr;
            dbus_message_iter_get_basic(&it, &s);
            args << QString::fromUtf8(s);
            break;
        }
        case DBUS_TYPE_DOUBLE: ReadBasic<double, double>(&it, args); break;
        case DBUS_TYPE_INT32: ReadBasic<dbus_int32_t, int>(&it, args); break;
        case DBUS_TYPE_INT16: ReadBasic<dbus_int16_t, short>(&it, args); break;
        case DBUS_TYPE_UINT32: ReadBasic<dbus_uint32_t, uint>(&it, args); break;
        case DBUS_TYPE_BOOLEAN: ReadBasic<dbus_bool_t, bool>(&it, args); break;
        default:
            return false;
        }
    } while (dbus_message_iter_next(&it));
    return true;
}

}  // namespace kbus
