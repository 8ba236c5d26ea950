/*
 * Serves method calls on served objects over private D-Bus peer links. One listening server and
 * one loop thread poll the server's watches and every link's watches, accept links, read calls and
 * send replies. A link must Bind to a client name with a token that `check` accepts, within
 * kProveMs and within the per-client and per-process link shares, before any other call is taken.
 * A bound link's calls go through its Queue and run in order on a WorkerPool thread, which serves
 * them through Serve and the CallTable. The worker hands its answers back to the loop through a
 * mutex-guarded list and a wake pipe. Replies of calls with deferred events are held until the
 * client has handled those events, and answers still go out in the order the calls came.
 */
#include "CallLink.h"

#include <dbus/dbus.h>

#include <QDBusError>
#include <algorithm>
#include <chrono>
#include <deque>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "LinkSupport.h"
#include "Server.h"
#include "CaughtFailure.h"

namespace kbus {

namespace {

// Both strings are converted to UTF-8 byte arrays that stay alive for the call. The new error
// reply is owned by the caller, who must send it or unref it.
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
    // Reset first, so every early error return below reports no deferral.
    deferred = false;
    const QString path = QString::fromUtf8(dbus_message_get_path(call));
    const char* iface = dbus_message_get_interface(call);
    const QString member = QString::fromUtf8(dbus_message_get_member(call));
    QString holder;
    // On a hit, Find writes the object's owning client into `holder`.
    const std::shared_ptr<ServedObject> object = table.Find(path, holder);
    if (!object) {
        return ErrorTo(call, QDBusError::errorString(QDBusError::UnknownObject),
                       QStringLiteral("No such object: ") + path);
    }
    // A client that knows the path of another client's object still gets only the not-held error.
    if (holder != owner) {
        return ErrorTo(call, QLatin1String(kErrorNotHeld), NotHeldText(path));
    }
    // A call with no interface header is accepted; one that names a different interface is
    // refused.
    if (iface && interface != QLatin1String(iface)) {
        return ErrorTo(call, QDBusError::errorString(QDBusError::UnknownInterface),
                       QStringLiteral("No such interface: ") + QString::fromUtf8(iface));
    }
    QVariantList args;
    if (!ReadLinkArguments(call, args)) {
        return ErrorTo(call, QDBusError::errorString(QDBusError::InvalidArgs),
                       QStringLiteral("Unexpected arguments"));
    }
    // Rebuilt as a Qt method call with an empty service, so the served object sees an ordinary
    // call to `member` at `path`.
    QDBusMessage message = QDBusMessage::createMethodCall(QString(), path, interface, member);
    message.setArguments(args);
    QDBusMessage reply;
    // Asked before the call runs. Events the handler emits from here on fall into the batch that
    // the caller closes with EndEventBatch.
    deferred = object->DefersEvents(member);
    BeginEventBatch();
    try {
        reply = object->Handle(message);
    } catch (...) {
        // Any exception from the handler is logged and becomes a kErrorFailed reply naming the
        // member, so it never unwinds the worker thread.
        kcommon::LogCaughtFailure("serving a call on a call link");
        return ErrorTo(call, QLatin1String(kErrorFailed),
                       QStringLiteral("Method '%1' failed").arg(member));
    }
    // Only a ReplyMessage becomes a method return; any other reply type takes the error path
    // below.
    if (reply.type() == QDBusMessage::ReplyMessage) {
        DBusMessage* r = dbus_message_new_method_return(call);
        // If `r` could not be allocated, null is returned and Reply sends nothing. Reply arguments
        // that cannot be encoded are replaced by a "Bad reply" error.
        if (r && !AppendLinkArguments(r, reply.arguments())) {
            dbus_message_unref(r);
            return ErrorTo(call, QLatin1String(kErrorFailed), QStringLiteral("Bad reply"));
        }
        return r;
    }
    // A failure's cause (its key and text) goes with it.
    DBusMessage* error = ErrorTo(call, reply.errorName(), reply.errorMessage());
    // If the handler's arguments cannot be appended, a bare error with the same name and text is
    // sent instead.
    if (error && !AppendLinkArguments(error, reply.arguments())) {
        dbus_message_unref(error);
        return ErrorTo(call, reply.errorName(), reply.errorMessage());
    }
    return error;
}

// Links that have not proved who they are, and all links, at most; a link
// must prove itself within kProveMs.
constexpr std::size_t kMaxUnproved = 32;
// Accept refuses links past this count; dropped links still count until the same loop step's
// Sweep.
constexpr std::size_t kMaxLinks = 512;
constexpr auto kProveMs = std::chrono::milliseconds(5000);
// Size of the default pool that State creates; Start may replace it with a pool it is given.
constexpr int kMaxWorkers = 256;
// What one client may take of them (its call threads and its links), and
// one process, however many clients it has.
constexpr int kMaxWorkersPerClient = 32;
constexpr int kMaxWorkersPerProcess = 64;
// RoomFor counts these among bound, live links only.
constexpr std::size_t kMaxLinksPerClient = 64;
constexpr std::size_t kMaxLinksPerProcess = 128;
// Answered calls of a link held back until the client has handled their
// events, at most.
constexpr std::size_t kMaxHeldAnswers = 64;

}  // namespace

