// Pieces the direct call and event links share: libdbus set-up, where link
// sockets listen, and writing call arguments.
#pragma once

#include <dbus/dbus.h>

#include <QString>
#include <QVariant>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace kbus {

// Makes libdbus safe to use from several threads (once per process).
void InitLinkThreads();

// The folder the link sockets listen in, which only this user may enter
// (0700): "kestrova" under $XDG_RUNTIME_DIR, else a private folder made for
// this process in the temporary folder, removed at exit (folders that killed
// processes of this user left there are removed first). Empty when none
// could be had.
QString LinkListenDirectory();
// The listening address for a link: a socket file in that folder.
QString LinkListenAddress();

// True when the process at the other end of the local socket `fd` runs as
// this process's user.
bool PeerIsThisUser(int fd);
bool PeerIsThisUser(DBusConnection* connection);

// Runs jobs on threads of its own, started as needed up to `maxThreads`,
// each ending after a while without work. A job that finds no free thread
// and none that can be started is refused.
class WorkerPool : public std::enable_shared_from_this<WorkerPool> {
public:
    static std::shared_ptr<WorkerPool> Create(int maxThreads);
    // False when no thread can take the job (none could be started, or the
    // pool stopped); the job is then dropped.
    bool Run(std::function<void()> job);
    // Drops waiting jobs and lets every thread end once its job is done.
    void Stop();
    // Waits at most `ms` for every thread to end.
    void Wait(int ms);

private:
    explicit WorkerPool(int maxThreads) : max_(maxThreads) {}
    void Work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable ended_;
    std::deque<std::function<void()>> jobs_;
    int max_;
    int threads_ = 0;
    int idle_ = 0;
    bool stop_ = false;
};

// Test seam of the client's waits (SetAfterSendHookForTests): runs right
// after a call was sent, before its wait begins.
void RunAfterSendHook();
void SetAfterSendHook(std::function<void()> hook);

// Appends one call argument; false for a type calls never carry.
bool AppendLinkArgument(DBusMessageIter* it, const QVariant& v);

}  // namespace kbus
