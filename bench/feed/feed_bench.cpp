// A full APRS-IS feed into the window: a loopback APRS-IS server sends a
// realistic mix (positions, positions with course/speed/altitude, weather,
// status texts, objects, messages) through the real Talvero, on a private
// session bus, into the main window's TCP handlers, tree and map (a pushpin
// for every report). The server writes as fast as the link takes it.
//
// Per run: first every station once (new stations), then the same stations
// again (updates). Reported: packets per second into the window for each
// pass, the window's answer time to posted input meanwhile (worst and 99th
// percentile, in ms), and the resident memory after each pass (memory should
// follow the stations, not the packets).
//
// BM_PacedFeed offers distinct-station traffic at a steady rate instead and
// reports sustained intake, the server's backlog over time, the wait of
// posted input and the delays of the acknowledgements of a message to the
// own call sent every 10 s. BM_SoakFeed does the same for 30 minutes at
// 2,000 lines/s (FEED_SOAK_SECONDS shortens it) and prints intake, backlog,
// CPU per line and resident memory every 30 s; it is never run by the test
// suite.
//
// The window here is this program's own; bench/window runs the same mix into
// the real Kestrova program on an X display.
//
// Run with QT_QPA_PLATFORM=offscreen:  build/bench/feed/bench_feed
// (FEED_HIDDEN=1: the window is not shown, nothing is painted; FEED_NO_LOG=1:
// "LogTcpData" off, the TCP Data window keeps no lines).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "AnswerProbe.h"
#include "BenchOnBus.h"
#include "FreshSettings.h"
#include "core/DialogVars.h"
#include "core/Settings.h"
#include "core/SettingsStore.h"
#include "core/Sound.h"
#include "feed/FeedMix.h"
#include "peers/aprsis_server/AprsIsServer.h"
#include "peers/loopback/Loopback.h"
#include "links/AprsIsLink.h"
#include "shell/frmMain.h"
#include "stations/StationStore.h"

namespace {

using feedmix::AckCounters;
using feedmix::PacedServer;
using feedmix::Packet;

double ResidentMb() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

struct PassResult {
  double seconds = 0, worstMs = 0, p99Ms = 0, residentMb = 0;
  bool complete = false;
};

// Sends one pass of packets and waits until the last one is in the tree.
PassResult Pass(peers::AprsIsServer& server, frmMain& w, int stations, int round) {
  AnswerProbe probe;
  const std::string marker = "ENDMARK>APRS,TCPIP*:>end " + std::to_string(round);
  std::vector<std::string> chunks(1);
  for (int s = 0; s < stations; ++s) {
    chunks.back() += Packet(s, round) + "\r\n";
    if (chunks.back().size() > 64 * 1024) chunks.emplace_back();
  }
  chunks.back() += marker + "\r\n";

  QElapsedTimer clock;
  clock.start();
  probe.Start();
  for (auto& chunk : chunks) server.SendRaw(std::move(chunk));
  const QString want = QStringLiteral("end %1").arg(round);
  PassResult r;
  QElapsedTimer guard;
  guard.start();
  for (;;) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const StationRecord* end = FindStation(w.stores.Stations(), QStringLiteral("TCP"), "ENDMARK");
    if (end && end->Item(QStringLiteral("Status")) == want) {
      r.complete = true;
      break;
    }
    if (guard.elapsed() > 600000 || !w.links.bServerConnected()) break;
  }
  r.seconds = double(clock.nsecsElapsed()) / 1e9;
  probe.Stop();
  r.worstMs = probe.WorstMs();
  r.p99Ms = probe.PercentileMs(0.99);
  r.residentMb = ResidentMb();
  return r;
}

