/*
 * Serves method calls over private libdbus links and sends them from client threads. On the
 * server, one loop thread polls the listening socket and every link, binds each link to a client
 * that proves itself with a token, and hands that link's calls to a worker pool. The workers run
 * the calls in order against a shared table of objects, and their answers go back to the loop
 * thread through a locked list and a wake pipe. On the client, each thread keeps its own links for
 * each server and owner, one per nesting level of calls, and sends Bind before any call. It waits
 * for answers while its event loop runs, and can keep several calls in flight at once. A server
 * that misses a time limit is marked stuck for the whole process and gets no more calls.
 */
#include "CallLink.h"

#include <dbus/dbus.h>

#include <QDBusError>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QSocketNotifier>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <fcntl.h>
#include <poll.h>
#include <set>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "LinkSupport.h"
#include "Server.h"
#include "CaughtFailure.h"

namespace kbus {

namespace {

// Appends the arguments in order and stops at the first one AppendLinkArgument refuses. The
// message may then hold some of the arguments already, so callers unref it rather than send it.
bool AppendAll(DBusMessage* m, const QVariantList& args) {
    DBusMessageIter it;
    dbus_message_iter_init_append(m, &it);
    for (const QVariant& arg : args) {
        if (!AppendLinkArgument(&it, arg)) return false;
    }
    return true;
}

// False when an argument has a type calls never carry.
bool ReadAll(DBusMessage* m, QVariantList& args) {
    DBusMessageIter it;
    // A message without arguments gives true and leaves `args` untouched.
    if (!dbus_message_iter_init(m, &it)) return true;
    do {
        switch (dbus_message_iter_get_arg_type(&it)) {
        case DBUS_TYPE_STRING: {
            const char* s = nullptr;
            dbus_message_iter_get_basic(&it, &s);
            args << QString::fromUtf8(s);
            break;
        }
        case DBUS_TYPE_DOUBLE: {
            double d = 0;
            dbus_message_iter_get_basic(&it, &d);
            args << d;
            break;
        }
        case DBUS_TYPE_INT32: {
            dbus_int32_t i = 0;
            dbus_message_iter_get_basic(&it, &i);
            args << static_cast<int>(i);
            break;
        }
        // An int16 stays a short rather than being widened to int, so CallSignature maps it back
        // to 'n' and the handler sees the type the client sent.
        case DBUS_TYPE_INT16: {
            dbus_int16_t n = 0;
            dbus_message_iter_get_basic(&it, &n);
            args << QVariant::fromValue<short>(n);
            break;
        }
        case DBUS_TYPE_UINT32: {
            dbus_uint32_t u = 0;
            dbus_message_iter_get_basic(&it, &u);
            args << static_cast<uint>(u);
            break;
        }
        case DBUS_TYPE_BOOLEAN: {
            dbus_bool_t b = 0;
            dbus_message_iter_get_basic(&it, &b);
            args << static_cast<bool>(b);
            break;
        }
        // Arrays, structs, variants and any other type end the read; the caller answers
        // InvalidArgs.
        default:
            return false;
        }
    } while (dbus_message_iter_next(&it));
    return true;
}

// May return null when libdbus cannot build the message; Reply and SendAnswers then send nothing
// and only free the call.
DBusMessage* ErrorTo(DBusMessage* call, const QString& name, const QString& text) {
    const QByteArray n = name.toUtf8();
    const QByteArray t = text.toUtf8();
    return dbus_message_new_error(call, n.constData(), t.constData());
}

// Runs one call of a link for the client `owner`; the reply to send. The
// call's events are noted as a batch (EndEventBatch follows). `deferred`:
// the reply may wait for them while the next call runs.
DBusMessage* Serve(DBusMessage* call, const CallTable& table, const QString& interface,
                   const QString& owner, bool& deferred) {
    // Every early error return leaves `deferred` false, so such replies are never held back.
    deferred = false;
    const QString path = QString::fromUtf8(dbus_message_get_path(call));
    const char* iface = dbus_message_get_interface(call);
    const QString member = QString::fromUtf8(dbus_message_get_member(call));
    QString holder;
    // `holder` is filled only when the path is found; it is the client that inserted the object.
    const std::shared_ptr<ServedObject> object = table.Find(path, holder);
    if (!object) {
        return ErrorTo(call, QDBusError::errorString(QDBusError::UnknownObject),
                       QStringLiteral("No such object: ") + path);
    }
    // An object is served only to the client that holds it, even though every bound link can reach
    // the table. For example, a path inserted for owner A and called on a link bound to B gets
    // kErrorNotHeld.
    if (holder != owner) {
        return ErrorTo(call, QLatin1String(kErrorNotHeld), NotHeldText(path));
    }
    // A call without an interface field is accepted and served under the link's own interface.
    if (iface && interface != QLatin1String(iface)) {
        return ErrorTo(call, QDBusError::errorString(QDBusError::UnknownInterface),
                       QStringLiteral("No such interface: ") + QString::fromUtf8(iface));
    }
    QVariantList args;
    if (!ReadAll(call, args)) {
        return ErrorTo(call, QDBusError::errorString(QDBusError::InvalidArgs),
                       QStringLiteral("Unexpected arguments"));
    }
    // The call is rebuilt as a QDBusMessage with no service name, so handlers written for QtDBus
    // messages can serve link calls as well.
    QDBusMessage message = QDBusMessage::createMethodCall(QString(), path, interface, member);
    message.setArguments(args);
    QDBusMessage reply;
    // Asked before the call runs, so the worker knows whether it may hold this reply while it goes
    // on to the next call.
    deferred = object->DefersEvents(member);
    BeginEventBatch();
    // Any exception from a handler becomes a kErrorFailed reply. The worker still calls
    // EndEventBatch after Serve returns, so the batch opened here is closed either way.
    try {
        reply = object->Handle(message);
    } catch (...) {
        kcommon::LogCaughtFailure("serving a call on a call link");
        return ErrorTo(call, QLatin1String(kErrorFailed),
                       QStringLiteral("Method '%1' failed").arg(member));
    }
    // A reply whose arguments cannot be encoded is replaced by a "Bad reply" failure instead of
    // being sent half built.
    if (reply.type() == QDBusMessage::ReplyMessage) {
        DBusMessage* r = dbus_message_new_method_return(call);
        if (r && !AppendAll(r, reply.arguments())) {
            dbus_message_unref(r);
            return ErrorTo(call, QLatin1String(kErrorFailed), QStringLiteral("Bad reply"));
        }
        return r;
    }
    // A failure's cause (its key and text) goes with it.
    DBusMessage* error = ErrorTo(call, reply.errorName(), reply.errorMessage());
    // The failure's extra arguments follow its text, where ErrorFromAnswer reads them back. If
    // they cannot be appended, the error goes without them but keeps its name and text.
    if (error && !AppendAll(error, reply.arguments())) {
        dbus_message_unref(error);
        return ErrorTo(call, reply.errorName(), reply.errorMessage());
    }
    return error;
}

// Links that have not proved who they are, and all links, at most; a link
// must prove itself within kProveMs.
constexpr std::size_t kMaxUnproved = 32;
constexpr std::size_t kMaxLinks = 512;
constexpr auto kProveMs = std::chrono::milliseconds(5000);
// Threads of the whole pool, shared by every client. It is used only when Start is given no pool
// of its own.
constexpr int kMaxWorkers = 256;
// What one client may take of them (its call threads and its links), and
// one process, however many clients it has.
constexpr int kMaxWorkersPerClient = 32;
constexpr int kMaxWorkersPerProcess = 64;
constexpr std::size_t kMaxLinksPerClient = 64;
constexpr std::size_t kMaxLinksPerProcess = 128;
// Answered calls of a link held back until the client has handled their
// events, at most.
constexpr std::size_t kMaxHeldAnswers = 64;

}  // namespace

// Uses the message's own signature when it has one. Otherwise it builds one from the argument
// types; for example, ("abc", 3, true) gives "sib". A type that links cannot carry gives '?', and
// no arguments give an empty string.
QString CallSignature(const QDBusMessage& call) {
    const QString given = call.signature();
    if (!given.isEmpty() || call.arguments().isEmpty()) return given;
    QString sig;
    for (const QVariant& v : call.arguments()) {
        switch (v.typeId()) {
        case QMetaType::QString: sig += QLatin1Char('s'); break;
        case QMetaType::Double: sig += QLatin1Char('d'); break;
        case QMetaType::Int: sig += QLatin1Char('i'); break;
        case QMetaType::Short: sig += QLatin1Char('n'); break;
        case QMetaType::UInt: sig += QLatin1Char('u'); break;
        case QMetaType::Bool: sig += QLatin1Char('b'); break;
        default: sig += QLatin1Char('?'); break;
        }
    }
    return sig;
}

QString NotHeldText(const QString& path) {
    return QStringLiteral("The object %1 is not held by this client").arg(path);
}

// A path that is already present gets the new object and owner.
void CallTable::Insert(const QString& path, std::shared_ptr<ServedObject> object,
                       const QString& owner) {
    std::lock_guard<std::mutex> lock(mutex_);
    objects_.insert(path, Entry{std::move(object), owner});
}

void CallTable::Remove(const QString& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    objects_.remove(path);
}

// The mutex lets worker threads look up objects while other threads insert and remove them. The
// returned shared_ptr keeps the object alive for the call even if it is removed meanwhile.
std::shared_ptr<ServedObject> CallTable::Find(const QString& path, QString& owner) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = objects_.constFind(path);
    if (it == objects_.constEnd()) return nullptr;
    owner = it->owner;
    return it->object;
}

