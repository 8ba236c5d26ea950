// Pieces the direct call and event links share: libdbus set-up, where link
// sockets listen, and writing call arguments.
#pragma once

#include <dbus/dbus.h>

#include <QDBusMessage>
#include <QString>
#include <QVariant>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class QEventLoop;

namespace kbus {

// Makes libdbus safe to use from several threads (once per process).
void InitLinkThreads();

// A private connection to `address` that does not end the program when it
// closes; null when it cannot be opened.
DBusConnection* OpenPrivateLink(const std::string& address);

// The folder this process's link sockets listen in, which only this user
// may enter (0700): "kestrova-<pid>-XXXXXX" in "kestrova" under
// $XDG_RUNTIME_DIR, else in the temporary folder. It is removed at exit,
// with its sockets; when it is made, what killed runs of this user left
// there is removed first (the folders of processes that are gone, and loose
// sockets nobody listens on). Empty when none could be had.
QString LinkListenDirectory();
// Removes that folder (at exit it goes by itself; a process that ends
// without exit handlers calls it).
void RemoveLinkListenDirectory();
// The listening address for a link: a socket file in that folder.
QString LinkListenAddress();

// True when the process at the other end of the local socket `fd` runs as
// this process's user.
bool PeerIsThisUser(int fd);
bool PeerIsThisUser(DBusConnection* connection);

// A call on the bus daemon itself, `member` asked about the bus name `name`
// (NameHasOwner, GetNameOwner, GetConnectionUnixProcessID, ...).
QDBusMessage BusDaemonCall(const QString& member, const QString& name);

// The process at the other end of a link, from its socket's credentials
// (0: unknown).
quint32 PeerProcess(DBusConnection* connection);
// What a process's share of a server is counted under: its process id, or
// `fallback` (a connection's name) when that is unknown. However many
// connections a process opens, they share one.
QString ProcessKey(quint32 pid, const QString& fallback);

// Runs jobs on threads of its own, started as needed up to `maxThreads`,
// each ending after a while without work. A job that finds no free thread
// and none that can be started is refused. Jobs run for a client take at
// most `perClient` threads at once: that client's next job is refused, and
// every other client keeps its threads. Jobs run for the clients of one
// process (however many connections it has) take at most `perProcess`.
class WorkerPool : public std::enable_shared_from_this<WorkerPool> {
public:
    static std::shared_ptr<WorkerPool> Create(int maxThreads, int perClient = 32,
                                              int perProcess = 64);
    // False when no thread can take the job (none could be started, the
    // client has its share running, or the pool stopped); the job is then
    // dropped.
    bool Run(std::function<void()> job);
    bool Run(const QString& client, std::function<void()> job);
    // For `client` of `process` (empty: counted for the client alone).
    bool Run(const QString& client, const QString& process, std::function<void()> job);
    // Drops waiting jobs and lets every thread end once its job is done.
    void Stop();
    // Waits at most `ms` for every thread to end.
    void Wait(int ms);

private:
    WorkerPool(int maxThreads, int perClient, int perProcess)
        : max_(maxThreads), perClient_(perClient), perProcess_(perProcess) {}
    void Work();
    void Done(const QString& client, const QString& process);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable ended_;
    std::deque<std::function<void()>> jobs_;
    std::map<QString, int> running_;  // per client
    std::map<QString, int> processRunning_;  // per process
    int max_;
    int perClient_;
    int perProcess_;
    int threads_ = 0;
    int idle_ = 0;
    bool stop_ = false;
};

// A client's wait for a server's answer on this thread, in a local event
// loop that serves the thread's events meanwhile. Only the time the wait
// itself spends counts toward its limit: while a deeper event loop runs (a
// handler's modal box, a nested call) the clock stands. Input is held back
// for the first kHoldInputMs and served after that, so a slow or stuck
// server never freezes a window. Once the application has stopped its event
// loops the wait goes on in short steps.
class CallWait {
public:
    static constexpr int kHoldInputMs = 1000;

    explicit CallWait(int limitMs) : limitMs_(limitMs) {}
    CallWait(const CallWait&) = delete;
    CallWait& operator=(const CallWait&) = delete;

    // Waits until `done` holds (true) or the limit has passed (false).
    bool Until(const std::function<bool()>& done);
    // Something arrived: `done` is asked again.
    void Wake();
    // The server moved on: the limit counts from now.
    void Restart() { waited_ = 0; }

private:
    int limitMs_;
    long long waited_ = 0;
    QEventLoop* loop_ = nullptr;
    bool woken_ = false;
};

// Test seam of the client's waits (SetAfterSendHookForTests): runs right
// after a call was sent, before its wait begins.
void RunAfterSendHook();
void SetAfterSendHook(std::function<void()> hook);

// Appends one call argument; false for a type calls never carry.
bool AppendLinkArgument(DBusMessageIter* it, const QVariant& v);
// Appends a call's arguments; false for a type calls never carry.
bool AppendLinkArguments(DBusMessage* m, const QVariantList& args);
// Reads a call's or reply's arguments; false for a type calls never carry.
bool ReadLinkArguments(DBusMessage* m, QVariantList& args);

}  // namespace kbus