void BM_FullFeed(benchmark::State& state) {
  const int stations = int(state.range(0));
  QTemporaryDir dir;
  UseFreshSettings(dir);

  for (auto _ : state) {
    peers::AprsIsServer server;
    auto w = std::make_unique<frmMain>();
    MainForm = w.get();
    w->Form_Load();
    w->resize(1200, 800);
    if (qEnvironmentVariableIsEmpty("FEED_HIDDEN")) w->show();
    QCoreApplication::processEvents();
    vars::frmTcp.bAddTCPSymbol = true;
    if (!qEnvironmentVariableIsEmpty("FEED_NO_LOG"))
      AppSettings.Set(QStringLiteral("LogTcpData"), QStringLiteral("False"));
    vars::frmTcp.sServerAddress = QStringLiteral("127.0.0.1");
    vars::frmTcp.iServerPort = server.Port();
    const double before = ResidentMb();
    w->tcpLink->ConnectServer();
    if (!w->links.bServerConnected() || !server.WaitForClientCount(1)) {
      state.SkipWithError("no APRS-IS connection");
      break;
    }
    const PassResult fresh = Pass(server, *w, stations, 1);
    const PassResult again = Pass(server, *w, stations, 2);
    if (!fresh.complete || !again.complete) {
      state.SkipWithError("the feed did not arrive");
      break;
    }
    state.SetIterationTime(fresh.seconds + again.seconds);
    state.counters["new_pkt_per_s"] = double(stations + 1) / fresh.seconds;
    state.counters["update_pkt_per_s"] = double(stations + 1) / again.seconds;
    state.counters["answer_worst_ms"] = std::max(fresh.worstMs, again.worstMs);
    state.counters["answer_p99_ms"] = std::max(fresh.p99Ms, again.p99Ms);
    state.counters["rss_before_MB"] = before;
    state.counters["rss_stations_MB"] = fresh.residentMb;
    state.counters["rss_updated_MB"] = again.residentMb;
    // Resident memory grown per station heard (target at most 3 kB). Memory
    // freed by an earlier run in the same process is used again: for this
    // figure run one size at a time (--benchmark_filter=BM_FullFeed/50000).
    state.counters["kB_per_station"] = (fresh.residentMb - before) * 1024.0 / stations;
    state.counters["tcp_entries"] = double(w->stores.Stations()[QStringLiteral("TCP")].size());

    w->tcpLink->mnuConnectServer_Click();  // disconnect
    MainForm = nullptr;
    w.reset();
    QCoreApplication::processEvents();
  }
  UseSoundPlayer(nullptr);
  UseSettingsStore(nullptr);
}
BENCHMARK(BM_FullFeed)->Arg(2000)->Arg(10000)->Arg(50000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// CPU time of this process (the window's thread does nearly all of it), in s.
double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// One sample of a paced run.
struct Sample {
  double t = 0, linesPerS = 0, backlogKb = 0, cpuMsPerLine = 0, rssMb = 0, heapMb = 0;
  long taken = 0;  // lines taken so far
};

// Bytes the allocator has handed out and not got back, in MB.
double HeapInUseMb() {
  const struct mallinfo2 m = mallinfo2();
  return double(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

struct PacedRun {
  PacedServer::Result server;
  std::vector<Sample> samples;
  double seconds = 0, rssBefore = 0, inputP99Ms = 0, inputWorstMs = 0;
  std::size_t tcpEntries = 0;
  bool complete = false;
};

// Runs the paced feed into a fresh window; a sample every `sampleSecs` (0:
// none), printed as it is taken when `print` is set.
PacedRun RunPaced(int rate, int seconds, int stations, int sampleSecs, bool print) {
  PacedRun run;
  PacedServer server(rate, seconds, stations);
  auto w = std::make_unique<frmMain>();
  MainForm = w.get();
  w->Form_Load();
  w->resize(1200, 800);
  w->show();
  QCoreApplication::processEvents();
  AppSettings.Set(QStringLiteral("Call"), QStringLiteral("N0CALL"));
  AppSettings.Set(QStringLiteral("Dest"), QStringLiteral("APRS"));
  vars::frmTcp.bAddTCPSymbol = true;
  vars::frmTcp.sServerAddress = QStringLiteral("127.0.0.1");
  vars::frmTcp.iServerPort = server.Port();
  run.rssBefore = ResidentMb();
  server.Start();
  w->tcpLink->ConnectServer();
  if (!w->links.bServerConnected()) {
    server.Finish();
    MainForm = nullptr;
    return run;
  }
  AnswerProbe probe;
  probe.Start();
  QElapsedTimer clock;
  clock.start();
  qint64 nextSample = sampleSecs * 1000LL;
  long lastTaken = 0;
  double lastCpu = CpuSeconds(), lastT = 0;
  while (clock.elapsed() < (seconds + 600) * 1000LL) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const StationRecord* end = FindStation(w->stores.Stations(), QStringLiteral("TCP"), "ENDMARK");
    if (end && end->Item(QStringLiteral("Status")) == QLatin1String("end paced")) {
      run.complete = true;
      break;
    }
    if (!w->links.bServerConnected()) break;
    if (sampleSecs > 0 && clock.elapsed() >= nextSample) {
      nextSample += sampleSecs * 1000LL;
      const double t = double(clock.elapsed()) / 1000.0, cpu = CpuSeconds();
      const long taken = server.Taken();
      Sample s;
      s.t = t;
      s.linesPerS = double(taken - lastTaken) / (t - lastT);
      s.backlogKb = server.BacklogKb();
      s.cpuMsPerLine = taken > lastTaken ? (cpu - lastCpu) * 1000.0 / double(taken - lastTaken) : 0;
      s.rssMb = ResidentMb();
      s.heapMb = HeapInUseMb();
      s.taken = taken;
      run.samples.push_back(s);
      if (print)
        std::fprintf(stderr,
                     "soak %6.0f s: intake %6.0f lines/s, backlog %8.1f kB, %.3f ms CPU/line, "
                     "RSS %.1f MB (heap in use %.1f MB), %zu stations\n",
                     s.t, s.linesPerS, s.backlogKb, s.cpuMsPerLine, s.rssMb, s.heapMb,
                     std::size_t(w->stores.Stations()[QStringLiteral("TCP")].size()));
      lastTaken = taken;
      lastCpu = cpu;
      lastT = t;
    }
  }
  run.seconds = double(clock.nsecsElapsed()) / 1e9;
  // The last acknowledgement may still be on its way.
  QElapsedTimer more;
  more.start();
  while (more.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  probe.Stop();
  run.server = server.Finish();
  run.inputP99Ms = probe.PercentileMs(0.99);
  run.inputWorstMs = probe.WorstMs();
  run.tcpEntries = w->stores.Stations()[QStringLiteral("TCP")].size();
  w->tcpLink->Close();
  MainForm = nullptr;
  w.reset();
  QCoreApplication::processEvents();
  return run;
}

// Distinct-station traffic at a steady rate: sustained intake, the server's
// backlog over time, the wait of posted input, and how soon a message to the
// own call is acknowledged.
void BM_PacedFeed(benchmark::State& state) {
  const int rate = int(state.range(0));
  const int seconds = int(state.range(1));
  QTemporaryDir dir;
  UseFreshSettings(dir);

  for (auto _ : state) {
    const PacedRun run = RunPaced(rate, seconds, 30000, 0, false);
    const PacedServer::Result& r = run.server;
    if (!run.complete) {
      state.SkipWithError("the feed did not arrive");
      break;
    }
    state.SetIterationTime(run.seconds);
    double worst = 0;
    for (double kb : r.backlogKb) worst = std::max(worst, kb);
    const std::size_t n = r.backlogKb.size();
    state.counters["offered_lines_per_s"] = double(r.lines) / r.offerSeconds;
    state.counters["intake_lines_per_s"] = double(r.lines) / run.seconds;
    state.counters["backlog_max_kB"] = worst;
    state.counters["backlog_mid_kB"] = n ? r.backlogKb[n / 2] : 0;
    state.counters["backlog_end_kB"] = n ? r.backlogKb[n > 2 ? n - 2 : n - 1] : 0;
    state.counters["input_wait_p99_ms"] = run.inputP99Ms;
    state.counters["input_wait_worst_ms"] = run.inputWorstMs;
    AckCounters(state, r.ackSeconds);
    state.counters["tcp_entries"] = double(run.tcpEntries);
    state.counters["kB_per_station"] =
        (ResidentMb() - run.rssBefore) * 1024.0 / double(std::max<std::size_t>(1, run.tcpEntries));
    std::string trace;
    for (std::size_t i = 0; i < n; i += std::max<std::size_t>(1, n / 12)) {
      trace += std::to_string(int(r.backlogKb[i])) + " ";
    }
    state.SetLabel("backlog kB over time: " + trace);
  }
  UseSoundPlayer(nullptr);
  UseSettingsStore(nullptr);
}
BENCHMARK(BM_PacedFeed)
    ->Args({2000, 15})
    ->Args({5000, 20})
    ->Args({10000, 20})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// Hours of a feed, shortened: 2,000 lines/s of the mix for 30 minutes
// (FEED_SOAK_SECONDS shortens it), from 20,000 stations, so after the first
// rounds no station is new. Every 30 s (FEED_SOAK_SAMPLE_SECONDS) it prints
// intake, backlog, CPU per line and resident memory; the counters compare the
// first and the last 5 minutes (a sixth of the run when shorter) and report
// the slowest acknowledgement. Flat is: CPU per line within 1.2x, backlog
// under 1 MB, every acknowledgement within 1 s.
void BM_SoakFeed(benchmark::State& state) {
  const int rate = int(state.range(0));
  const int seconds = feedmix::EnvSeconds("FEED_SOAK_SECONDS", 1800, 10);
  const int sampleSecs = feedmix::EnvSeconds("FEED_SOAK_SAMPLE_SECONDS", 30, 1);
  QTemporaryDir dir;
  UseFreshSettings(dir);

  for (auto _ : state) {
    const PacedRun run = RunPaced(rate, seconds, 20000, sampleSecs, true);
    if (!run.complete || run.samples.empty()) {
      state.SkipWithError("the feed did not arrive");
      break;
    }
    state.SetIterationTime(run.seconds);
    const std::vector<Sample>& s = run.samples;
    const std::size_t last = feedmix::FlatnessCounters(state, s, sampleSecs, run.server);
    const double millions = double(s[last - 1].taken - s.front().taken) / 1e6;
    state.counters["heap_MB_per_million_lines"] =
        millions > 0 ? (s[last - 1].heapMb - s.front().heapMb) / millions : 0;
    state.counters["input_wait_p99_ms"] = run.inputP99Ms;
  }
  UseSoundPlayer(nullptr);
  UseSettingsStore(nullptr);
}
BENCHMARK(BM_SoakFeed)->Arg(2000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir home;
  qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  QApplication app(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("Kestrova"));
  QCoreApplication::setApplicationName(QStringLiteral("Kestrova"));
  return RunBenchmarksOnPrivateBus();
}