// One thread accepts every link, reads every call and sends every reply;
// the calls themselves run on workers, for links whose client has proved
// who it is.
struct CallLinkServer::State : std::enable_shared_from_this<State> {
    // A link's calls run one after another, in the order they came, so a
    // client may send the next ones before the first is answered.
    struct Queue {
        // `owner` is the link's owner when the call arrived; Serve checks the object's holder
        // against it.
        struct Waiting {
            DBusMessage* call;
            QString owner;
        };
        std::mutex mutex;
        std::deque<Waiting> calls;
        // True while a worker owns this queue. It is set and cleared only under `mutex`, so a new
        // call is either queued for the running worker or starts a new one, never both.
        bool running = false;
        // Calls still waiting when the last holder lets go of the queue are freed unanswered; this
        // happens after a link is dropped.
        ~Queue() {
            for (const Waiting& w : calls) dbus_message_unref(w.call);
        }
    };
    struct Link {
        DBusConnection* connection = nullptr;
        // Filled and emptied by libdbus through the callbacks set in Accept. Loop polls them.
        std::vector<DBusWatch*> watches;
        // When the link was accepted; an unbound link older than kProveMs is dropped.
        std::chrono::steady_clock::time_point since;
        QString owner;  // set once the client has bound the link to its name
        QString process;  // whose share the link and its calls count in
        // A dropped link stays in `links` until Sweep, so a raw Link pointer taken earlier in the
        // same loop step can still be read.
        bool dropped = false;
        // Shared with the worker that runs the calls, so the queue lives on after Sweep frees the
        // Link.
        std::shared_ptr<Queue> queue = std::make_shared<Queue>();
    };
    // Holds a reference on `connection` and owns `call` and `reply`; `reply` may be null. Free
    // releases all three.
    struct Answer {
        DBusConnection* connection;
        DBusMessage* call;
        DBusMessage* reply;
    };

    DBusServer* server = nullptr;
    std::shared_ptr<CallTable> table;
    QString interface;
    BindCheck check;
    // Replaced in Start when the caller passes a pool of its own.
    std::shared_ptr<WorkerPool> workers = WorkerPool::Create(kMaxWorkers, kMaxWorkersPerClient, kMaxWorkersPerProcess);
    // A non-blocking pipe. A byte written to [1] ends the loop's poll on [0] early.
    int wake[2] = {-1, -1};
    std::atomic<bool> stop{false};
    std::thread thread;

