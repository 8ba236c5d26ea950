// FeedPacket through the bus with a client that handles every event: events
// per second end to end (client call, server parse, each event a call back
// to the client and its reply, then the call's reply).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <cstdio>
#include <memory>
#include <thread>
#include <unistd.h>

#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>

#include "BenchOnBus.h"
#include "Proxies.h"

namespace {

using talvero::Text;

struct CountingSink : talvero::IAprsparserEvents {
    long events = 0;
    std::size_t bytes = 0;
    void ReportPos(Text a, Text, Text, double, double, Text, Text g) override {
        ++events;
        bytes += a.size() + g.size();
    }
    void ReportPosExt(Text, Text, double, double, double, double, double) override { ++events; }
    void ReportStatus(Text, Text, Text, double, double, Text f) override {
        ++events;
        bytes += f.size();
    }
    void ReportWeather(Text, Text, Text, double, double, int, double, double, double, double,
                       double) override {
        ++events;
    }
    void ReportTime(Text, Text, double, double, int, int, int, int, int, Text, Text) override {
        ++events;
    }
    void ReportDataExt(Text, Text, double, double, int, int, int, Text) override { ++events; }
    void ReportAprsMsg(Text, Text, Text, Text, Text, Text) override { ++events; }
    void ReportPacket(Text) override { ++events; }
    void ReportInfo(Text, Text, Text, Text) override { ++events; }
    void ReportObjectItem(Text, Text, double, double, Text, int) override { ++events; }
    void ReportRawData(Text a) override {
        ++events;
        bytes += a.size();
    }
};

const QString kLines[] = {
    QStringLiteral("N0CALL-9>APRS,WIDE1-1,WIDE2-1:!4903.50N/07201.75W-Test station"),
    QStringLiteral("N0CALL>APRS:@092345z4903.50N/07201.75W_090/005g010t077r000p000P000h50b10150"),
    QStringLiteral("N0CALL-5>APRS,WIDE2-2:=4903.50N/07201.75W>088/036/A=001234 mobile"),
    QStringLiteral("N0CALL>APRS::N1CALL   :Hello there{001"),
    QStringLiteral("N0CALL>APRS:>status text"),
};

void BM_FeedPacketEvents(benchmark::State& state) {
    CountingSink sink;
    kbus::Aprsparser engine(&sink);
    std::size_t i = 0;
    for (auto _ : state) {
        engine.FeedPacket(kLines[i++ % std::size(kLines)]);
    }
    state.counters["events"] = benchmark::Counter(static_cast<double>(sink.events));
    state.counters["events/s"] =
        benchmark::Counter(static_cast<double>(sink.events), benchmark::Counter::kIsRate);
    state.counters["events/line"] =
        benchmark::Counter(static_cast<double>(sink.events) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_FeedPacketEvents)->UseRealTime()->MinTime(2.0);

// The same lines fed in a row, several calls on the way at once.
void BM_FeedPacketsInARow(benchmark::State& state) {
    CountingSink sink;
    kbus::Aprsparser engine(&sink);
    QStringList lines;
    for (int i = 0; i < 64; ++i) lines << kLines[i % std::size(kLines)];
    long fed = 0;
    for (auto _ : state) fed += engine.FeedPackets(lines);
    state.counters["lines/s"] =
        benchmark::Counter(static_cast<double>(fed), benchmark::Counter::kIsRate);
    state.counters["events/s"] =
        benchmark::Counter(static_cast<double>(sink.events), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FeedPacketsInARow)->UseRealTime()->MinTime(2.0);

// One event per call: the raw cost of a FeedPacket round trip.
void BM_FeedPacketRawOnly(benchmark::State& state) {
    CountingSink sink;
    kbus::Aprsparser engine(&sink);
    for (auto _ : state) engine.FeedPacket(QString());
    state.counters["events/s"] =
        benchmark::Counter(static_cast<double>(sink.events), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FeedPacketRawOnly)->UseRealTime()->MinTime(2.0);

// The same through the bus daemon (calls, sink and events on the session
// bus connection), for comparison with the direct connection above.
class CountingBusSink : public QDBusVirtualObject {
public:
    long events = 0;
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& event, const QDBusConnection& bus) override {
        if (event.interface().startsWith(QLatin1String("org.freedesktop.DBus."))) return false;
        ++events;
        bus.send(event.createReply());
        return true;
    }
};

void BM_FeedPacketEventsViaDaemon(benchmark::State& state) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    CountingBusSink sink;
    bus.registerVirtualObject(QStringLiteral("/BenchSink"), &sink);
    kbus::RemoteObject engine(QStringLiteral("Talvero.Aprsparser"));
    const QString server = engine.Server();
    QDBusMessage advise = QDBusMessage::createMethodCall(
        server, engine.Path(), QLatin1String(kbus::kObjectInterface), QStringLiteral("Advise"));
    advise << QVariant::fromValue(QDBusObjectPath(QStringLiteral("/BenchSink")));
    bus.call(advise);
    std::size_t i = 0;
    for (auto _ : state) {
        QDBusMessage feed = QDBusMessage::createMethodCall(
            server, engine.Path(), kbus::kAprsparserClass.Interface(), QStringLiteral("FeedPacket"));
        feed << kLines[i++ % std::size(kLines)];
        kbus::CallAndWait(bus, feed);
    }
    state.counters["events/s"] =
        benchmark::Counter(static_cast<double>(sink.events), benchmark::Counter::kIsRate);
    bus.unregisterObject(QStringLiteral("/BenchSink"));
}
BENCHMARK(BM_FeedPacketEventsViaDaemon)->UseRealTime()->MinTime(2.0);

// Plain calls: one handled at once on the server's main thread, one on a
// worker with no event sink.
void BM_CallInline(benchmark::State& state) {
    kbus::Aprsparser engine;
    for (auto _ : state) benchmark::DoNotOptimize(engine.GetTimeZoneBias());
}
BENCHMARK(BM_CallInline)->UseRealTime()->MinTime(1.0);

void BM_CallWorkerNoSink(benchmark::State& state) {
    kbus::Aprsparser engine;
    for (auto _ : state) engine.FeedPacket(QString());
}
BENCHMARK(BM_CallWorkerNoSink)->UseRealTime()->MinTime(1.0);

// The same lines with no sink: the call and the parse alone.
void BM_FeedPacketNoSink(benchmark::State& state) {
    kbus::Aprsparser engine;
    std::size_t i = 0;
    for (auto _ : state) engine.FeedPacket(kLines[i++ % std::size(kLines)]);
}
BENCHMARK(BM_FeedPacketNoSink)->UseRealTime()->MinTime(1.0);

void BM_CallInlineBlock(benchmark::State& state) {
    kbus::Aprsparser engine;
    QDBusMessage call = QDBusMessage::createMethodCall(
        engine.Object().Server(), engine.Object().Path(), kbus::kAprsparserClass.Interface(),
        QStringLiteral("GetTimeZoneBias"));
    for (auto _ : state) benchmark::DoNotOptimize(QDBusConnection::sessionBus().call(call, QDBus::Block));
}
BENCHMARK(BM_CallInlineBlock)->UseRealTime()->MinTime(1.0);

void BM_DaemonBlock(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("x.y")));
}
BENCHMARK(BM_DaemonBlock)->UseRealTime()->MinTime(1.0);

// The machine's own cost of waking another thread and back (two pipes), the
// unit the figures above are made of: on the call and event links one event
// takes one such round trip (firing thread to the client's thread and
// back); through QtDBus alone it takes about three (each side's bus thread
// relays both ways).
void BM_PipeRoundTrip(benchmark::State& state) {
    int there[2], back[2];
    if (pipe(there) != 0 || pipe(back) != 0) {
        state.SkipWithError("pipe");
        return;
    }
    std::thread peer([&] {
        char c;
        while (read(there[0], &c, 1) == 1 && c != 'q') {
            if (write(back[1], &c, 1) != 1) break;
        }
    });
    char c = 'x';
    for (auto _ : state) {
        if (write(there[1], &c, 1) != 1 || read(back[0], &c, 1) != 1) break;
    }
    c = 'q';
    (void)!write(there[1], &c, 1);
    peer.join();
    for (int fd : {there[0], there[1], back[0], back[1]}) close(fd);
}
BENCHMARK(BM_PipeRoundTrip)->UseRealTime()->MinTime(0.5);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    QCoreApplication app(argc, argv);
    return RunBenchmarksOnPrivateBus();
}
