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
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "BenchOnBus.h"
#include "peers/aprsis_server/AprsIsServer.h"
#include "shell/AprsIsLink.h"
#include "shell/DialogVars.h"
#include "shell/Settings.h"
#include "shell/SettingsStore.h"
#include "shell/Sound.h"
#include "shell/frmMain.h"
#include "stations/StationStore.h"

namespace {

class Silent : public SoundPlayer {
 public:
  void Play(const QString&) override {}
};

double ResidentMb() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

std::string Call(int station) {
  static const char* const prefixes[] = {"K", "W", "N", "KB", "WA", "VE", "DL", "G"};
  return std::string(prefixes[station % 8]) + std::to_string(station / 8 % 10) +
         char('A' + station / 80 % 26) + char('A' + station / 2080 % 26) +
         char('A' + station / 54080 % 26) + "-" + std::to_string(station % 16);
}

std::string TwoDigits(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// DDMM.mmN/DDDMM.mmW from a station number and a round.
std::string Position(int station, int round, char symbol) {
  // In hundredths of a minute: 25 to 49 degrees north, 70 to 124 west.
  const int lat = 25 * 6000 + (station * 7919 + round * 31) % (24 * 6000);
  const int lon = 70 * 6000 + (station * 104729 + round * 17) % (54 * 6000);
  auto part = [](int hundredths, std::size_t degreeWidth) {
    std::string d = std::to_string(hundredths / 6000);
    while (d.size() < degreeWidth) d = "0" + d;
    const int rest = hundredths % 6000;
    return d + TwoDigits(rest / 100) + "." + TwoDigits(rest % 100);
  };
  return part(lat, 2) + "N/" + part(lon, 3) + "W" + symbol;
}

// One packet of the mix for a station.
std::string Packet(int station, int round) {
  const std::string call = Call(station);
  const std::string head = call + ">APRS,TCPIP*,qAC,T2FEED:";
  const char symbols[] = {'>', '-', 'k', 'v', '[', '#', 'u', 'j'};
  switch (station % 20) {
    case 0: case 1:  // weather with position
      return head + "@092345z" + Position(station, round, '_') + "090/005g010t0" +
             TwoDigits(40 + round % 50) + "r000p000P000h50b10150";
    case 2: case 3:  // status
      return head + ">On the air, round " + std::to_string(round);
    case 4: case 5:  // an object of this station
      return head + ";OB" + std::to_string(100000 + station).substr(0, 6) + " *092345z" +
             Position(station, round, '>') + "088/036";
    case 6:  // a message
      return head + ":N0CALL   :Hello number " + std::to_string(round) + "{" +
             std::to_string(station % 1000);
    case 7: case 8: case 9:  // moving: course, speed, altitude
      return head + "=" + Position(station, round, symbols[station % 8]) + "123/045/A=00" +
             std::to_string(1000 + station % 9000) + " mobile";
    default:  // plain positions
      return head + "!" + Position(station, round, symbols[station % 8]) + "PHG5132 home";
  }
}

// Records how late posted events are handled by the window's thread.
class AnswerProbe : public QObject {
 public:
  struct Posted : QEvent {
    explicit Posted(std::chrono::steady_clock::time_point at)
        : QEvent(QEvent::User), at(at) {}
    std::chrono::steady_clock::time_point at;
  };

  void Start() {
    stop_ = false;
    delaysMs_.clear();
    thread_ = std::thread([this] {
      while (!stop_) {
        QCoreApplication::postEvent(this, new Posted(std::chrono::steady_clock::now()));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
  }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    QCoreApplication::processEvents();
  }
  double WorstMs() const {
    return delaysMs_.empty() ? 0 : *std::max_element(delaysMs_.begin(), delaysMs_.end());
  }
  double PercentileMs(double p) {
    if (delaysMs_.empty()) return 0;
    std::vector<double> sorted = delaysMs_;
    std::sort(sorted.begin(), sorted.end());
    return sorted[std::min(sorted.size() - 1, std::size_t(p * double(sorted.size())))];
  }

 protected:
  bool event(QEvent* e) override {
    if (e->type() != QEvent::User) return QObject::event(e);
    const auto late = std::chrono::steady_clock::now() - static_cast<Posted*>(e)->at;
    delaysMs_.push_back(std::chrono::duration<double, std::milli>(late).count());
    return true;
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::vector<double> delaysMs_;
};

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
    const StationRecord* end = FindStation(w.Stations, QStringLiteral("TCP"), "ENDMARK");
    if (end && end->Item(QStringLiteral("Status")) == want) {
      r.complete = true;
      break;
    }
    if (guard.elapsed() > 600000 || !w.bServerConnected) break;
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
  qputenv("KESTROVA_HOME", (dir.path() + "/program").toUtf8());
  QDir().mkpath(dir.path() + "/program");
  UseSettingsStore(std::make_unique<SettingsStore>(dir.path() + "/Kestrova.ini"));
  CurrentSettingsStore().SaveSetting(QStringLiteral("Region"), QStringLiteral("1"));
  AppSettings.RemoveAll();
  vars::ResetDialogVars();
  UseSoundPlayer(std::make_unique<Silent>());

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
    if (!w->bServerConnected || !server.WaitForClientCount(1)) {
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
    state.counters["tcp_entries"] = double(w->Stations[QStringLiteral("TCP")].size());

    w->tcpLink->mnuConnectServer_Click();  // disconnect
    MainForm = nullptr;
    w.reset();
    QCoreApplication::processEvents();
  }
  UseSoundPlayer(nullptr);
  UseSettingsStore(nullptr);
}
BENCHMARK(BM_FullFeed)->Arg(2000)->Arg(10000)->Arg(50000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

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
