// The event link alone: events per second one way, from a sending thread to
// a listener served by the Qt event loop, against a bare libdbus one-way
// send between the same two threads in the same run. Reported: both rates
// and their ratio (the event link's cost over the bare transport).
//
// Run: build/bench/bus/event_link_bench
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <dbus/dbus.h>
#include <poll.h>
#include <string>
#include <thread>

#include "EventLink.h"
#include "LinkSupport.h"
#include "SenderThread.h"

namespace {

constexpr long kEvents = 200000;
const char kLine[] = "N0CALL-9>APRS,WIDE1-1,WIDE2-1,qAR,N1CALL:!4903.50N/07201.75W-Test station";

// Our link: EventLinkCaller on a thread, EventListener on this one.
double EventLinkRate() {
    long handled = 0;
    kbus::EventListener* listener =
        kbus::EventListener::Create([&](const kbus::LinkEvent&) { ++handled; }, nullptr);
    if (!listener) return 0;
    const QString address = listener->Address();
    QElapsedTimer clock;
    clock.start();
    kbustest::SenderThread sender([address](const std::atomic<bool>&) {
        const kbus::EventSend send = kbus::EventLinkCaller(
            address, QStringLiteral("/Sink/1"), QStringLiteral("Talvero._IAprsparserEvents"));
        const QVariantList args{QString::fromLatin1(kLine)};
        for (long i = 0; i < kEvents; ++i) send(QStringLiteral("ReportRawData"), args);
    });
    while (handled < kEvents) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    // The sender's last marker is answered here while it ends.
    sender.Finish();
    delete listener;
    return double(kEvents) / seconds;
}

// Bare libdbus: the same message, sent one way and flushed each time, read
// by a thread that only pops and counts.
double BareRate() {
    kbus::InitLinkThreads();
    DBusError error;
    dbus_error_init(&error);
    const QByteArray where = kbus::LinkListenAddress().toUtf8();
    DBusServer* server = dbus_server_listen(where.constData(), &error);
    if (!server) return 0;
    std::atomic<DBusConnection*> accepted{nullptr};
    static DBusWatch* watch = nullptr;
    watch = nullptr;
    dbus_server_set_watch_functions(
        server,
        [](DBusWatch* w, void*) -> dbus_bool_t {
            if (dbus_watch_get_flags(w) & DBUS_WATCH_READABLE) watch = w;
            return TRUE;
        },
        [](DBusWatch* w, void*) {
            if (w == watch) watch = nullptr;
        },
        nullptr, nullptr, nullptr);
    dbus_server_set_new_connection_function(
        server,
        [](DBusServer*, DBusConnection* c, void* data) {
            dbus_connection_ref(c);
            static_cast<std::atomic<DBusConnection*>*>(data)->store(c);
        },
        &accepted, nullptr);
    char* address = dbus_server_get_address(server);
    DBusConnection* out = dbus_connection_open_private(address, &error);
    dbus_free(address);
    if (!out) return 0;
    // The server side is accepted when its listening socket is handled.
    for (int tries = 0; !accepted && tries < 5000; ++tries) {
        if (watch && dbus_watch_get_enabled(watch)) {
            pollfd p{dbus_watch_get_unix_fd(watch), POLLIN, 0};
            if (poll(&p, 1, 1) > 0) dbus_watch_handle(watch, DBUS_WATCH_READABLE);
        }
    }
    if (!accepted) return 0;
    DBusConnection* in = accepted;
    QElapsedTimer clock;
    clock.start();
    std::thread reader([in] {
        long seen = 0;
        while (seen < kEvents && dbus_connection_read_write(in, -1)) {
            while (DBusMessage* m = dbus_connection_pop_message(in)) {
                if (dbus_message_get_type(m) == DBUS_MESSAGE_TYPE_METHOD_CALL) ++seen;
                dbus_message_unref(m);
            }
        }
    });
    for (long i = 0; i < kEvents; ++i) {
        DBusMessage* m = dbus_message_new_method_call(nullptr, "/Sink/1",
                                                      "Talvero._IAprsparserEvents",
                                                      "ReportRawData");
        const char* text = kLine;
        dbus_message_append_args(m, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID);
        dbus_message_set_no_reply(m, TRUE);
        dbus_connection_send(out, m, nullptr);
        dbus_message_unref(m);
        dbus_connection_flush(out);
    }
    reader.join();
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    dbus_connection_close(out);
    dbus_connection_unref(out);
    dbus_connection_close(in);
    dbus_connection_unref(in);
    dbus_server_disconnect(server);
    dbus_server_unref(server);
    return double(kEvents) / seconds;
}

void BM_EventLinkOneWay(benchmark::State& state) {
    double link = 0, bare = 0;
    for (auto _ : state) {
        bare = BareRate();
        link = EventLinkRate();
        state.SetIterationTime(double(kEvents) / link);
    }
    state.counters["link_events_per_s"] = link;
    state.counters["bare_events_per_s"] = bare;
    state.counters["ratio"] = bare > 0 ? link / bare : 0;
}
BENCHMARK(BM_EventLinkOneWay)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    QCoreApplication app(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
