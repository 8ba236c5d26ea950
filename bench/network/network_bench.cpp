// Monitor lines per second out of an AGW byte stream, and lines per second
// through the APRS-IS client from a loopback server.
#include <benchmark/benchmark.h>

#include <atomic>
#include <string>
#include <thread>

#include "../../tests/peers/agw_fake/AgwFake.h"
#include "transport/Agw.h"
#include "transport/AprsIs.h"

namespace {

// 100 monitored frames as the engine sends them, fed in TCP-sized pieces.
void BM_AgwMonitorLines(benchmark::State& state) {
    std::string stream;
    for (int i = 0; i < 100; ++i) {
        stream += peers::AgwMonitoredFrame("N0CALL-" + std::to_string(i % 16), "APRS",
                                           "WIDE1-1,WIDE2-1", "!4903.50N/07201.75W-Test station");
    }
    const std::size_t piece = 1460;
    std::size_t lines = 0;
    for (auto _ : state) {
        talvero::AgwFrameReader reader;
        for (std::size_t at = 0; at < stream.size(); at += piece) {
            reader.Feed(std::string_view(stream).substr(at, piece),
                        [&](const unsigned char* header, std::string_view data) {
                            if (auto line = talvero::AgwFrameLine(header, data)) {
                                benchmark::DoNotOptimize(line->data());
                                ++lines;
                            }
                            return true;
                        });
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(lines));
}
BENCHMARK(BM_AgwMonitorLines);

// A server writes batches of 1000 lines; each iteration waits until the
// client's reader has handed all of them on.
void BM_AprsIsLinesFromLoopback(benchmark::State& state) {
    peers::Listener listener;
    std::atomic<std::size_t> received{0};
    talvero::AprsIsClient client({[&](std::string_view) { received.fetch_add(1); }, {}});
    if (!client.Open("127.0.0.1", listener.Port())) {
        state.SkipWithError("no connection");
        return;
    }
    peers::Connection server = listener.Accept(5000);
    std::string batch;
    for (int i = 0; i < 1000; ++i) {
        batch += "N0CALL-" + std::to_string(i % 16) +
                 ">APRS,TCPIP*,qAC,T2TEST:!4903.50N/07201.75W-Test station\r\n";
    }
    std::size_t expected = 0;
    for (auto _ : state) {
        expected += 1000;
        server.Send(batch);
        while (received.load() < expected) std::this_thread::yield();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(expected));
    client.Close();
}
BENCHMARK(BM_AprsIsLinesFromLoopback)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