    // The loop thread's own (and Start's before it, the destructor's after).
    std::vector<DBusWatch*> serverWatches;
    std::vector<std::unique_ptr<Link>> links;

    std::mutex mutex;  // guards answers
    std::vector<Answer> answers;

    // Answers still queued when the state goes are freed without being sent.
    ~State() {
        for (const Answer& a : answers) Free(a);
        for (int fd : wake) {
            if (fd >= 0) close(fd);
        }
    }

    static void Free(const Answer& a) {
        if (a.reply) dbus_message_unref(a.reply);
        dbus_message_unref(a.call);
        dbus_connection_unref(a.connection);
    }

    // A failed write, such as on a full pipe, is ignored: the bytes already in the pipe wake the
    // poll anyway.
    void Wake() {
        const char c = 'w';
        (void)!write(wake[1], &c, 1);
    }

    // Closes the link; Sweep forgets it once no loop step can still look at it.
    void Drop(Link* link) {
        // Clearing the watch functions first keeps libdbus from calling back into this Link during
        // close, or after Sweep has freed it. The unref releases the reference Accept took.
        if (link->dropped) return;
        link->dropped = true;
        dbus_connection_set_watch_functions(link->connection, nullptr, nullptr, nullptr,
                                            nullptr, nullptr);
        dbus_connection_close(link->connection);
        dbus_connection_unref(link->connection);
    }

    // Runs only at the end of a loop step or after the loop has ended, when no `polled` entry
    // still points at a link.
    void Sweep() {
        std::erase_if(links, [](const std::unique_ptr<Link>& l) { return l->dropped; });
    }

    // Returning without a reference lets libdbus close the connection, which it does with any new
    // connection nobody takes. Refusals here cost only the check of the peer.
    void Accept(DBusConnection* connection) {
        // Who is at the other end, before anything is spent on the link.
        if (stop || !PeerIsThisUser(connection) || links.size() >= kMaxLinks) return;
        std::vector<Link*> unproved;
        for (const auto& l : links) {
            if (l->owner.isEmpty() && !l->dropped) unproved.push_back(l.get());
        }
        // A crowd of links that never prove themselves: the oldest goes.
        if (unproved.size() >= kMaxUnproved) Drop(unproved.front());
        // The link is stored before the connection is referenced, so a failed allocation also
        // leaves the connection to libdbus.
        try {
            auto link = std::make_unique<Link>();
            link->connection = connection;
            link->since = std::chrono::steady_clock::now();
            links.push_back(std::move(link));
        } catch (const std::exception&) {
            return;
        }
        Link* link = links.back().get();
        // The link's own reference, released in Drop.
        dbus_connection_ref(connection);
        // The Link pointer passed as data stays valid while the vector grows, because the vector
        // holds unique_ptrs. Without watches the link could never be polled, so it is dropped.
        if (!dbus_connection_set_watch_functions(
                connection,
                [](DBusWatch* w, void* data) -> dbus_bool_t {
                    static_cast<Link*>(data)->watches.push_back(w);
                    return TRUE;
                },
                [](DBusWatch* w, void* data) { std::erase(static_cast<Link*>(data)->watches, w); },
                nullptr, link, nullptr)) {
            Drop(link);
        }
    }

    // A null reply sends nothing. The call is always freed, and a call that asked for no reply is
    // answered with nothing.
    void Reply(DBusConnection* connection, DBusMessage* call, DBusMessage* reply) {
        if (reply && !dbus_message_get_no_reply(call)) {
            dbus_connection_send(connection, reply, nullptr);
        }
        if (reply) dbus_message_unref(reply);
        dbus_message_unref(call);
    }

    // Counts only bound links that are not dropped. With an owner, the links of that owner are
    // counted; with an empty owner, the links counted under `process`.
    std::size_t LinksOf(const QString& owner, const QString& process) const {
        return std::size_t(std::count_if(links.begin(), links.end(), [&](const auto& l) {
            return !l->dropped && !l->owner.isEmpty() && (owner.isEmpty() ? l->process == process
                                                                          : l->owner == owner);
        }));
    }