// Returns the call's own signature when it is set or when there are no arguments. Otherwise it
// builds one letter per argument from its Qt type, with '?' for any type not listed. For example,
// the arguments ("a", 2, true) give "sib".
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

// Insert, Remove and Find each take mutex_, so the loop thread and the worker threads may use the
// table at the same time.
void CallTable::Insert(const QString& path, std::shared_ptr<ServedObject> object,
                       const QString& owner) {
    std::lock_guard<std::mutex> lock(mutex_);
    objects_.insert(path, Entry{std::move(object), owner});
}

void CallTable::Remove(const QString& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    objects_.remove(path);
}

// On a miss it returns null and leaves `owner` untouched. On a hit, the returned shared_ptr keeps
// the object alive for a running call even if Remove runs meanwhile.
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
        // `call` is owned by the queue until a worker takes it. `owner` is the link's owner when
        // the call arrived, so a later rebind does not change whose call it is.
        struct Waiting {
            DBusMessage* call;
            QString owner;
        };
        std::mutex mutex;
        std::deque<Waiting> calls;
        // True while a worker drains this queue. Receive and the worker test and set it under
        // `mutex`, so at most one worker runs a link's calls at a time.
        bool running = false;
        // Releases calls that were queued but never run.
        ~Queue() {
            for (const Waiting& w : calls) dbus_message_unref(w.call);
        }
    };
    // Owned by the loop thread. The Queue is shared so that a worker keeps it alive after Sweep
    // forgets the Link.
    struct Link {
        DBusConnection* connection = nullptr;
        // Kept current by the add and remove callbacks that Accept installs.
        std::vector<DBusWatch*> watches;
        // Accept time, against which the loop measures kProveMs.
        std::chrono::steady_clock::time_point since;
        QString owner;  // set once the client has bound the link to its name
        QString process;  // whose share the link and its calls count in
        // Set by Drop once the connection is closed and released. Every use of `connection` and
        // `watches` checks it first.
        bool dropped = false;
        std::shared_ptr<Queue> queue = std::make_shared<Queue>();
    };
    // Holds one reference each on `connection` and `call`; `reply` may be null. Free releases all
    // of them.
    struct Answer {
        DBusConnection* connection;
        DBusMessage* call;
        DBusMessage* reply;
    };

    DBusServer* server = nullptr;
    std::shared_ptr<CallTable> table;
    QString interface;
    BindCheck check;
    std::shared_ptr<WorkerPool> workers =
        WorkerPool::Create(kMaxWorkers, kMaxWorkersPerClient, kMaxWorkersPerProcess);
    // Nonblocking pipe. Any thread writes one byte through Wake, and the loop polls the read end
    // as fds[0].
    int wake[2] = {-1, -1};
    // Set by the destructor; the loop tests it before and after each poll.
    std::atomic<bool> stop{false};
    std::thread thread;

    // The loop thread's own (and Start's before it, the destructor's after).
    std::vector<DBusWatch*> serverWatches;
    std::vector<std::unique_ptr<Link>> links;

    std::mutex mutex;  // guards answers
    std::vector<Answer> answers;

    // Only leftover answers and the wake pipe are released here; the server and the links are
    // released in ~CallLinkServer.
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

    void Wake() {
        // A failed write, such as on a full pipe, is ignored; the loop then already has bytes to
        // wake on.
        const char c = 'w';
        (void)!write(wake[1], &c, 1);
    }

    // Closes the link; Sweep forgets it once no loop step can still look at it.
    void Drop(Link* link) {
        // Idempotent, so a link dropped by Accept's eviction and again by the loop step is
        // released only once.
        if (link->dropped) return;
        link->dropped = true;
        // Callbacks are cleared before the close, so libdbus no longer calls into this Link with
        // watch changes.
        dbus_connection_set_watch_functions(link->connection, nullptr, nullptr, nullptr,
                                            nullptr, nullptr);
        dbus_connection_close(link->connection);
        // Balances the reference Accept took; from here the pointer is only guarded by `dropped`.
        dbus_connection_unref(link->connection);
    }

    // Runs only at the end of a loop step, or in the destructor after the thread has joined, so no
    // Link* held by a step is left dangling.
    void Sweep() {
        std::erase_if(links, [](const std::unique_ptr<Link>& l) { return l->dropped; });
    }

    // Called by libdbus from dbus_watch_handle on the loop thread. If it returns without taking a
    // reference, libdbus closes the new connection.
    void Accept(DBusConnection* connection) {
        // Who is at the other end, before anything is spent on the link.
        if (stop || !PeerIsThisUser(connection) || links.size() >= kMaxLinks) return;
        std::vector<Link*> unproved;
        for (const auto& l : links) {
            if (l->owner.isEmpty() && !l->dropped) unproved.push_back(l.get());
        }
        // A crowd of links that never prove themselves: the oldest goes.
        if (unproved.size() >= kMaxUnproved) Drop(unproved.front());
        // If allocation throws, no reference has been taken yet and the connection is left to
        // libdbus.
        try {
            auto link = std::make_unique<Link>();
            link->connection = connection;
            link->since = std::chrono::steady_clock::now();
            links.push_back(std::move(link));
        } catch (const std::exception&) {
            return;
        }
        Link* link = links.back().get();
        // Taken only after the Link is stored, so Drop's unref always has a matching reference.
        dbus_connection_ref(connection);
        // If the watch functions cannot be set, the link could never be polled, so it is dropped
        // at once.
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

    // Takes ownership of both messages. A null `reply` only releases the call, and a call marked
    // no-reply gets nothing sent.
    void Reply(DBusConnection* connection, DBusMessage* call, DBusMessage* reply) {
        if (reply && !dbus_message_get_no_reply(call)) {
            dbus_connection_send(connection, reply, nullptr);
        }
        if (reply) dbus_message_unref(reply);
        dbus_message_unref(call);
    }

    // Whether a link bound by `owner` of `process` stays within the shares of
    // links: per client and per process.
    bool RoomFor(const QString& owner, const QString& process) const {
        // Only bound, live links count. A client with 63 bound links may bind a 64th but not a
        // 65th; the link being bound is counted only if it was already bound.
        std::size_t byClient = 0, byProcess = 0;
        for (const auto& l : links) {
            if (l->dropped || l->owner.isEmpty()) continue;
            byClient += l->owner == owner;
            byProcess += l->process == process;
        }
        return byClient < kMaxLinksPerClient && byProcess < kMaxLinksPerProcess;
    }

    // A call read from a link, on the loop thread.
    void Receive(Link& link, DBusMessage* call) {
        // Signals, returns and errors sent by the client are discarded.
        if (dbus_message_get_type(call) != DBUS_MESSAGE_TYPE_METHOD_CALL) {
            dbus_message_unref(call);
            return;
        }
        // Bind is handled right here on the loop thread and is never queued behind the link's
        // calls.
        if (dbus_message_is_method_call(call, kClassObjectInterface, "Bind")) {
            const char* owner = nullptr;
            const char* token = nullptr;
            DBusError error;
            dbus_error_init(&error);
            // Both arguments must be strings, and `check` must accept the owner and token. The
            // strings point into `call`, which is still alive.
            const bool ok = dbus_message_get_args(call, &error, DBUS_TYPE_STRING, &owner,
                                                  DBUS_TYPE_STRING, &token, DBUS_TYPE_INVALID) &&
                            check(QString::fromUtf8(owner), QString::fromUtf8(token));
            dbus_error_free(&error);
            // The process key comes from the peer's process together with the claimed owner, for
            // the per-process shares.
            const QString process =
                ok ? ProcessKey(PeerProcess(link.connection), QString::fromUtf8(owner)) : QString();
            const bool room = ok && RoomFor(QString::fromUtf8(owner), process);
            // A later successful Bind on the same link replaces its owner and process.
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
        // Every call other than Bind on an unbound link is refused.
        if (link.owner.isEmpty()) {
            Reply(link.connection, call,
                  ErrorTo(call, QDBusError::errorString(QDBusError::AccessDenied),
                          QStringLiteral("The link is not bound to a client")));
            return;
        }
        // The worker shares this queue, so it stays alive even after the link is swept.
        const std::shared_ptr<Queue> queue = link.queue;
        {
            std::lock_guard<std::mutex> lock(queue->mutex);
            // The running worker takes this call after the earlier ones, which keeps the link's
            // order.
            if (queue->running) {
                queue->calls.push_back({call, link.owner});
                return;
            }
            queue->running = true;
        }
        DBusConnection* connection = dbus_connection_ref(link.connection);
        // Weak, so a worker that outlives State frees its answers instead of queuing them.
        std::weak_ptr<State> weak = weak_from_this();
        // A client's calls take at most its share of the threads.
        const bool queued = workers->Run(link.owner, link.process,
                                         [weak, table = table, iface = interface, queue,
                                          first = Queue::Waiting{call, link.owner}, connection] {
            // A deferred call's reply, waiting for the markers of its events.
            struct Held {
                DBusMessage* call;
                DBusMessage* reply;
                EventMarkers markers;
            };
            std::deque<Held> held;  // oldest first
            // Each Answer owns one connection reference, so another is taken per answer. It is
            // pushed under `mutex`, then the loop is woken.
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
            // Sends the oldest held reply if `Handled(wait)` reports its events handled. Otherwise
            // it returns false and the reply stays at the front.
            auto answerOldest = [&](bool wait) {
                if (!held.front().markers.Handled(wait)) return false;
                answer(held.front().call, held.front().reply);
                held.pop_front();
                return true;
            };
            // The first call is handed over by Receive; later ones come from the queue.
            Queue::Waiting next = first;
            for (;;) {
                bool deferred = false;
                // EndEventBatch closes the batch right after Serve on every path, including early
                // error returns.
                DBusMessage* reply = Serve(next.call, *table, iface, next.owner, deferred);
                EventMarkers markers = EndEventBatch();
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
                    // Sends held replies from the oldest while their events are handled, stopping
                    // at the first that is not, so the order holds.
                    while (!held.empty() && answerOldest(false)) {
                    }
                    {
                        std::lock_guard<std::mutex> lock(queue->mutex);
                        if (!queue->calls.empty() && held.size() < kMaxHeldAnswers) {
                            next = queue->calls.front();
                            queue->calls.pop_front();
                            break;
                        }
                        // `running` is cleared under the same lock Receive tests, so a call that
                        // arrives afterwards starts a new worker rather than stranding in `calls`.
                        if (queue->calls.empty() && held.empty()) {
                            queue->running = false;
                            dbus_connection_unref(connection);
                            return;
                        }
                    }
                    // Either calls wait but `held` is full, or no calls wait but replies are held;
                    // either way it waits for the oldest to be handled.
                    answerOldest(true);
                }
            }
        });
        // No other call can have been queued meanwhile, since Receive runs only on the loop
        // thread. Clearing `running` lets the next call try again.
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

    // The list is swapped out under the lock, so workers are not blocked while replies are sent.
    // Answers whose call is no-reply or whose link is disconnected are only freed.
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

    // Each step rebuilds the poll set from enabled watches and waits up to 1000 ms. It then drains
    // the wake pipe, dispatches watch events, sends answers, reads calls, drops dead or
    // late-unproved links, and sweeps.
    void Loop() {
        while (!stop) {
            // The wake pipe is always index 0, so fds[i] matches polled[i - 1].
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
            // On a poll error other than EINTR, the step is restarted. The 1000 ms timeout bounds
            // how late the kProveMs check can run.
            if (poll(fds.data(), fds.size(), 1000) < 0 && errno != EINTR) continue;
            if (stop) break;
            if (fds[0].revents) {
                char buffer[64];
                // The nonblocking pipe is read until a short read, which empties it.
                while (read(wake[0], buffer, sizeof buffer) == sizeof buffer) {
                }
            }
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
                if (!p.link && std::find(serverWatches.begin(), serverWatches.end(), p.watch) ==
                                   serverWatches.end()) {
                    continue;
                }
                unsigned condition = 0;
                if (r & POLLIN) condition |= DBUS_WATCH_READABLE;
                if (r & POLLOUT) condition |= DBUS_WATCH_WRITABLE;
                if (r & POLLHUP) condition |= DBUS_WATCH_HANGUP;
                if (r & (POLLERR | POLLNVAL)) condition |= DBUS_WATCH_ERROR;
                // A server watch can call Accept here, which appends to `links`. The Link objects
                // themselves never move, so Link* values stay valid.
                dbus_watch_handle(p.watch, condition);
            }
            SendAnswers();
            const auto now = std::chrono::steady_clock::now();
            for (const auto& l : links) {
                Link& link = *l;
                if (link.dropped) continue;
                // Each popped message is owned by Receive, which sends, queues or releases it.
                while (DBusMessage* call = dbus_connection_pop_message(link.connection)) {
                    Receive(link, call);
                }
                // An unbound link is dropped once kProveMs has passed since accept. For example, a
                // link accepted at t=0 and still unbound in a step at t=5.2 s is dropped.
                if (!dbus_connection_get_is_connected(link.connection) ||
                    (link.owner.isEmpty() && now - link.since > kProveMs)) {
                    Drop(&link);
                }
            }
            Sweep();
        }
    }
};

