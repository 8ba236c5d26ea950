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
// posted input and the delay of the acknowledgement of a message to the own
// call.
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
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

#include "BenchOnBus.h"
#include "core/DialogVars.h"
#include "core/Settings.h"
#include "core/SettingsStore.h"
#include "core/Sound.h"
#include "peers/aprsis_server/AprsIsServer.h"
#include "peers/loopback/Loopback.h"
#include "shell/AprsIsLink.h"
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

// One packet of the mix for a station; its messages go to the window's own
// call, or (`ownMessages` off) to other stations, as on a real feed.
std::string Packet(int station, int round, bool ownMessages = true) {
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
      return head + (ownMessages ? ":N0CALL   :" : ":N1ABC-7  :") + "Hello number " +
             std::to_string(round) + "{" +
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

// A program folder and settings of their own in `dir`, silent sounds.
void UseFreshSettings(const QTemporaryDir& dir) {
  qputenv("KESTROVA_HOME", (dir.path() + "/program").toUtf8());
  QDir().mkpath(dir.path() + "/program");
  UseSettingsStore(std::make_unique<SettingsStore>(dir.path() + "/Kestrova.ini"));
  CurrentSettingsStore().SaveSetting(QStringLiteral("Region"), QStringLiteral("1"));
  AppSettings.RemoveAll();
  vars::ResetDialogVars();
  UseSoundPlayer(std::make_unique<Silent>());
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

// A loopback APRS-IS server that offers lines at a steady rate and keeps
// what the client has not read yet in its own queue, so the backlog (its
// queue and the socket's unsent bytes) can be watched. Halfway through it
// sends a message to the window's call and times the acknowledgement.
class PacedServer {
 public:
  struct Result {
    long lines = 0;
    double offerSeconds = 0;
    std::vector<double> backlogKb;  // every 500 ms
    double ackSeconds = -1;          // -1: no acknowledgement came
  };

  PacedServer(int rate, int seconds, int stations) : rate_(rate), seconds_(seconds), stations_(stations) {}
  std::uint16_t Port() const { return listener_.Port(); }

  void Start() { thread_ = std::thread([this] { Run(); }); }
  Result Finish() {
    if (thread_.joinable()) thread_.join();
    return result_;
  }

 private:
  static std::size_t Unsent(int fd) {
    int queued = 0;
    return ioctl(fd, TIOCOUTQ, &queued) == 0 ? std::size_t(queued) : 0;
  }

  void Run() {
    peers::Connection c = listener_.Accept(10000);
    if (!c.Valid()) return;
    c.Send("# bench-is 1.0\r\n");
    std::string in;
    while (in.find('\n') == std::string::npos && c.ReceiveSome(in, 5000)) {
    }
    c.Send("# logresp N0CALL verified, server BENCH\r\n");
    const int fd = c.Fd();
    std::string pending;
    std::string fromClient;
    const auto start = std::chrono::steady_clock::now();
    auto nextSample = start;
    const long total = long(rate_) * seconds_;
    long offered = 0;
    std::chrono::steady_clock::time_point ackAsked{};
    bool asked = false;
    for (;;) {
      const auto now = std::chrono::steady_clock::now();
      const double t = std::chrono::duration<double>(now - start).count();
      const long due = std::min(total, long(t * rate_));
      for (; offered < due; ++offered) {
        pending += Packet(int(offered % stations_), int(offered / stations_) + 1, false) + "\r\n";
      }
      if (!asked && offered >= total / 2) {
        pending += "BENCH>APRS,TCPIP*::N0CALL   :ping{77\r\n";
        ackAsked = now;
        asked = true;
      }
      if (offered >= total && result_.offerSeconds == 0) {
        result_.offerSeconds = t;
        pending += "ENDMARK>APRS,TCPIP*:>end paced\r\n";
      }
      while (!pending.empty()) {
        const ssize_t n = ::send(fd, pending.data(), pending.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n <= 0) break;
        pending.erase(0, std::size_t(n));
      }
      if (now >= nextSample) {
        result_.backlogKb.push_back(double(pending.size() + Unsent(fd)) / 1024.0);
        nextSample += std::chrono::milliseconds(500);
      }
      std::string got;
      if (c.ReceiveSome(got, 0)) fromClient += got;
      if (asked && result_.ackSeconds < 0 && fromClient.find(":BENCH    :ack77") != std::string::npos) {
        result_.ackSeconds = std::chrono::duration<double>(now - ackAsked).count();
      }
      // Done once everything went out and the acknowledgement came (or
      // long after).
      if (offered >= total && pending.empty() && Unsent(fd) == 0 &&
          (result_.ackSeconds >= 0 || t > seconds_ + 60)) {
        break;
      }
      if (t > seconds_ + 600) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    result_.lines = offered;
  }

  int rate_, seconds_, stations_;
  peers::Listener listener_;
  std::thread thread_;
  Result result_;
};

// Distinct-station traffic at a steady rate: sustained intake, the server's
// backlog over time, the wait of posted input, and how soon a message to the
// own call is acknowledged.
void BM_PacedFeed(benchmark::State& state) {
  const int rate = int(state.range(0));
  const int seconds = int(state.range(1));
  QTemporaryDir dir;
  UseFreshSettings(dir);

  for (auto _ : state) {
    PacedServer server(rate, seconds, 30000);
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
    const double before = ResidentMb();
    server.Start();
    w->tcpLink->ConnectServer();
    if (!w->bServerConnected) {
      state.SkipWithError("no APRS-IS connection");
      server.Finish();
      break;
    }
    AnswerProbe probe;
    probe.Start();
    QElapsedTimer clock;
    clock.start();
    bool complete = false;
    while (clock.elapsed() < (seconds + 600) * 1000LL) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      const StationRecord* end = FindStation(w->Stations, QStringLiteral("TCP"), "ENDMARK");
      if (end && end->Item(QStringLiteral("Status")) == QLatin1String("end paced")) {
        complete = true;
        break;
      }
      if (!w->bServerConnected) break;
    }
    const double took = double(clock.nsecsElapsed()) / 1e9;
    // The acknowledgement may still be on its way.
    QElapsedTimer more;
    more.start();
    while (more.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    probe.Stop();
    const PacedServer::Result r = server.Finish();
    if (!complete) {
      state.SkipWithError("the feed did not arrive");
      break;
    }
    state.SetIterationTime(took);
    double worst = 0;
    for (double kb : r.backlogKb) worst = std::max(worst, kb);
    const std::size_t n = r.backlogKb.size();
    state.counters["offered_lines_per_s"] = double(r.lines) / r.offerSeconds;
    state.counters["intake_lines_per_s"] = double(r.lines) / took;
    state.counters["backlog_max_kB"] = worst;
    state.counters["backlog_mid_kB"] = n ? r.backlogKb[n / 2] : 0;
    state.counters["backlog_end_kB"] = n ? r.backlogKb[n > 2 ? n - 2 : n - 1] : 0;
    state.counters["input_wait_p99_ms"] = probe.PercentileMs(0.99);
    state.counters["input_wait_worst_ms"] = probe.WorstMs();
    state.counters["ack_s"] = r.ackSeconds;
    state.counters["tcp_entries"] = double(w->Stations[QStringLiteral("TCP")].size());
    state.counters["kB_per_station"] =
        (ResidentMb() - before) * 1024.0 / double(w->Stations[QStringLiteral("TCP")].size());
    std::string trace;
    for (std::size_t i = 0; i < n; i += std::max<std::size_t>(1, n / 12)) {
      trace += std::to_string(int(r.backlogKb[i])) + " ";
    }
    state.SetLabel("backlog kB over time: " + trace);

    w->tcpLink->Close();
    MainForm = nullptr;
    w.reset();
    QCoreApplication::processEvents();
  }
  UseSoundPlayer(nullptr);
  UseSettingsStore(nullptr);
}
BENCHMARK(BM_PacedFeed)
    ->Args({2000, 15})
    ->Args({5000, 20})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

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