    // A call read from a link, on the loop thread.
    void Receive(Link& link, DBusMessage* call) {
        // Signals, replies and errors from a client are thrown away.
        if (dbus_message_get_type(call) != DBUS_MESSAGE_TYPE_METHOD_CALL) {
            dbus_message_unref(call);
            return;
        }
        // Bind is answered on the loop thread itself and never reaches the table. Its two strings
        // are the owner name and a token that `check` must accept.
        if (dbus_message_is_method_call(call, kClassObjectInterface, "Bind")) {
            const char* owner = nullptr;
            const char* token = nullptr;
            DBusError error;
            dbus_error_init(&error);
            const bool ok = dbus_message_get_args(call, &error, DBUS_TYPE_STRING, &owner,
                                                  DBUS_TYPE_STRING, &token, DBUS_TYPE_INVALID) &&
                            check(QString::fromUtf8(owner), QString::fromUtf8(token));
            dbus_error_free(&error);
            // The key under which the link and its calls are counted toward the per-process
            // limits.
            const QString process =
                ok ? ProcessKey(PeerProcess(link.connection), QString::fromUtf8(owner)) : QString();
            // The link being bound is not counted yet, since its owner is still empty. For
            // example, an owner with 64 bound links is refused a 65th, and so is any client of a
            // process that has 128.
            const bool room = ok &&
                              LinksOf(QString::fromUtf8(owner), {}) < kMaxLinksPerClient &&
                              LinksOf({}, process) < kMaxLinksPerProcess;
            if (room) {
                link.owner = QString::fromUtf8(owner);
                link.process = process;
            }
            Reply(link.connection, call,
                  room ? dbus_message_new_method_return(call)
                     : ErrorTo(call, QDBusError::errorString(QDBusError::AccessDenied),
                               QStringLiteral("The link could not be bound")));
            return;
        }
        // No call is served on a link before a successful Bind.
        if (link.owner.isEmpty()) {
            Reply(link.connection, call,
                  ErrorTo(call, QDBusError::errorString(QDBusError::AccessDenied),
                          QStringLiteral("The link is not bound to a client")));
            return;
        }
        // A copy of the shared pointer, so the queue outlives the Link even if the link is swept
        // while the worker runs.
        const std::shared_ptr<Queue> queue = link.queue;
        {
            std::lock_guard<std::mutex> lock(queue->mutex);
            // A worker is already draining this queue and will pick this call up in turn.
            if (queue->running) {
                queue->calls.push_back({call, link.owner});
                return;
            }
            queue->running = true;
        }
        // The worker's reference keeps the connection valid after a Drop and is returned once the
        // queue is empty. Answers take extra references of their own.
        DBusConnection* connection = dbus_connection_ref(link.connection);
        // The worker holds the state only weakly. If the server is gone by the time an answer is
        // ready, the answer is freed instead of queued.
        std::weak_ptr<State> weak = weak_from_this();
        // A client's calls take at most its share of the threads.
        const bool queued = workers->Run(link.owner, link.process, [weak, table = table, iface = interface, queue,
                                          first = Queue::Waiting{call, link.owner}, connection] {
            // A reply whose call's events the client may not have handled yet, together with the
            // markers that tell when it has.
            struct Held {
                DBusMessage* call;
                DBusMessage* reply;
                EventMarkers markers;
            };
            std::deque<Held> held;  // oldest first
            // Hands the answer to the loop thread, which alone sends on the connection, and wakes
            // it.
            auto answer = [&](DBusMessage* call, DBusMessage* reply) {
                dbus_connection_ref(connection);
                if (const std::shared_ptr<State> self = weak.lock()) {
                    std::lock_guard<std::mutex> lock(self->mutex);
                    self->answers.push_back({connection, call, reply});
                    self->Wake();
                } else {
                    Free({connection, call, reply});
                }
            };
            // With `wait` false, gives false while the client is still handling the events; with
            // true, it waits until the events are handled.
            auto answerOldest = [&](bool wait) {
                if (!held.front().markers.Handled(wait)) return false;
                answer(held.front().call, held.front().reply);
                held.pop_front();
                return true;
            };
            Queue::Waiting next = first;
            for (;;) {
                bool deferred = false;
                // `next.owner`, not the link's current owner, decides whether the object is held.
                DBusMessage* reply = Serve(next.call, *table, iface, next.owner, deferred);
                EventMarkers markers = EndEventBatch();
                // A reply that is not deferred first waits for its own events and for every held
                // reply, so answers leave in the order the calls came.
                if (deferred) {
                    held.push_back({next.call, reply, std::move(markers)});
                } else {
                    // A reply follows the handling of its call's events, and
                    // answers go in the order the calls came.
                    markers.Handled(true);
                    while (!held.empty()) answerOldest(true);
                    answer(next.call, reply);
                }
                // The next call runs while the client handles the events
                // of the earlier ones.
                for (;;) {
                    // Sends every held reply that is ready now, oldest first, and stops at the
                    // first one that is not.
                    while (!held.empty() && answerOldest(false)) {
                    }
                    {
                        std::lock_guard<std::mutex> lock(queue->mutex);
                        // A new call is taken only while fewer than kMaxHeldAnswers replies are
                        // held back.
                        if (!queue->calls.empty() && held.size() < kMaxHeldAnswers) {
                            next = queue->calls.front();
                            queue->calls.pop_front();
                            break;
                        }
                        // The worker gives the queue up under its mutex; a call arriving after
                        // this starts a new worker.
                        if (queue->calls.empty() && held.empty()) {
                            queue->running = false;
                            dbus_connection_unref(connection);
                            return;
                        }
                    }
                    // Either the held replies are full or no calls are waiting, so the worker
                    // blocks on the oldest held reply before looking again.
                    answerOldest(true);
                }
            }
        });
        // The pool refused the call, for example when the client's or process's share of threads
        // is used up. The queue is freed for the next call and this one gets a failure at once.
        if (!queued) {
            {
                std::lock_guard<std::mutex> lock(queue->mutex);
                queue->running = false;
            }
            dbus_connection_unref(connection);
            Reply(link.connection, call,
                  ErrorTo(call, QLatin1String(kErrorFailed),
                          QStringLiteral("The server has no thread for the call")));
        }
    }

    // Takes the whole list under the lock and sends outside it, so workers are never held up by
    // sending. Answers for links that have disconnected are only freed.
    void SendAnswers() {
        std::vector<Answer> ready;
        {
            std::lock_guard<std::mutex> lock(mutex);
            ready.swap(answers);
        }
        for (const Answer& a : ready) {
            if (a.reply && !dbus_message_get_no_reply(a.call) &&
                dbus_connection_get_is_connected(a.connection)) {
                dbus_connection_send(a.connection, a.reply, nullptr);
            }
            Free(a);
        }
    }