// Returns null on any setup failure. libdbus callbacks get a raw State*, while the shared State
// lets workers hold weak references.
std::unique_ptr<CallLinkServer> CallLinkServer::Start(std::shared_ptr<CallTable> table,
                                                      const QString& interface, BindCheck check,
                                                      std::shared_ptr<WorkerPool> workers) {
    InitLinkThreads();
    const QString where = LinkListenAddress();
    // Without a listen address, no server is started.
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
    if (workers) state->workers = std::move(workers);
    // On failure, State's destructor closes whichever pipe end was opened.
    if (pipe2(state->wake, O_CLOEXEC | O_NONBLOCK) != 0) return nullptr;
    DBusError error;
    dbus_error_init(&error);
    // The error detail is discarded; only a null server counts as failure.
    state->server = dbus_server_listen(where.toUtf8().constData(), &error);
    dbus_error_free(&error);
    if (!state->server) return nullptr;
    // Stays valid because the returned object owns State until its destructor has joined the
    // thread.
    State* s = state.get();
    dbus_server_set_watch_functions(
        state->server,
        [](DBusWatch* w, void* data) -> dbus_bool_t {
            static_cast<State*>(data)->serverWatches.push_back(w);
            return TRUE;
        },
        [](DBusWatch* w, void* data) { std::erase(static_cast<State*>(data)->serverWatches, w); },
        nullptr, s, nullptr);
    dbus_server_set_new_connection_function(
        state->server,
        [](DBusServer*, DBusConnection* connection, void* data) {
            static_cast<State*>(data)->Accept(connection);
        },
        s, nullptr);
    std::unique_ptr<CallLinkServer> result(new CallLinkServer);
    // The address clients connect to is read back from the listening server; it stays empty if
    // none is returned.
    if (char* address = dbus_server_get_address(state->server)) {
        result->address_ = QString::fromUtf8(address);
        dbus_free(address);
    }
    try {
        state->thread = std::thread([s] { s->Loop(); });
    } catch (const std::exception&) {
        // The pipe is closed later by State's destructor.
        dbus_server_disconnect(state->server);
        dbus_server_unref(state->server);
        return nullptr;
    }
    result->state_ = std::move(state);
    return result;
}

// The loop is stopped and joined before anything else, so nothing else touches `links`. Remaining
// answers are sent last; their links are already closed, so those answers are only freed.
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

}  // namespace kbus
