#include "CallLink.h"

#include <dbus/dbus.h>

#include <QDBusError>
#include <QSocketNotifier>
#include <algorithm>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "LinkSupport.h"

namespace kbus {

namespace {

// One connection of a thread to a server, watched by the thread's event
// loop for as long as it is open. It is made, used and destroyed on that one
// thread, and owns what it holds: its connection, its notifier and the
// answers it has kept.
struct Link {
    DBusConnection* connection = nullptr;
    std::unique_ptr<QSocketNotifier> notifier;
    // The wait of the call on this connection, if one waits.
    CallWait* wait = nullptr;
    dbus_uint32_t serial = 0;
    DBusMessage* answer = nullptr;
    bool lost = false;
    dbus_uint32_t bindSerial = 0;
    // Calls sent in a row (CallsOverLink), oldest first, with their answers.
    std::deque<std::pair<dbus_uint32_t, DBusMessage*>> row;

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

    void Check() {
        if (!lost && !dbus_connection_read_write(connection, 0)) lost = true;
        while (DBusMessage* in = dbus_connection_pop_message(connection)) {
            const int type = dbus_message_get_type(in);
            // A link the server would not bind is of no use: the next call
            // opens a new one.
            if (bindSerial && dbus_message_get_reply_serial(in) == bindSerial &&
                type == DBUS_MESSAGE_TYPE_ERROR) {
                lost = true;
            }
            if (wait && !answer && dbus_message_get_reply_serial(in) == serial &&
                (type == DBUS_MESSAGE_TYPE_METHOD_RETURN || type == DBUS_MESSAGE_TYPE_ERROR)) {
                answer = in;
            } else if ((type != DBUS_MESSAGE_TYPE_METHOD_RETURN &&
                        type != DBUS_MESSAGE_TYPE_ERROR) ||
                       !TakeRowAnswer(in)) {
                dbus_message_unref(in);
            }
        }
        if (!dbus_connection_get_is_connected(connection)) lost = true;
        // A closed socket stays readable.
        if (lost) notifier->setEnabled(false);
        if (wait && (answer || lost || (!row.empty() && row.front().second))) wait->Wake();
    }

    // The server is taken as stuck: the link is closed, and a call waiting
    // on it ends.
    void Close() {
        lost = true;
        notifier->setEnabled(false);
        dbus_connection_close(connection);
        if (wait) wait->Wake();
    }

    Link() = default;
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;
    // On the link's own thread, also at that thread's end: the notifier
    // leaves the thread's event loop if it still runs (a notifier whose
    // thread has no event loop any more is only freed).
    ~Link() {
        notifier.reset();
        if (answer) dbus_message_unref(answer);
        for (auto& [sent, kept] : row) {
            if (kept) dbus_message_unref(kept);
        }
        if (connection) {
            dbus_connection_close(connection);
            dbus_connection_unref(connection);
        }
    }
};

// A thread's connections to one server, one per nesting level of its calls;
// they close when the thread ends.
struct ThreadCallLinks {
    std::unordered_map<std::string, std::vector<std::unique_ptr<Link>>> links;
    std::unordered_map<std::string, int> depth;
};

thread_local ThreadCallLinks threadCallLinks;

// The addresses of servers that did not answer a call in time.
std::mutex stuckMutex;
std::set<std::string> stuckAddresses;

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
    const std::string prefix = address + '\n';
    for (auto& [key, list] : threadCallLinks.links) {
        if (key.compare(0, prefix.size(), prefix) != 0) continue;
        for (auto& link : list) link->Close();
    }
}

std::unique_ptr<Link> OpenLink(const std::string& address, const QString& owner,
                               const QString& token) {
    DBusConnection* c = OpenPrivateLink(address);
    if (!c) return nullptr;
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
    link->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    Link* raw = link.get();
    QObject::connect(link->notifier.get(), &QSocketNotifier::activated, link->notifier.get(),
                     [raw] { raw->Check(); });
    return link;
}

// This thread's link to `address` at its current nesting level of calls
// (opened when missing), and that level's depth counter; null when no link
// could be opened.
Link* LinkForCall(const QString& address, const QString& owner, const QString& token,
                  int*& depthOut) {
    InitLinkThreads();
    const std::string key = address.toStdString() + '\n' + owner.toStdString();
    std::vector<std::unique_ptr<Link>>& list = threadCallLinks.links[key];
    int& depth = threadCallLinks.depth[key];
    depthOut = &depth;
    const std::size_t level = static_cast<std::size_t>(depth);
    if (level < list.size() &&
        (list[level]->lost || !dbus_connection_get_is_connected(list[level]->connection))) {
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(level));
    }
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
    const QByteArray p = path.toUtf8(), i = interface.toUtf8(), m = member.toUtf8();
    DBusMessage* call = dbus_message_new_method_call(nullptr, p.constData(), i.constData(),
                                                     m.constData());
    if (!call) return 0;
    if (!AppendLinkArguments(call, args)) {
        dbus_message_unref(call);
        return 0;
    }
    dbus_uint32_t serial = 0;
    const bool sent = dbus_connection_send(link.connection, call, &serial);
    dbus_message_unref(call);
    return sent ? serial : 0;
}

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

int CallsOverLink(const QString& address, const QString& owner, const QString& token,
                  const QString& path, const QString& interface, const QString& member,
                  const std::function<bool(QVariantList& args)>& next, int window,
                  QDBusMessage& error, int limitMs) {
    error = QDBusMessage();
    if (AddressStuck(address.toStdString())) {
        error = NotAnswering();
        return 0;
    }
    int* depth = nullptr;
    Link* opened = LinkForCall(address, owner, token, depth);
    if (!opened) return -1;
    Link& link = *opened;
    window = std::max(1, window);
    CallWait wait(limitMs);
    link.wait = &wait;
    link.serial = 0;
    link.answer = nullptr;
    ++*depth;
    int answered = 0;
    bool more = true, failed = false, stuck = false;
    for (;;) {
        // Keep up to `window` calls on the way; none after a failure.
        bool sent = false;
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
        if (link.row.empty()) break;
        if (sent) {
            dbus_connection_flush(link.connection);
            RunAfterSendHook();
        }
        link.Check();
        if (!wait.Until([&] { return link.lost || link.row.front().second != nullptr; })) {
            stuck = true;
            break;
        }
        while (!link.row.empty() && link.row.front().second) {
            // Each answer gives the next call its whole limit.
            wait.Restart();
            DBusMessage* answer = link.row.front().second;
            link.row.pop_front();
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
    if (stuck || link.lost) {
        for (auto& [sent_, answer] : link.row) {
            if (answer) dbus_message_unref(answer);
        }
        link.row.clear();
    }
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

bool CallOverLink(const QString& address, const QString& owner, const QString& token,
                  const QString& path, const QString& interface,
                  const QString& member, const QVariantList& args, QDBusMessage& reply,
                  int limitMs) {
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
    ++depth;
    const bool answered = wait.Until([&] { return link.lost || link.answer != nullptr; });
    --depth;
    link.wait = nullptr;
    DBusMessage* answer = link.answer;
    link.answer = nullptr;

    QDBusMessage local = QDBusMessage::createMethodCall(QString(), path, interface, member);
    if (!answered) {
        MarkStuck(address.toStdString());
        reply = NoAnswer(member, limitMs);
        return true;
    }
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
        ReadLinkArguments(answer, values);
        reply = local.createReply(values);
    }
    dbus_message_unref(answer);
    return true;
}

}  // namespace kbus