    // Each step rebuilds the poll set from the current watches. It handles what became ready,
    // sends the finished answers, passes incoming calls on, drops dead or unproved links, and
    // sweeps.
    void Loop() {
        while (!stop) {
            // Entry 0 is always the wake pipe. Entry i for i ≥ 1 belongs to `polled[i - 1]`.
            std::vector<pollfd> fds{{wake[0], POLLIN, 0}};
            struct Polled {
                DBusWatch* watch;
                Link* link;
            };
            std::vector<Polled> polled;
            auto add = [&](DBusWatch* w, Link* link) {
                if (!dbus_watch_get_enabled(w)) return;
                const unsigned flags = dbus_watch_get_flags(w);
                short events = 0;
                if (flags & DBUS_WATCH_READABLE) events |= POLLIN;
                if (flags & DBUS_WATCH_WRITABLE) events |= POLLOUT;
                fds.push_back({dbus_watch_get_unix_fd(w), events, 0});
                polled.push_back({w, link});
            };
            for (DBusWatch* w : serverWatches) add(w, nullptr);
            for (const auto& link : links) {
                if (link->dropped) continue;
                for (DBusWatch* w : link->watches) add(w, link.get());
            }
            // The one-second limit lets unproved links time out even when nothing happens. On an
            // error other than EINTR the step starts again.
            if (poll(fds.data(), fds.size(), 1000) < 0 && errno != EINTR) continue;
            if (stop) break;
            // Empties the pipe; since the pipe does not block, the reads end once it is empty.
            if (fds[0].revents) {
                char buffer[64];
                while (read(wake[0], buffer, sizeof buffer) == sizeof buffer) {
                }
            }
            // Handling one watch can add or remove others, or drop a link, through Accept or the
            // watch callbacks, so each entry is checked again before use.
            for (std::size_t i = 1; i < fds.size(); ++i) {
                const short r = fds[i].revents;
                if (!r) continue;
                const Polled& p = polled[i - 1];
                // A watch of a link dropped or changed meanwhile is gone.
                if (p.link && (p.link->dropped ||
                               std::find(p.link->watches.begin(), p.link->watches.end(),
                                         p.watch) == p.link->watches.end())) {
                    continue;
                }
                // A server watch is used only if libdbus still lists it.
                if (!p.link && std::find(serverWatches.begin(), serverWatches.end(), p.watch) ==
                                   serverWatches.end()) {
                    continue;
                }
                unsigned condition = 0;
                if (r & POLLIN) condition |= DBUS_WATCH_READABLE;
                if (r & POLLOUT) condition |= DBUS_WATCH_WRITABLE;
                if (r & POLLHUP) condition |= DBUS_WATCH_HANGUP;
                if (r & (POLLERR | POLLNVAL)) condition |= DBUS_WATCH_ERROR;
                // This may accept a new connection through Accept or read data into a link's queue
                // of incoming messages.
                dbus_watch_handle(p.watch, condition);
            }
            // Sent before the links are read, so answers finished during the poll are not delayed
            // by a round of new calls.
            SendAnswers();
            const auto now = std::chrono::steady_clock::now();
            for (const auto& l : links) {
                Link& link = *l;
                if (link.dropped) continue;
                // Messages read from any link are passed on in their order; Receive keeps that
                // order per link.
                while (DBusMessage* call = dbus_connection_pop_message(link.connection)) {
                    Receive(link, call);
                }
                // With kProveMs at 5000, a link still unbound after 5 s is dropped on the next
                // step. The poll limit makes that at most about 6 s.
                if (!dbus_connection_get_is_connected(link.connection) ||
                    (link.owner.isEmpty() && now - link.since > kProveMs)) {
                    Drop(&link);
                }
            }
            // Links dropped during this step are freed here.
            Sweep();
        }
    }
};

// Returns null if no listen address is configured, or if the pipe, the listening socket or the
// thread cannot be made. A state made before such a failure closes its own pipe.
std::unique_ptr<CallLinkServer> CallLinkServer::Start(std::shared_ptr<CallTable> table,
                                                      const QString& interface, BindCheck check,
                                                      std::shared_ptr<WorkerPool> workers) {
    InitLinkThreads();
    const QString where = LinkListenAddress();
    if (where.isEmpty()) return nullptr;
    std::shared_ptr<State> state;
    try {
        state = std::make_shared<State>();
    } catch (const std::exception&) {
        return nullptr;
    }
    state->table = std::move(table);
    state->interface = interface;
    state->check = std::move(check);
    // Otherwise the pool the State made itself is kept.
    if (workers) state->workers = std::move(workers);
    // Non-blocking, so neither Wake nor the loop's draining can block.
    if (pipe2(state->wake, O_CLOEXEC | O_NONBLOCK) != 0) return nullptr;
    DBusError error;
    dbus_error_init(&error);
    state->server = dbus_server_listen(where.toUtf8().constData(), &error);
    dbus_error_free(&error);
    if (!state->server) return nullptr;
    // A raw pointer for the libdbus callbacks. It stays valid because `result` owns the state
    // until the destructor has disconnected the server.
    State* s = state.get();
    dbus_server_set_watch_functions(
        state->server,
        [](DBusWatch* w, void* data) -> dbus_bool_t {
            static_cast<State*>(data)->serverWatches.push_back(w);
            return TRUE;
        },
        [](DBusWatch* w, void* data) { std::erase(static_cast<State*>(data)->serverWatches, w); },
        nullptr, s, nullptr);
    // Accept runs on the loop thread, from inside dbus_watch_handle on a server watch.
    dbus_server_set_new_connection_function(
        state->server,
        [](DBusServer*, DBusConnection* connection, void* data) {
            static_cast<State*>(data)->Accept(connection);
        },
        s, nullptr);
    // The address libdbus reports for the server, which may fill in details, such as a socket
    // path, that the listen address left open.
    std::unique_ptr<CallLinkServer> result(new CallLinkServer);
    if (char* address = dbus_server_get_address(state->server)) {
        result->address_ = QString::fromUtf8(address);
        dbus_free(address);
    }
    // If the thread cannot be started, the server is closed again before the state is freed.
    try {
        state->thread = std::thread([s] { s->Loop(); });
    } catch (const std::exception&) {
        dbus_server_disconnect(state->server);
        dbus_server_unref(state->server);
        return nullptr;
    }
    result->state_ = std::move(state);
    return result;
}

// The loop thread is joined before the links and server watches are touched, because they belong
// to that thread. The pool is stopped before the answers still queued are sent; the links are
// closed by then, so those answers are only freed.
CallLinkServer::~CallLinkServer() {
    state_->stop = true;
    state_->Wake();
    state_->thread.join();
    state_->workers->Stop();
    dbus_server_disconnect(state_->server);
    dbus_server_set_watch_functions(state_->server, nullptr, nullptr, nullptr, nullptr, nullptr);
    dbus_server_unref(state_->server);
    for (const auto& link : state_->links) state_->Drop(link.get());
    state_->Sweep();
    state_->SendAnswers();
}

