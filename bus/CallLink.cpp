#include "CallLink.h"

#include <dbus/dbus.h>

#include <QDBusError>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QSocketNotifier>
#include <atomic>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "LinkSupport.h"
#include "Server.h"

namespace kbus {

namespace {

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
        default:
            return false;
        }
    } while (dbus_message_iter_next(&it));
    return true;
}

DBusMessage* ErrorTo(DBusMessage* call, const QString& name, const QString& text) {
    const QByteArray n = name.toUtf8();
    const QByteArray t = text.toUtf8();
    return dbus_message_new_error(call, n.constData(), t.constData());
}

// Runs one call of a link on the link's thread; the reply to send.
DBusMessage* Serve(DBusMessage* call, const CallTable& table, const QString& interface) {
    const QString path = QString::fromUtf8(dbus_message_get_path(call));
    const char* iface = dbus_message_get_interface(call);
    const QString member = QString::fromUtf8(dbus_message_get_member(call));
    const std::shared_ptr<ServedObject> object = table.Find(path);
    if (!object) {
        return ErrorTo(call, QDBusError::errorString(QDBusError::UnknownObject),
                       QStringLiteral("No such object: ") + path);
    }
    if (iface && interface != QLatin1String(iface)) {
        return ErrorTo(call, QDBusError::errorString(QDBusError::UnknownInterface),
                       QStringLiteral("No such interface: ") + QString::fromUtf8(iface));
    }
    QVariantList args;
    if (!ReadAll(call, args)) {
        return ErrorTo(call, QDBusError::errorString(QDBusError::InvalidArgs),
                       QStringLiteral("Unexpected arguments"));
    }
    QDBusMessage message = QDBusMessage::createMethodCall(QString(), path, interface, member);
    message.setArguments(args);
    const QDBusMessage reply = object->Handle(message);
    if (reply.type() == QDBusMessage::ReplyMessage) {
        DBusMessage* r = dbus_message_new_method_return(call);
        if (r && !AppendAll(r, reply.arguments())) {
            dbus_message_unref(r);
            return ErrorTo(call, QLatin1String(kErrorFailed), QStringLiteral("Bad reply"));
        }
        return r;
    }
    return ErrorTo(call, reply.errorName(), reply.errorMessage());
}

// One thread per connection: reads a call, runs it, replies, and so on
// until the client goes.
void ServeLink(DBusConnection* connection, std::shared_ptr<CallTable> table, QString interface) {
    while (dbus_connection_read_write(connection, -1)) {
        while (DBusMessage* call = dbus_connection_pop_message(connection)) {
            if (dbus_message_get_type(call) == DBUS_MESSAGE_TYPE_METHOD_CALL) {
                DBusMessage* reply = Serve(call, *table, interface);
                if (reply && !dbus_message_get_no_reply(call)) {
                    dbus_connection_send(connection, reply, nullptr);
                    dbus_connection_flush(connection);
                }
                if (reply) dbus_message_unref(reply);
            }
            dbus_message_unref(call);
        }
        if (!dbus_connection_get_is_connected(connection)) break;
    }
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
}

}  // namespace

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

void CallTable::Insert(const QString& path, std::shared_ptr<ServedObject> object) {
    std::lock_guard<std::mutex> lock(mutex_);
    objects_.insert(path, std::move(object));
}

void CallTable::Remove(const QString& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    objects_.remove(path);
}

std::shared_ptr<ServedObject> CallTable::Find(const QString& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return objects_.value(path);
}

// The listening socket, served by one thread that only accepts.
struct CallLinkServer::State {
    DBusServer* server = nullptr;
    std::shared_ptr<CallTable> table;
    QString interface;
    std::mutex mutex;
    std::vector<DBusWatch*> watches;
    std::vector<DBusConnection*> links;  // to shut down when the server stops
    int wake[2] = {-1, -1};
    std::atomic<bool> stop{false};
    std::thread acceptor;

