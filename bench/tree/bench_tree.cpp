// Station tree writer speed: stations with five detail nodes each, written
// through SetTreeNode (RF folder kept sorted, folder counts refreshed) into a
// shown tree, then updates of known ones.
// Targets: at least 20,000 stations/s added into a sorted folder up to
// 300,000 stations, at least 100,000 updates/s, at most 1.5 KB per station.
// Run with QT_QPA_PLATFORM=offscreen.

#include <QApplication>
#include <QDateTime>
#include <QRandomGenerator>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <memory>
#include <vector>

#include "stations/StationTree.h"

namespace {

constexpr int kStations = 100000;

std::vector<QString> Calls(int count = kStations) {
  std::vector<QString> calls;
  calls.reserve(count);
  for (int i = 0; i < count; ++i)
    calls.push_back(QStringLiteral("%1%2-%3")
                        .arg(QChar(u'A' + i % 26))
                        .arg(i / 26, 5, 10, QLatin1Char('0'))
                        .arg(i % 16));
  std::shuffle(calls.begin(), calls.end(), *QRandomGenerator::global());
  return calls;
}

std::unique_ptr<StationTreeView> NewTree() {
  auto tv = std::make_unique<StationTreeView>();
  for (const QString& s : {kSourceRF, kSourceTCP}) {
    tv->AddRoot(s, StationTreeView::RootCaption(s));
    tv->AddSourceFolders(s, true);
  }
  tv->resize(300, 800);
  tv->show();
  tv->expandItem(tv->Node(kSourceRF));
  QCoreApplication::processEvents();
  return tv;
}

// One position report's tree work.
void WritePosition(StationTreeView& tv, const QString& source, const QString& call, int n) {
  const QString folder = FolderKey(source, kFolderPositions);
  const QString key = StationNodeKey(folder, call);
  tv.SetTreeNode(folder, key, call, QStringLiteral("Car"));
  const double lat = 40.0 + (n % 1000) * 0.001, lon = -100.0 - (n % 777) * 0.001;
  tv.SetTreeNode(key, DetailNodeKey(key, "Lat"), QStringLiteral("Lat: %1\u00B0").arg(lat), "Parallel");
  tv.SetTreeNode(key, DetailNodeKey(key, "Lon"), QStringLiteral("Lon: %1\u00B0").arg(lon), "Parallel");
  tv.SetTreeNode(key, DetailNodeKey(key, "Path"), QStringLiteral("Path: WIDE1-1,WIDE2-1"), "Path");
  tv.SetTreeNode(key, DetailNodeKey(key, "Comment"), QStringLiteral("comment %1").arg(n % 50), "Info");
  tv.SetTreeNode(key, DetailNodeKey(key, "Received"),
                 QStringLiteral("Received: 14/12/2026 18:%1").arg(n % 3600), "Received");
  tv.RefreshFolderCount(source, kFolderPositions);
}

// Heap in use, with the blocks malloc maps on their own.
size_t HeapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

void BM_AddStations(benchmark::State& state) {
  const QString source = state.range(0) ? kSourceRF : kSourceTCP;
  const int stations = int(state.range(1));
  const auto calls = Calls(stations);
  double bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const size_t heapBefore = HeapInUse();
    auto tv = NewTree();
    state.ResumeTiming();
    for (int i = 0; i < stations; ++i) WritePosition(*tv, source, calls[i], i);
    state.PauseTiming();
    QCoreApplication::processEvents();
    bytes = double(HeapInUse() - heapBefore) / stations;
    if (tv->Node(FolderKey(source, kFolderPositions))->childCount() != stations)
      state.SkipWithError("station count");
    tv.reset();
    state.ResumeTiming();
  }
  state.counters["stations/s"] =
      benchmark::Counter(double(stations) * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["bytes/station"] = bytes;
}

void BM_UpdateStations(benchmark::State& state) {
  const auto calls = Calls();
  const QString source = state.range(0) ? kSourceRF : kSourceTCP;
  const bool events = state.range(1) != 0;
  const bool expanded = state.range(2) != 0;
  auto tv = NewTree();
  for (int i = 0; i < kStations; ++i) WritePosition(*tv, source, calls[i], i);
  if (expanded) {
    // The operator opened the folder and a few stations in it.
    tv->expandItem(tv->Node(source));
    tv->expandItem(tv->Node(FolderKey(source, kFolderPositions)));
    for (int i = 0; i < 20; ++i)
      tv->expandItem(tv->Node(StationNodeKey(FolderKey(source, kFolderPositions), calls[i * 97])));
    QCoreApplication::processEvents();
  }
  std::vector<QString> order = calls;
  std::shuffle(order.begin(), order.end(), *QRandomGenerator::global());
  int round = 1;
  for (auto _ : state) {
    for (int i = 0; i < kStations; ++i) {
      WritePosition(*tv, source, order[i], i + round);
      if (events && i % 1000 == 0) QCoreApplication::processEvents();
    }
    ++round;
  }
  if (tv->NodeCount() != 10 + kStations * 6) state.SkipWithError("node count");
  state.counters["updates/s"] =
      benchmark::Counter(double(kStations) * state.iterations(), benchmark::Counter::kIsRate);
}

}  // namespace

// Adds: RF (sorted) or TCP folder, number of stations.
BENCHMARK(BM_AddStations)
    ->Args({1, 100000})
    ->Args({1, 300000})
    ->Args({0, 100000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
// Updates: RF (sorted) or TCP folder, whether window events are processed
// every 1000 reports, and whether the folder is open.
BENCHMARK(BM_UpdateStations)
    ->Args({1, 0, 0})
    ->Args({1, 1, 0})
    ->Args({1, 1, 1})
    ->Args({0, 0, 0})
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
