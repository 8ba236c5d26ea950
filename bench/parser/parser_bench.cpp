// ParsePacket throughput on one core over a mixed corpus, and the heap
// allocations it makes per packet.
//
// Target: at least 6 million packets per second (items_per_second) and 0
// allocations per packet (allocs_per_packet).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "corpus.h"
#include "parser/ParsePacket.h"

namespace {

constexpr double kTargetPacketsPerSecond = 6e6;

// Counts every global operator new call; relaxed order is enough because only the total is read.
std::atomic<std::size_t> gAllocations{0};

void* Allocate(std::size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, so a zero-size request asks for one byte; a null result then
    // means failure and throws, as plain new requires.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

// Counts every event and nothing else.
class CountingSink : public talvero::EachEvent<talvero::IAprsparserEvents, CountingSink> {
public:
    std::size_t count = 0;

    // Accepts every event whatever its argument type, so the count is the only work the sink does
    // per event.
    template <class Args>
    void OnEvent(const char*, const Args&) {
        ++count;
    }
};

void BM_ParsePacket(benchmark::State& state) {
    // The corpus is built before the snapshot below, so its own allocations do not count against
    // the parser.
    const std::vector<std::string> corpus = parser_bench::MakeCorpus(2000);
    CountingSink sink;
    std::size_t i = 0;
    const std::size_t before = gAllocations.load();
    for (auto _ : state) {
        talvero::ParsePacket(corpus[i], sink);
        // Cycles through the 2000 lines, wrapping back to the first.
        if (++i == corpus.size()) i = 0;
    }
    const std::size_t allocations = gAllocations.load() - before;
    // Uses the count so the sink's work cannot be optimized away.
    benchmark::DoNotOptimize(sink.count);
    state.SetItemsProcessed(state.iterations());
    // Divides by the iteration count; any allocation made inside the timed loop raises this above
    // 0.
    state.counters["allocs_per_packet"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations());
    state.counters["events_per_packet"] =
        static_cast<double>(sink.count) / static_cast<double>(state.iterations());
    state.counters["corpus_lines"] = static_cast<double>(corpus.size());
    state.counters["target_per_second"] = kTargetPacketsPerSecond;
}
BENCHMARK(BM_ParsePacket);

}  // namespace

// Replacing the global operators sends every allocation in the program through the counter; the
// delete forms free with std::free to match malloc.
void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
// The nothrow forms count the request and return null on failure instead of throwing.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

BENCHMARK_MAIN();
