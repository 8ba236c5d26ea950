// Position reports through the RF handlers (ReportSink::ReportPos) into the
// station tree, the station store and the map model: 10,000 distinct
// stations, then 100,000 updates of them. Every report gets a pushpin.
// Run with QT_QPA_PLATFORM=offscreen.

#include <MapControl.h>

#include <QApplication>
#include <QRandomGenerator>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <memory>
#include <string>
#include <vector>

#include "core/DialogVars.h"
#include "core/Settings.h"
#include "stations/ReportSink.h"
#include "stations/StationTree.h"

namespace {

constexpr int kStations = 10000;
constexpr int kUpdates = 100000;

// Makes call signs such as A100000-0. The number 100000+i makes each one distinct, and the shuffle
// uses the global generator, so the order changes from run to run.
std::vector<std::string> Calls() {
  std::vector<std::string> calls;
  for (int i = 0; i < kStations; ++i)
    calls.push_back(std::string(1, char('A' + i % 26)) + std::to_string(100000 + i) + "-" +
                    std::to_string(i % 16));
  std::shuffle(calls.begin(), calls.end(), *QRandomGenerator::global());
  return calls;
}

// Builds a shown RF station tree and map and wires a ReportSink to them. sink is declared last, so
// it is destroyed first, while the store, tree and map it points to still exist.
struct Window {
  Window() {
    tree.AddRoot(kSourceRF, StationTreeView::RootCaption(kSourceRF));
    tree.AddSourceFolders(kSourceRF, true);
    tree.resize(300, 800);
    tree.show();
    map.resize(800, 600);
    map.newMap(1);
    map.show();
    QCoreApplication::processEvents();
    ReportTargets t;
    t.stations = &stations;
    t.tree = &tree;
    t.map = &map;
    // trackedLabelState always returns 1, and rawData keeps only the latest line.
    t.trackedLabelState = [] { return 1; };
    t.rawData = [this](const QString& line) { lastLine = line; };
    sink = std::make_unique<ReportSink>(ReportSourceRow(kSourceRF), t);
  }
  void Report(const std::string& call, int n) {
    // Position varies with n: n = 1234 gives lat 40.234 and lon -100.457 (1234 % 777 = 457). The
    // raw line always carries the same fixed coordinates.
    const double lat = 40.0 + (n % 1000) * 0.001, lon = -100.0 - (n % 777) * 0.001;
    const std::string line = call + ">APRS,WIDE1-1:!4000.00N/10000.00W>comment";
    // The raw line goes through the sink before the position report, for each report.
    sink->ReportRawData(line);
    sink->ReportPos(call, "APRS", "WIDE1-1,WIDE2-1", lat, lon, "Car", "comment");
  }
  StationStore stations = NewStationStore();
  StationTreeView tree;
  mapctl::MapControl map;
  QString lastLine;
  std::unique_ptr<ReportSink> sink;
};

// Sets RF names, the track setting and the RF symbol flag before any window is built.
void Setup() {
  AppSettings.Set("ShowRFNames", "1");
  AppSettings.Set("PlayTrack", "False");
  vars::commDialog.bAddRFSymbol = true;
}

void BM_NewStations(benchmark::State& state) {
  Setup();
  const auto calls = Calls();
  for (auto _ : state) {
    // Building and later destroying the window happen while timing is paused, so only the reports
    // are measured.
    state.PauseTiming();
    auto w = std::make_unique<Window>();
    state.ResumeTiming();
    for (int i = 0; i < kStations; ++i) w->Report(calls[i], i);
    state.PauseTiming();
    // Each distinct call should add one pushpin, so the map must hold exactly kStations.
    if (w->map.map().pushpinCount() != kStations) state.SkipWithError("pushpin count");
    w.reset();
    state.ResumeTiming();
  }
  state.counters["reports/s"] =
      benchmark::Counter(double(kStations) * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_Updates(benchmark::State& state) {
  Setup();
  const auto calls = Calls();
  Window w;
  // Adds every station once before timing starts, so the loop below only updates known stations.
  for (int i = 0; i < kStations; ++i) w.Report(calls[i], i);
  int round = 1;
  for (auto _ : state) {
    for (int i = 0; i < kUpdates; ++i) {
      // Picks stations at random and repeats, and adding round to n moves the positions between
      // rounds.
      w.Report(calls[QRandomGenerator::global()->bounded(kStations)], i + round);
      // Runs queued window work every 1000 reports, and that time counts toward the timed loop.
      if (i % 1000 == 0) QCoreApplication::processEvents();
    }
    ++round;
  }
  // Updates must not add stations, so the RF store should still hold kStations.
  if (w.stations[kSourceRF].size() != kStations) state.SkipWithError("station count");
  state.counters["reports/s"] =
      benchmark::Counter(double(kUpdates) * state.iterations(), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_NewStations)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Updates)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  // Returns 1 when any command-line flag is not recognized, before running anything.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