namespace {

// One connection of a thread to a server, watched by the thread's event
// loop for as long as it is open.
struct Link {
    // Client side of one link, owned by one thread, with Check run by that thread's event loop.
    DBusConnection* connection = nullptr;
    QSocketNotifier* notifier = nullptr;
    // The wait of the call on this connection, if one waits.
    CallWait* wait = nullptr;
    // Serial of the single call waiting in CallOverLink. It is zero during CallsOverLink, so its
    // replies go to `row` instead.
    dbus_uint32_t serial = 0;
    DBusMessage* answer = nullptr;
    bool lost = false;
    // Serial of the Bind sent when the link was opened. An error reply to it marks the link lost.
    dbus_uint32_t bindSerial = 0;
    // Calls sent in a row (CallsOverLink), oldest first, with their answers.
    std::deque<std::pair<dbus_uint32_t, DBusMessage*>> row;

    // Stores a reply in the first entry of the row with its serial that has no answer yet; false
    // if none matches.
    bool TakeRowAnswer(DBusMessage* in) {
        const dbus_uint32_t to = dbus_message_get_reply_serial(in);
        for (auto& [sent, answer] : row) {
            if (sent == to && !answer) {
                answer = in;
                return true;
            }
        }
        return false;
    }

    // Runs when the socket is readable, and directly after sending. It reads without blocking,
    // sorts the replies into the waiting slot or the row, and frees every other message.
    void Check() {
        // Reading a closed connection gives false, and the link counts as lost from then on.
        if (!lost && !dbus_connection_read_write(connection, 0)) lost = true;
        while (DBusMessage* in = dbus_connection_pop_message(connection)) {
            const int type = dbus_message_get_type(in);
            // A link the server would not bind is of no use: the next call
            // opens a new one.
            if (bindSerial && dbus_message_get_reply_serial(in) == bindSerial &&
                type == DBUS_MESSAGE_TYPE_ERROR) {
                lost = true;
            }
            // Only a reply or error whose reply serial is that of the waiting call fills `answer`;
            // the first such one wins.
            if (wait && !answer && dbus_message_get_reply_serial(in) == serial &&
                (type == DBUS_MESSAGE_TYPE_METHOD_RETURN || type == DBUS_MESSAGE_TYPE_ERROR)) {
                answer = in;
            } else if ((type != DBUS_MESSAGE_TYPE_METHOD_RETURN &&
                        type != DBUS_MESSAGE_TYPE_ERROR) ||
                       !TakeRowAnswer(in)) {
                // Signals, the successful reply to Bind, and replies nobody is waiting for are
                // freed here.
                dbus_message_unref(in);
            }
        }
        if (!dbus_connection_get_is_connected(connection)) lost = true;
        // A closed socket stays readable.
        if (lost) notifier->setEnabled(false);
        // A row wakes its waiter only when the oldest call is answered, because the row's answers
        // are taken strictly in order.
        if (wait && (answer || lost || (!row.empty() && row.front().second))) wait->Wake();
    }

