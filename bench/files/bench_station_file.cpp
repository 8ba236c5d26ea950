// Loading a 100,000-line station file at delay 0 through the real engine on
// a private session bus, every report into the FL tree, store and map.
// Counters: lines/s (target at least 10,000), how long starting the load
// took (reading the file, creating the engine object) and, after that, the
// longest wait of a timer that stands for operator input (the window answers
// between lines), the 99th percentile and worst wait of posted input, the
// turns of the window's loop that window-system input waits for, and from
// the first line fed to the end: the time and the window's CPU per line.
// Run with QT_QPA_PLATFORM=offscreen.

#include <MapControl.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include "AnswerProbe.h"
#include "BenchOnBus.h"
#include "core/DialogVars.h"
#include "core/Settings.h"
#include "map/Tracks.h"
#include "stations/StationFileLoader.h"
#include "stations/StationTree.h"

namespace {

constexpr int kLines = 100000;

QByteArray StationFile() {
  const char* kinds[] = {
      "%1>APRS,WIDE1-1,WIDE2-1:!4903.50N/07201.75W-Test station",
      "%1>APRS:@092345z4903.50N/07201.75W_090/005g010t077r000p000P000h50b10150",
      "%1>APRS,WIDE2-2:=4903.50N/07201.75W>088/036/A=001234 mobile",
      "%1>APRS:>status text",
      "%1>APRS:;OBJ%2    *092345z4903.50N/07201.75W>object",
  };
  QByteArray text;
  for (int i = 0; i < kLines; ++i) {
    const QString call = QStringLiteral("K%1").arg(i % 5000);
    QString line = QString::fromLatin1(kinds[i % 5]).arg(call);
    if (i % 5 == 4) line = line.arg(i % 100);  // the object's name
    text += line.toLatin1() + "\r\n";
  }
  return text;
}

// Input from the window system is not handled inside an engine call's wait,
// only between turns of the window's own loop: it waits for the rest of the
// turn it arrived in. From the turns' lengths, the longest turn and the wait
// that 99 % of input arriving at random moments stays within.
void TurnWaits(std::vector<double> turns, double& p99Ms, double& worstMs) {
  p99Ms = worstMs = 0;
  if (turns.empty()) return;
  std::sort(turns.begin(), turns.end());
  worstMs = turns.back();
  double total = 0;
  for (double t : turns) total += t;
  // Input arriving within a turn of length L waits up to L, on average L/2;
  // 1 % of the time is spent in turns longer than the returned length.
  double longer = 0;
  for (auto t = turns.rbegin(); t != turns.rend(); ++t) {
    longer += *t;
    if (longer >= 0.01 * total) {
      p99Ms = *t;
      return;
    }
  }
}

// CPU time of the calling thread (the window's).
double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

void BM_LoadStationFile(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/stations.txt";
  {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
      state.SkipWithError("cannot write the station file");
      return;
    }
    f.write(StationFile());
  }
  vars::frmImport.bFLAdd = true;
  double worstGapMs = 0;
  double startMs = 0;
  double inputP99Ms = 0, inputWorstMs = 0;
  double turnP99Ms = 0, turnWorstMs = 0;
  double feedMs = 0, feedCpuUsPerLine = 0;
  for (auto _ : state) {
    state.PauseTiming();
    StationStore stations = NewStationStore();
    StationTreeView tree;
    tree.resize(300, 800);
    tree.show();
    mapctl::MapControl map;
    map.resize(800, 600);
    map.newMap(1);
    map.show();
    QProgressBar progress;
    TrackPinTables pins;
    TrackLineTables lines;
    StationFileTargets t;
    t.reports.stations = &stations;
    t.reports.tree = &tree;
    t.reports.map = &map;
    t.reports.addTrackPoint = [&](const QString& source, const QString& call,
                                  const mapctl::Pushpin& pin, const mapctl::Location& loc,
                                  const QString& symbol) {
      AddTrackPoint(pins, lines, source, call, pin, loc, symbol);
    };
    t.progress = &progress;
    StationFileLoader loader(t);
    // A timer standing for operator input: how late does it run?
    QElapsedTimer clock;
    qint64 last = 0;
    QTimer input;
    input.setInterval(10);
    QObject::connect(&input, &QTimer::timeout, [&] {
      const qint64 now = clock.elapsed();
      worstGapMs = std::max(worstGapMs, double(now - last));
      last = now;
    });
    QCoreApplication::processEvents();
    state.ResumeTiming();
    clock.start();
    loader.Start(path, 0);
    startMs = double(clock.elapsed());
    last = clock.elapsed();
    input.start();
    AnswerProbe probe;
    probe.Start();
    std::vector<double> turns;
    QElapsedTimer turn;
    qint64 feedBeganMs = -1;
    double feedBeganCpuMs = 0;
    while (loader.Running()) {
      turn.start();
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      turns.push_back(double(turn.nsecsElapsed()) / 1e6);
      if (feedBeganMs < 0 && loader.LinesFed() > 0) {
        feedBeganMs = clock.elapsed();
        feedBeganCpuMs = ThreadCpuMs();
      }
    }
    const qint64 endedMs = clock.elapsed();
    if (feedBeganMs >= 0 && loader.LinesFed() > 0) {
      feedMs = double(endedMs - feedBeganMs);
      feedCpuUsPerLine = (ThreadCpuMs() - feedBeganCpuMs) * 1000.0 / loader.LinesFed();
    }
    input.stop();
    probe.Stop();
    inputP99Ms = probe.PercentileMs(0.99);
    inputWorstMs = probe.WorstMs();
    TurnWaits(turns, turnP99Ms, turnWorstMs);
    state.counters["lines"] = loader.LinesFed();
  }
  state.counters["lines/s"] =
      benchmark::Counter(double(kLines) * double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["start_ms"] = startMs;
  state.counters["worst_input_wait_ms"] = worstGapMs;
  state.counters["posted_input_p99_ms"] = inputP99Ms;
  state.counters["posted_input_worst_ms"] = inputWorstMs;
  state.counters["turn_p99_ms"] = turnP99Ms;
  state.counters["feed_ms"] = feedMs;
  state.counters["feed_cpu_us_per_line"] = feedCpuUsPerLine;
  state.counters["turn_worst_ms"] = turnWorstMs;
}
BENCHMARK(BM_LoadStationFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return RunBenchmarksOnPrivateBus();
}
