#include "LinkSupport.h"

#include <QDir>
#include <QFile>
#include <chrono>
#include <cstdlib>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace kbus {

void InitLinkThreads() {
    static const bool done = dbus_threads_init_default() != 0;
    (void)done;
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

QString MakeListenDirectory() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        const QByteArray folder = runtime + "/kestrova";
        mkdir(folder.constData(), 0700);
        if (PrivateFolder(folder)) return QString::fromLocal8Bit(folder);
    }
    QByteArray folder = QFile::encodeName(QDir::tempPath()) + "/kestrova-XXXXXX";
    if (!mkdtemp(folder.data())) return {};
    // Gone with the process once its sockets are.
    static QByteArray made;
    made = folder;
    std::atexit([] { rmdir(made.constData()); });
    return QString::fromLocal8Bit(folder);
}

}  // namespace

QString LinkListenDirectory() {
    static const QString folder = MakeListenDirectory();
    return folder;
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

std::shared_ptr<WorkerPool> WorkerPool::Create(int maxThreads) {
    return std::shared_ptr<WorkerPool>(new WorkerPool(maxThreads));
}

bool WorkerPool::Run(std::function<void()> job) {
    std::lock_guard<std::mutex> lock(mutex_);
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
    jobs_.pop_back();
    return false;
}

void WorkerPool::Stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    jobs_.clear();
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
        }
        job = nullptr;
        lock.lock();
    }
    --threads_;
    ended_.notify_all();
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

}  // namespace kbus