    // The server is taken as stuck: the link is closed, and a call waiting
    // on it ends.
    void Close() {
        // The link stays in the thread's list; LinkForCall finds it lost and replaces it on the
        // next call.
        lost = true;
        notifier->setEnabled(false);
        dbus_connection_close(connection);
        if (wait) wait->Wake();
    }
};

// A thread's connections to one server, one per nesting level of its calls.
struct ThreadCallLinks {
    // Keyed by address and owner joined with '\n'. Entry i serves calls at nesting level i.
    std::unordered_map<std::string, std::vector<std::unique_ptr<Link>>> links;
    // Calls now waiting on this thread for each key; this gives the level of the next call.
    std::unordered_map<std::string, int> depth;
    ~ThreadCallLinks() {
        for (auto& [address, list] : links) {
            for (auto& link : list) {
                // The notifier is left alone: the thread's event loop may be
                // gone by now.
                dbus_connection_close(link->connection);
                dbus_connection_unref(link->connection);
            }
        }
    }
};

// Each thread has its own links, so a link's notifier and its libdbus connection are used only by
// the thread that opened it.
thread_local ThreadCallLinks threadCallLinks;

// The addresses of servers that did not answer a call in time.
std::mutex stuckMutex;
// Shared by every thread and never emptied: once stuck, an address stays refused for the life of
// the process.
std::set<std::string> stuckAddresses;

// Each call checks this first, and the check is taken again when a link is lost, to tell a stuck
// server from a closed connection.
bool AddressStuck(const std::string& address) {
    std::lock_guard<std::mutex> lock(stuckMutex);
    return stuckAddresses.count(address) > 0;
}

// No call goes to `address` again; this thread's links to it close, and
// the calls waiting on them end.
void MarkStuck(const std::string& address) {
    {
        std::lock_guard<std::mutex> lock(stuckMutex);
        stuckAddresses.insert(address);
    }
    // The '\n' in the prefix keeps one address from matching another that merely begins with it,
    // and it matches the links of every owner.
    const std::string prefix = address + '\n';
    for (auto& [key, list] : threadCallLinks.links) {
        if (key.compare(0, prefix.size(), prefix) != 0) continue;
        for (auto& link : list) link->Close();
    }
}

// Returns null if no connection, socket or Bind can be had. The Bind is sent but not waited for:
// the server handles a link's messages in order, so Bind comes before the first call.
std::unique_ptr<Link> OpenLink(const std::string& address, const QString& owner,
                               const QString& token) {
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* c = dbus_connection_open_private(address.c_str(), &error);
    dbus_error_free(&error);
    if (!c) return nullptr;
    // A lost server then only marks the link lost, instead of ending the process.
    dbus_connection_set_exit_on_disconnect(c, FALSE);
    int fd = -1;
    if (!dbus_connection_get_unix_fd(c, &fd) || fd < 0) {
        dbus_connection_close(c);
        dbus_connection_unref(c);
        return nullptr;
    }
    // The server serves the link's calls once it knows whose they are; the
    // answer comes before any call's and is passed over.
    const QByteArray o = owner.toUtf8(), t = token.toUtf8();
    const char* ownerText = o.constData();
    const char* tokenText = t.constData();
    dbus_uint32_t bindSerial = 0;
    DBusMessage* bind = dbus_message_new_method_call(nullptr, "/", kClassObjectInterface, "Bind");
    const bool bound = bind &&
                       dbus_message_append_args(bind, DBUS_TYPE_STRING, &ownerText,
                                                DBUS_TYPE_STRING, &tokenText, DBUS_TYPE_INVALID) &&
                       dbus_connection_send(c, bind, &bindSerial);
    if (bind) dbus_message_unref(bind);
    if (!bound) {
        dbus_connection_close(c);
        dbus_connection_unref(c);
        return nullptr;
    }
    auto link = std::make_unique<Link>();
    link->connection = c;
    link->bindSerial = bindSerial;
    // The notifier has no parent; Discard deletes it, while ThreadCallLinks leaves it alone.
    link->notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
    Link* raw = link.get();
    // The notifier is the context, so Check runs on the thread the notifier belongs to and stops
    // once the notifier is deleted.
    QObject::connect(link->notifier, &QSocketNotifier::activated, link->notifier,
                     [raw] { raw->Check(); });
    return link;
}

// Unlike Close, this frees the link entirely: the notifier, the connection and the Link itself.
void Discard(std::unique_ptr<Link> link) {
    delete link->notifier;
    dbus_connection_close(link->connection);
    dbus_connection_unref(link->connection);
}

// This thread's link to `address` at its current nesting level of calls
// (opened when missing), and that level's depth counter; null when no link
// could be opened.
Link* LinkForCall(const QString& address, const QString& owner, const QString& token,
                  int*& depthOut) {
    InitLinkThreads();
    // The same address with another owner gets links of its own, each bound to its own owner.
    const std::string key = address.toStdString() + '\n' + owner.toStdString();
    std::vector<std::unique_ptr<Link>>& list = threadCallLinks.links[key];
    // Element references of an unordered_map survive rehashing, so the depth pointer handed out
    // stays valid while nested calls add keys.
    int& depth = threadCallLinks.depth[key];
    depthOut = &depth;
    const std::size_t level = static_cast<std::size_t>(depth);
    // A lost or disconnected link at this level is replaced. Erasing it moves the levels above it
    // down by one.
    if (level < list.size() &&
        (list[level]->lost || !dbus_connection_get_is_connected(list[level]->connection))) {
        Discard(std::move(list[level]));
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(level));
    }
    // The new link goes at the end. Each active level below has a link, so the end is this level.
    if (level >= list.size()) {
        std::unique_ptr<Link> link = OpenLink(address.toStdString(), owner, token);
        if (!link) return nullptr;
        list.push_back(std::move(link));
    }
    return list[level].get();
}

// Sends one call on the link; 0 when it could not be sent.
dbus_uint32_t SendCall(Link& link, const QString& path, const QString& interface,
                       const QString& member, const QVariantList& args) {
    // D-Bus serials are never zero, so 0 can mean failure: either the message could not be built,
    // an argument could not be encoded, or the send failed.
    const QByteArray p = path.toUtf8(), i = interface.toUtf8(), m = member.toUtf8();
    DBusMessage* call = dbus_message_new_method_call(nullptr, p.constData(), i.constData(),
                                                     m.constData());
    if (!call) return 0;
    if (!AppendAll(call, args)) {
        dbus_message_unref(call);
        return 0;
    }
    dbus_uint32_t serial = 0;
    // The flush is left to the caller, so CallsOverLink can send several calls before one flush.
    const bool sent = dbus_connection_send(link.connection, call, &serial);
    dbus_message_unref(call);
    return sent ? serial : 0;
}

// A missing or non-string first argument gives an empty text.
QDBusMessage ErrorFromAnswer(DBusMessage* answer) {
    const char* text = nullptr;
    DBusMessageIter it;
    const bool any = dbus_message_iter_init(answer, &it);
    if (any && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_STRING) {
        dbus_message_iter_get_basic(&it, &text);
    }
    QDBusMessage error = QDBusMessage::createError(
        QString::fromUtf8(dbus_message_get_error_name(answer)), QString::fromUtf8(text ? text : ""));
    // The texts after the first: a failure's cause.
    while (any && dbus_message_iter_next(&it) &&
           dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_STRING) {
        const char* more = nullptr;
        dbus_message_iter_get_basic(&it, &more);
        error << QString::fromUtf8(more ? more : "");
    }
    return error;
}

// `limitMs` appears only in the text; for example, member Ping at 2000 gives "The server did not
// answer Ping within 2000 ms".
QDBusMessage NoAnswer(const QString& member, int limitMs) {
    return QDBusMessage::createError(
        QLatin1String(kErrorNoAnswer),
        QStringLiteral("The server did not answer %1 within %2 ms").arg(member).arg(limitMs));
}

QDBusMessage NotAnswering() {
    return QDBusMessage::createError(QLatin1String(kErrorNoAnswer),
                                     QStringLiteral("The server does not answer"));
}

}  // namespace