    void Loop() {
        while (!stop) {
            std::vector<pollfd> fds{{wake[0], POLLIN, 0}};
            std::vector<DBusWatch*> polled;
            {
                std::lock_guard<std::mutex> lock(mutex);
                for (DBusWatch* w : watches) {
                    if (!dbus_watch_get_enabled(w)) continue;
                    fds.push_back({dbus_watch_get_unix_fd(w), POLLIN, 0});
                    polled.push_back(w);
                }
            }
            if (poll(fds.data(), fds.size(), 500) < 0) continue;
            if (stop) break;
            for (std::size_t i = 1; i < fds.size(); ++i) {
                if (fds[i].revents) dbus_watch_handle(polled[i - 1], DBUS_WATCH_READABLE);
            }
        }
    }
};

std::unique_ptr<CallLinkServer> CallLinkServer::Start(std::shared_ptr<CallTable> table,
                                                      const QString& interface) {
    InitLinkThreads();
    auto state = std::make_shared<State>();
    state->table = std::move(table);
    state->interface = interface;
    const QByteArray where = (QStringLiteral("unix:tmpdir=") + LinkListenDirectory()).toUtf8();
    DBusError error;
    dbus_error_init(&error);
    state->server = dbus_server_listen(where.constData(), &error);
    dbus_error_free(&error);
    if (!state->server) return nullptr;
    if (pipe(state->wake) != 0) {
        dbus_server_disconnect(state->server);
        dbus_server_unref(state->server);
        return nullptr;
    }
    State* s = state.get();
    dbus_server_set_watch_functions(
        state->server,
        [](DBusWatch* w, void* data) -> dbus_bool_t {
            auto* st = static_cast<State*>(data);
            std::lock_guard<std::mutex> lock(st->mutex);
            st->watches.push_back(w);
            return TRUE;
        },
        [](DBusWatch* w, void* data) {
            auto* st = static_cast<State*>(data);
            std::lock_guard<std::mutex> lock(st->mutex);
            std::erase(st->watches, w);
        },
        nullptr, s, nullptr);
    dbus_server_set_new_connection_function(
        state->server,
        [](DBusServer*, DBusConnection* connection, void* data) {
            auto* st = static_cast<State*>(data);
            dbus_connection_ref(connection);  // the link thread's
            {
                std::lock_guard<std::mutex> lock(st->mutex);
                std::erase_if(st->links, [](DBusConnection* c) {
                    if (dbus_connection_get_is_connected(c)) return false;
                    dbus_connection_unref(c);
                    return true;
                });
                dbus_connection_ref(connection);  // the list's
                st->links.push_back(connection);
            }
            std::thread(ServeLink, connection, st->table, st->interface).detach();
        },
        s, nullptr);
    std::unique_ptr<CallLinkServer> result(new CallLinkServer);
    if (char* address = dbus_server_get_address(state->server)) {
        result->address_ = QString::fromUtf8(address);
        dbus_free(address);
    }
    state->acceptor = std::thread([s] { s->Loop(); });
    result->state_ = std::move(state);
    return result;
}

CallLinkServer::~CallLinkServer() {
    state_->stop = true;
    const char c = 'q';
    (void)!write(state_->wake[1], &c, 1);
    state_->acceptor.join();
    dbus_server_disconnect(state_->server);
    dbus_server_unref(state_->server);
    std::lock_guard<std::mutex> lock(state_->mutex);
    for (DBusConnection* c : state_->links) {
        // Ends the link's thread once its call (if any) is done.
        int fd = -1;
        if (dbus_connection_get_unix_fd(c, &fd)) shutdown(fd, SHUT_RDWR);
        dbus_connection_unref(c);
    }
    state_->links.clear();
    close(state_->wake[0]);
    close(state_->wake[1]);
}

namespace {

// One connection of a thread to a server, watched by the thread's event
// loop for as long as it is open.
struct Link {
    DBusConnection* connection = nullptr;
    QSocketNotifier* notifier = nullptr;
    // The call waiting on this connection, if any.
    dbus_uint32_t serial = 0;
    DBusMessage* answer = nullptr;
    bool lost = false;
    QEventLoop* loop = nullptr;

