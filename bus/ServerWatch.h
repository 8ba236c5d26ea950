// What a client thread knows of the servers of its objects: which left the
// bus, which were found not answering, which gave up an object's event link,
// and whose handlers want to know.
#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <map>

#include "Classes.h"
#include "RuntimeError.h"

class QDBusServiceWatcher;

namespace kbus {

// The window's handler for a server found not answering (SetNotAnsweringHandler).
std::function<void(const ClassIdentity&)>& NotAnsweringHandler();

class ServerWatch : public QObject {
public:
    // This thread's watch, made on first use.
    static ServerWatch& ForThread();
    // This thread's watch when it has one.
    static ServerWatch* Peek();

    // Calls `onLost` once, from the event loop, when `server` leaves the bus,
    // is found not answering, or gives up the event link of `object`.
    quint64 Add(QDBusConnection& bus, const QString& server, const QString& object,
                std::function<void(const kcommon::Cause&)> onLost);
    void Remove(quint64 id) { entries_.erase(id); }

    bool Stuck(const QString& server) const { return stuck_.contains(server); }
    bool AnyStuck() const { return !stuck_.isEmpty(); }

    // A call found `server` not answering: said once, on stderr and to the
    // handler; its direct link `directLink` is dropped and every watcher of
    // its objects learns of it.
    void MarkStuck(const QString& server, const ClassIdentity& cls, const QString& what,
                   const QString& directLink);

    // `server` gave up the event link of its object `object`.
    void LinkClosed(const QString& server, const QString& object, const kcommon::Cause& cause) {
        Lost(server, cause, &object);
    }

private:
    struct Entry {
        QString server;
        QString object;
        std::function<void(const kcommon::Cause&)> onLost;
    };

    explicit ServerWatch(QObject* parent) : QObject(parent) {}

    // Each watcher of `server`'s objects (or of its one object `object`)
    // runs once, from the event loop.
    void Lost(const QString& server, const kcommon::Cause& cause, const QString* object = nullptr);

    std::map<quint64, Entry> entries_;
    QHash<QString, QDBusServiceWatcher*> watchers_;  // per bus connection
    QSet<QString> notices_;  // the bus connections LinkNotices listens on
    QSet<QString> stuck_;
    quint64 lastId_ = 0;
};

}  // namespace kbus
