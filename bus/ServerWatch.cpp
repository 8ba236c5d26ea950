/*
 * Keeps one watch per thread of the servers behind a client's objects and calls each registered
 * `onLost` callback at most once. Add stores an entry under a fresh id, listens for link notices
 * on the entry's bus connection, and watches the server's bus name with one QDBusServiceWatcher
 * per connection plus a one-off NameHasOwner query. Three routes lead to Lost: the name leaving
 * the bus, MarkStuck, and a server's link notice via LinkClosed. Lost only queues work; each
 * queued step looks its entry up by id, so Remove before delivery cancels it and a second notice
 * for the same entry finds nothing.
 */
#include "ServerWatch.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVirtualObject>
#include <QPointer>
#include <QThread>
#include <cstdio>

#include "Client.h"
#include "EventLink.h"
#include "LinkSupport.h"

namespace kbus {

namespace {

// Thread-local, so each thread has its own watch; the QPointer turns null when the watch is
// deleted with its parent, and ForThread then makes a new one.
QPointer<ServerWatch>& Slot() {
    thread_local QPointer<ServerWatch> watch;
    return watch;
}

// Receives the servers' notices that they gave up an object's event link
// (EventLink.h), on one bus connection, for the watch of this thread.
class LinkNotices : public QDBusVirtualObject {
public:
    LinkNotices(ServerWatch* watch, QObject* parent) : QDBusVirtualObject(parent), watch_(watch) {}
    QString introspect(const QString&) const override { return {}; }

    // Only a method call on the notice interface and member with three strings (object, cause key,
    // cause text) is taken; anything else returns false and stays unhandled here.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        if (message.type() != QDBusMessage::MethodCallMessage ||
            message.interface() != QLatin1String(kLinkNoticeInterface) ||
            message.member() != QLatin1String(kLinkNoticeMember) ||
            message.signature() != QLatin1String("sss")) {
            return false;
        }
        const QVariantList a = message.arguments();
        // Only the server of an object speaks for it: entries match the sender.
        watch_->LinkClosed(message.service(), a.at(0).toString(),
                           {a.at(1).toString().toStdString(), a.at(2).toString().toStdString()});
        return true;
    }

private:
    ServerWatch* watch_;
};

}  // namespace

std::function<void(const ClassIdentity&)>& NotAnsweringHandler() {
    static std::function<void(const ClassIdentity&)> handler;
    return handler;
}

ServerWatch& ServerWatch::ForThread() {
    QPointer<ServerWatch>& watch = Slot();
    if (!watch) {
        QObject* app = QCoreApplication::instance();
        // A QObject's parent must live in its thread, so the application adopts the watch only on
        // the application's thread; on any other thread it has no parent.
        watch = new ServerWatch(app && app->thread() == QThread::currentThread() ? app : nullptr);
    }
    return *watch;
}

ServerWatch* ServerWatch::Peek() { return Slot().data(); }

quint64 ServerWatch::Add(QDBusConnection& bus, const QString& server, const QString& object,
                         std::function<void(const kcommon::Cause&)> onLost) {
    // Pre-incremented, so the first id is 1 and 0 is never handed out.
    const quint64 id = ++lastId_;
    entries_.emplace(id, Entry{server, object, std::move(onLost)});
    // One LinkNotices per connection name; when registering at the notice path fails, nothing is
    // recorded, so the next Add on that connection tries again.
    if (!notices_.contains(bus.name())) {
        auto* notices = new LinkNotices(this, this);
        if (bus.registerVirtualObject(QLatin1String(kLinkNoticePath), notices))
            notices_.insert(bus.name());
        else
            delete notices;
    }
    // A server already found stuck gets no watch: the new entry's callback is queued at once with
    // the stuck cause.
    if (stuck_.contains(server)) {
        Lost(server, {kCauseServerStuck, {}});
        return id;
    }
    // Made on first use for each connection, with no name, and given names one by one as Add meets
    // them.
    QDBusServiceWatcher*& watcher = watchers_[bus.name()];
    if (!watcher) {
        watcher = new QDBusServiceWatcher(QString(), bus,
                                          QDBusServiceWatcher::WatchForUnregistration, this);
        connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this,
                [this, w = watcher](const QString& name) {
                    w->removeWatchedService(name);
                    stuck_.remove(name);
                    Lost(name, {kCauseServerEnded, {}});
                });
    }
    // Only the first Add for a server starts its watch and asks the bus.
    if (!watcher->watchedServices().contains(server)) {
        watcher->addWatchedService(server);
        // The server may have left before the watch stood.
        auto* asked = new QDBusPendingCallWatcher(
            bus.asyncCall(BusDaemonCall(QStringLiteral("NameHasOwner"), server), kCallLimitMs), this);
        connect(asked, &QDBusPendingCallWatcher::finished, this, [this, asked, server] {
            const QDBusMessage reply = asked->reply();
            asked->deleteLater();
            // Only a real reply saying the name has no owner counts; an error or timeout reply
            // leaves the entries alone.
            if (reply.type() == QDBusMessage::ReplyMessage &&
                !reply.arguments().value(0).toBool()) {
                Lost(server, {kCauseServerEnded, {}});
            }
        });
    }
    return id;
}

void ServerWatch::MarkStuck(const QString& server, const ClassIdentity& cls, const QString& what,
                            const QString& directLink) {
    // Later calls for the same server do nothing, so the stderr line and the handler run once
    // until the name leaves the bus.
    if (stuck_.contains(server)) return;
    stuck_.insert(server);
    std::fprintf(stderr, "Kestrova: the %s server %s does not answer (%s); its links are closed\n",
                 cls.appName, qPrintable(server), qPrintable(what));
    QDBusConnection::disconnectFromPeer(directLink);
    Lost(server, {kCauseServerStuck, {}});
    // Runs at once, while the entries' callbacks are still queued.
    if (NotAnsweringHandler()) NotAnsweringHandler()(cls);
}

void ServerWatch::Lost(const QString& server, const kcommon::Cause& cause, const QString* object) {
    // The loop only queues; entries are erased inside the queued steps, so entries_ does not
    // change while it is iterated.
    for (const auto& [id, entry] : entries_) {
        if (entry.server != server || (object && entry.object != *object)) continue;
        QMetaObject::invokeMethod(
            this,
            [this, id = id, cause] {
                const auto it = entries_.find(id);
                if (it == entries_.end()) return;
                // Moved out before the erase, so the callback may add or remove entries itself.
                const auto onLost = std::move(it->second.onLost);
                entries_.erase(it);
                if (onLost) onLost(cause);
            },
            Qt::QueuedConnection);
    }
}

}  // namespace kbus