// Sends the calls that `next` supplies until it gives false, keeping up to `window` of them
// unanswered at once. Returns how many succeeded before the first failure, or -1 when no link
// could be opened. For example, with answers ok, ok, error, ok it returns 2, and `error` holds the
// third answer.
int CallsOverLink(const QString& address, const QString& owner, const QString& token,
                  const QString& path, const QString& interface, const QString& member,
                  const std::function<bool(QVariantList& args)>& next, int window,
                  QDBusMessage& error, int limitMs) {
    error = QDBusMessage();
    // A server already stuck is not tried again: no call is sent and 0 is returned.
    if (AddressStuck(address.toStdString())) {
        error = NotAnswering();
        return 0;
    }
    int* depth = nullptr;
    Link* opened = LinkForCall(address, owner, token, depth);
    if (!opened) return -1;
    Link& link = *opened;
    // A window of 0 or less still sends one call at a time.
    window = std::max(1, window);
    CallWait wait(limitMs);
    link.wait = &wait;
    // A zero serial keeps Check from putting row replies into the single-answer slot.
    link.serial = 0;
    link.answer = nullptr;
    // Raised for the whole run, so calls made while this thread waits go over the next level's
    // link.
    ++*depth;
    int answered = 0;
    bool more = true, failed = false, stuck = false;
    for (;;) {
        // Keep up to `window` calls on the way; none after a failure.
        bool sent = false;
        // After a failure or a lost link nothing more is sent, but answers to calls already sent
        // are still collected.
        while (more && !failed && !link.lost && static_cast<int>(link.row.size()) < window) {
            QVariantList args;
            if (!next(args)) {
                more = false;
                break;
            }
            const dbus_uint32_t serial = SendCall(link, path, interface, member, args);
            if (!serial) {
                failed = true;
                error = QDBusMessage::createError(QLatin1String(kErrorFailed),
                                                  QStringLiteral("The call could not be sent"));
                break;
            }
            link.row.push_back({serial, nullptr});
            sent = true;
        }
        // Nothing is in flight and nothing more will be sent, so the run is over.
        if (link.row.empty()) break;
        if (sent) {
            dbus_connection_flush(link.connection);
            RunAfterSendHook();
        }
        link.Check();
        // A false result is taken as the limit having run out with the oldest call still
        // unanswered.
        if (!wait.Until([&] { return link.lost || link.row.front().second != nullptr; })) {
            stuck = true;
            break;
        }
        while (!link.row.empty() && link.row.front().second) {
            // Each answer gives the next call its whole limit.
            wait.Restart();
            DBusMessage* answer = link.row.front().second;
            link.row.pop_front();
            // Only the first error is kept, and answers after it are not counted, even when they
            // succeed.
            if (dbus_message_get_type(answer) == DBUS_MESSAGE_TYPE_ERROR) {
                if (!failed) error = ErrorFromAnswer(answer);
                failed = true;
            } else if (!failed) {
                ++answered;
            }
            dbus_message_unref(answer);
        }
        if (link.lost) break;
    }
    --*depth;
    link.wait = nullptr;
    // Answers that came for calls behind a lost or stuck one are freed and dropped, so the row is
    // empty for the link's next use.
    if (stuck || link.lost) {
        for (auto& [sent_, answer] : link.row) {
            if (answer) dbus_message_unref(answer);
        }
        link.row.clear();
    }
    // One late answer marks the address stuck for every thread, and closes this thread's other
    // links to it.
    if (stuck) {
        MarkStuck(address.toStdString());
        if (!failed) error = NoAnswer(member, limitMs);
    } else if (link.lost && !failed) {
        error = AddressStuck(address.toStdString())
                    ? NotAnswering()
                    : QDBusMessage::createError(QDBusError::Disconnected,
                                                QStringLiteral("The server closed the connection"));
    }
    return answered;
}

// False means nothing was sent, because no link could be opened or the call could not be sent.
// True means `reply` holds the answer or an error, including the errors for a stuck server and a
// closed connection.
bool CallOverLink(const QString& address, const QString& owner, const QString& token,
                  const QString& path, const QString& interface,
                  const QString& member, const QVariantList& args, QDBusMessage& reply,
                  int limitMs) {
    // A stuck server gets no call: true is returned at once with a "does not answer" error.
    if (AddressStuck(address.toStdString())) {
        reply = NotAnswering();
        return true;
    }
    int* depthOut = nullptr;
    Link* opened = LinkForCall(address, owner, token, depthOut);
    if (!opened) return false;
    Link& link = *opened;
    int& depth = *depthOut;

    const dbus_uint32_t serial = SendCall(link, path, interface, member, args);
    // No link is marked lost here, so the next call tries the same link again.
    if (!serial) return false;
    dbus_connection_flush(link.connection);
    RunAfterSendHook();

    // Wait for the reply, serving events meanwhile; a nested call on this
    // thread takes the next level's connection.
    CallWait wait(limitMs);
    link.serial = serial;
    link.answer = nullptr;
    link.wait = &wait;
    // The flush may already have read the reply: the socket is then quiet.
    link.Check();
    // Raised only around the wait, so calls made while the events are being served take the next
    // level's link.
    ++depth;
    const bool answered = wait.Until([&] { return link.lost || link.answer != nullptr; });
    --depth;
    link.wait = nullptr;
    DBusMessage* answer = link.answer;
    link.answer = nullptr;

    QDBusMessage local = QDBusMessage::createMethodCall(QString(), path, interface, member);
    // No answer within the limit: the address is marked stuck for every thread and the caller gets
    // kErrorNoAnswer.
    if (!answered) {
        MarkStuck(address.toStdString());
        reply = NoAnswer(member, limitMs);
        return true;
    }
    // Woken by a lost link. If a nested call marked the address stuck meanwhile, that is what the
    // caller is told.
    if (!answer) {
        reply = AddressStuck(address.toStdString())
                    ? NotAnswering()
                    : QDBusMessage::createError(QDBusError::Disconnected,
                                                QStringLiteral("The server closed the connection"));
        return true;
    }
    if (dbus_message_get_type(answer) == DBUS_MESSAGE_TYPE_ERROR) {
        reply = ErrorFromAnswer(answer);
    } else {
        QVariantList values;
        // An argument type links never carry ends the read; the reply then keeps the values read
        // before it.
        ReadAll(answer, values);
        reply = local.createReply(values);
    }
    dbus_message_unref(answer);
    return true;
}

}  // namespace kbus