    void Check() {
        if (!dbus_connection_read_write(connection, 0)) lost = true;
        while (DBusMessage* in = dbus_connection_pop_message(connection)) {
            const int type = dbus_message_get_type(in);
            if (loop && !answer && dbus_message_get_reply_serial(in) == serial &&
                (type == DBUS_MESSAGE_TYPE_METHOD_RETURN || type == DBUS_MESSAGE_TYPE_ERROR)) {
                answer = in;
            } else {
                dbus_message_unref(in);
            }
        }
        if (!dbus_connection_get_is_connected(connection)) lost = true;
        // A closed socket stays readable.
        if (lost) notifier->setEnabled(false);
        if (loop && (answer || lost)) loop->quit();
    }
};

// A thread's connections to one server, one per nesting level of its calls.
struct ThreadCallLinks {
    std::unordered_map<std::string, std::vector<std::unique_ptr<Link>>> links;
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

thread_local ThreadCallLinks threadCallLinks;

std::unique_ptr<Link> OpenLink(const std::string& address) {
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* c = dbus_connection_open_private(address.c_str(), &error);
    dbus_error_free(&error);
    if (!c) return nullptr;
    dbus_connection_set_exit_on_disconnect(c, FALSE);
    int fd = -1;
    if (!dbus_connection_get_unix_fd(c, &fd) || fd < 0) {
        dbus_connection_close(c);
        dbus_connection_unref(c);
        return nullptr;
    }
    auto link = std::make_unique<Link>();
    link->connection = c;
    link->notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
    Link* raw = link.get();
    QObject::connect(link->notifier, &QSocketNotifier::activated, link->notifier,
                     [raw] { raw->Check(); });
    return link;
}

void Discard(std::unique_ptr<Link> link) {
    delete link->notifier;
    dbus_connection_close(link->connection);
    dbus_connection_unref(link->connection);
}

}  // namespace

bool CallOverLink(const QString& address, const QString& path, const QString& interface,
                  const QString& member, const QVariantList& args, QDBusMessage& reply) {
    InitLinkThreads();
    const std::string key = address.toStdString();
    std::vector<std::unique_ptr<Link>>& list = threadCallLinks.links[key];
    int& depth = threadCallLinks.depth[key];
    const std::size_t level = static_cast<std::size_t>(depth);
    if (level < list.size() &&
        (list[level]->lost || !dbus_connection_get_is_connected(list[level]->connection))) {
        Discard(std::move(list[level]));
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(level));
    }
    if (level >= list.size()) {
        std::unique_ptr<Link> link = OpenLink(key);
        if (!link) return false;
        list.push_back(std::move(link));
    }
    Link& link = *list[level];

    const QByteArray p = path.toUtf8(), i = interface.toUtf8(), m = member.toUtf8();
    DBusMessage* call = dbus_message_new_method_call(nullptr, p.constData(), i.constData(),
                                                     m.constData());
    if (!call) return false;
    if (!AppendAll(call, args)) {
        dbus_message_unref(call);
        return false;
    }
    dbus_uint32_t serial = 0;
    const bool sent = dbus_connection_send(link.connection, call, &serial);
    dbus_message_unref(call);
    if (!sent) return false;
    dbus_connection_flush(link.connection);

    // Wait for the reply, serving events meanwhile; a nested call on this
    // thread takes the next level's connection.
    QEventLoop loop;
    link.serial = serial;
    link.answer = nullptr;
    link.loop = &loop;
    ++depth;
    if (!link.lost) loop.exec(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    --depth;
    link.loop = nullptr;
    DBusMessage* answer = link.answer;
    link.answer = nullptr;

    QDBusMessage local = QDBusMessage::createMethodCall(QString(), path, interface, member);
    if (!answer) {
        reply = QDBusMessage::createError(QDBusError::Disconnected,
                                          QStringLiteral("The server closed the connection"));
        return true;
    }
    if (dbus_message_get_type(answer) == DBUS_MESSAGE_TYPE_ERROR) {
        const char* text = nullptr;
        DBusMessageIter it;
        if (dbus_message_iter_init(answer, &it) &&
            dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_STRING) {
            dbus_message_iter_get_basic(&it, &text);
        }
        reply = QDBusMessage::createError(QString::fromUtf8(dbus_message_get_error_name(answer)),
                                          QString::fromUtf8(text ? text : ""));
    } else {
        QVariantList values;
        ReadAll(answer, values);
        reply = local.createReply(values);
    }
    dbus_message_unref(answer);
    return true;
}

}  // namespace kbus
