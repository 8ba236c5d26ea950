// Events on their own peer-to-peer D-Bus connections, past QtDBus.
//
// The client listens on a private address; the server connects to it once
// per firing thread and sends that thread's events in frames: one one-way
// call carries many events, in order. A frame goes out with each marker and
// at the latest a few milliseconds after its first event, when the thread
// has gone quiet. Every so many events a marker follows, which the client
// answers once it has handled everything before it; a thread that has too
// many events unconfirmed waits for the oldest marker, so a slow client
// slows the thread and never makes either side hold more than a bounded
// window. The client serves those connections on the thread of its sinks,
// straight from the socket, a few milliseconds per turn of the event loop
// for all of them together. A link whose sender closed it is done: the
// client drops what it had not handled yet.
#pragma once

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "EventCodec.h"

struct DBusConnection;
struct DBusServer;
struct DBusMessage;
struct DBusWatch;

namespace kbus {

// True for the addresses the server accepts for a sink (local sockets only).
bool IsEventLinkAddress(const QString& address);

// A client that handles or confirms nothing for this long while a thread
// waits for it is stuck: the thread gives up on it.
inline constexpr int kEventStuckMs = 60000;
// How long a call's end waits for a brand-new link to greet and send its
// first frame, at most.
inline constexpr int kEventGreetMs = 250;

// The same as the event link uses it: KESTROVA_EVENT_STUCK_MS in the
// server's environment, when set to a positive number, else kEventStuckMs.
int EventStuckMs();

// The one-way message that tells a client its event link was given up, sent
// over the bus (which holds it for a client that is not running) to the
// client's bus name: LinkClosed(object path, cause key, cause text).
inline constexpr char kLinkNoticePath[] = "/kbus/notices";
inline constexpr char kLinkNoticeInterface[] = "Kestrova.EventLink";
inline constexpr char kLinkNoticeMember[] = "LinkClosed";
// The cause key of a link given up because the client answered nothing.
inline constexpr char kCauseClientStuck[] = "WINDOW_STUCK";

// Sends the notice for the object `object` to the client `client` on `bus`.
std::function<void()> LinkGiveUpNotice(QDBusConnection bus, QString client, QString object);

// Sends each event one way to the sink `path` of the client listening at
// `address`, from the firing thread, in order, in the thread's frames. The
// thread waits only while its window of events the client has not yet
// confirmed is full; a vanished client ends the wait. A client that
// confirms nothing for EventStuckMs() is given up: the link is closed and
// let go, `onGiveUp` runs, and a reader thread that fired the event ends
// and closes its port or socket (kcommon::GiveUpThisReader).
EventSend EventLinkCaller(const QString& address, const QString& path, const QString& iface,
                          std::function<void()> onGiveUp = {});

// The markers EndEventBatch sent: one per client link the batch's events
// took. Belongs to the thread that made it.
class EventMarkers {
public:
    EventMarkers() = default;
    EventMarkers(EventMarkers&& other) noexcept : sent_(std::move(other.sent_)) {
        other.sent_.clear();
    }
    EventMarkers& operator=(EventMarkers&& other) noexcept;
    EventMarkers(const EventMarkers&) = delete;
    EventMarkers& operator=(const EventMarkers&) = delete;
    ~EventMarkers();

    // True once every client has answered its marker (or is gone): every
    // event of the batch was handled. `wait`: block until then.
    bool Handled(bool wait);

private:
    friend EventMarkers EndEventBatch();
    std::vector<std::pair<DBusConnection*, unsigned>> sent_;
};

// Notes the links that events fired on this thread between BeginEventBatch
// and EndEventBatch take; EndEventBatch sends a marker on each, so the
// caller can learn when the client has handled them all.
void BeginEventBatch();
EventMarkers EndEventBatch();

// Handles at once every event that has reached this thread's listeners,
// except on links whose handler is running: after a call's reply, events
// the server sent before it come first.
void HandleArrivedEvents();

// The client end: accepts the server's connections and serves their calls
// on the thread this object lives on, also inside nested event loops. Each
// turn of the event loop handles what has arrived for a few milliseconds,
// then lets input and painting run before the rest.
class EventListener : public QObject {
public:
    // Gets every event, one by one also out of frames; the listener sends
    // the empty reply where a call wants one.
    using Handler = std::function<void(const LinkEvent& event)>;

    // Null when no address could be taken.
    static EventListener* Create(Handler handler, QObject* parent);
    ~EventListener() override;

    QString Address() const { return address_; }

    // For the watch callbacks.
    void AddWatch(DBusWatch* watch, DBusConnection* connection);
    void RemoveListenWatch(DBusWatch* watch) { std::erase(listenWatches_, watch); }
    void Accept(DBusConnection* connection);

private:
    friend void HandleArrivedEvents();
    explicit EventListener(Handler handler, QObject* parent);
    // Handles `connection`'s events until the slice is spent (sliceMs < 0:
    // what has arrived); false when some are left for later.
    bool Serve(DBusConnection* connection, const QElapsedTimer& slice, qint64 sliceMs);
    void ServeAll(qint64 sliceMs);
    void ServeLater();
    // Takes the links waiting to be accepted and lets the new ones greet,
    // each waiting at most a short while for its first frame.
    void AcceptWaiting();
    // Answers a call of `connection`, without waiting for the peer to read
    // it; false when the peer has left too many answers unread (its link
    // is dropped then).
    bool Answer(DBusConnection* connection, DBusMessage* call);
    void Drop(DBusConnection* connection);

    // Connections whose events are being handled: a nested event loop in a
    // handler leaves their later events queued until it returns.
    std::vector<DBusConnection*> serving_;

    // A frame the slice ended in: the rest of its events come first in the
    // link's next turn.
    struct PartFrame {
        DBusMessage* message = nullptr;
        const char* bytes = nullptr;
        std::size_t size = 0;
        std::size_t at = 0;
    };
    std::map<DBusConnection*, PartFrame> partFrames_;

    bool later_ = false;  // a turn to serve the rest is queued
    // The link that spent the last slice: the next turn starts after it.
    DBusConnection* spent_ = nullptr;
    Handler handler_;
    DBusServer* server_ = nullptr;
    QString address_;
    std::vector<DBusConnection*> connections_;
    std::vector<DBusWatch*> listenWatches_;  // the server's own
    std::vector<DBusConnection*> greeting_;  // accepted, not yet greeted
};

}  // namespace kbus
