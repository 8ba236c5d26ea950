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
#include <cctype>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <sys/ioctl.h>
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
#include "peers/aprsis_server/AprsIsServer.h"
#include "peers/loopback/Loopback.h"
#include "links/AprsIsLink.h"
#include "shell/frmMain.h"
#include "stations/StationStore.h"

namespace {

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

// A Mic-E packet: the destination carries the latitude (49 degrees and a few
// minutes, north, west), the information field longitude, course and speed.
std::string MicE(int station, int round) {
  const std::string dest = std::string("TY") + char('0' + station % 6) + "S" +
                           char('0' + (station + round) % 10) + "P";
  return Call(station) + ">" + dest + ",TCPIP*,qAC,T2FEED:`dYgoXt>/En route";
}

// Rounds a bulletin's text lasts: 10, or FEED_BULLETIN_ROUNDS (1: a new
// inbox row for every bulletin line).
int BulletinRounds() {
  static const int rounds = std::max(1, qEnvironmentVariableIsEmpty("FEED_BULLETIN_ROUNDS")
                                            ? 10
                                            : qEnvironmentVariableIntValue("FEED_BULLETIN_ROUNDS"));
  return rounds;
}

// One packet of the mix for a station; its messages go to the window's own
// call, or (`ownMessages` off) to other stations, as on a real feed. Per 100
// stations: 10 weather, 10 status, 10 objects, 3 bulletins (each sender its
// own, repeated, a new text every BulletinRounds()), 3 messages, 15 Mic-E, 15
// moving, 34 plain positions.
std::string Packet(int station, int round, bool ownMessages = true) {
  const std::string call = Call(station);
  const std::string head = call + ">APRS,TCPIP*,qAC,T2FEED:";
  const char symbols[] = {'>', '-', 'k', 'v', '[', '#', 'u', 'j'};
  const int kind = station % 100;
  if (kind < 10)  // weather with position
    return head + "@092345z" + Position(station, round, '_') + "090/005g010t0" +
           TwoDigits(40 + round % 50) + "r000p000P000h50b10150";
  if (kind < 20)  // status
    return head + ">On the air, round " + std::to_string(round);
  if (kind < 30)  // an object of this station
    return head + ";OB" + std::to_string(100000 + station).substr(0, 6) + " *092345z" +
           Position(station, round, '>') + "088/036";
  if (kind < 33)  // a bulletin, sent again and again, its text new every few rounds
    return head + ":BLN" + char('0' + station % 10) + "     :Net tonight, edition " +
           std::to_string(round / BulletinRounds());
  if (kind < 36)  // a message
    return head + (ownMessages ? ":N0CALL   :" : ":N1ABC-7  :") + "Hello number " +
           std::to_string(round) + "{" + std::to_string(station % 1000);
  if (kind < 51) return MicE(station, round);
  if (kind < 66)  // moving: course, speed, altitude
    return head + "=" + Position(station, round, symbols[station % 8]) + "123/045/A=00" +
           std::to_string(1000 + station % 9000) + " mobile";
  // plain positions
  return head + "!" + Position(station, round, symbols[station % 8]) + "PHG5132 home";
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
// queue and the socket's unsent bytes) can be watched. Every 10 s it sends a
// message to the window's call and times its acknowledgement.
class PacedServer {
 public:
  struct Result {
    long lines = 0;
    double offerSeconds = 0;
    std::vector<double> backlogKb;  // every 500 ms
    std::vector<double> ackSeconds;  // per message to the own call; -1: none came
  };

  PacedServer(int rate, int seconds, int stations) : rate_(rate), seconds_(seconds), stations_(stations) {}
  std::uint16_t Port() const { return listener_.Port(); }

  void Start() { thread_ = std::thread([this] { Run(); }); }
  Result Finish() {
    if (thread_.joinable()) thread_.join();
    return result_;
  }
  // Lines the client has taken off the socket so far, and the bytes still
  // waiting (queue and unsent), as last seen by the server.
  long Taken() const { return taken_; }
  double BacklogKb() const { return double(backlog_) / 1024.0; }

  static constexpr int kAckEverySecs = 10;

 private:
  // Where the acknowledgement of message `id` ends in `text`, or npos.
  static std::size_t AckAt(const std::string& text, int id) {
    const std::string want = ":BENCH    :ack" + std::to_string(id);
    for (std::size_t at = text.find(want); at != std::string::npos; at = text.find(want, at + 1)) {
      const std::size_t end = at + want.size();
      if (end < text.size() && !std::isdigit(static_cast<unsigned char>(text[end]))) return end;
    }
    return std::string::npos;
  }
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
    // Where each line ends in the stream, to count the lines taken.
    std::deque<std::uint64_t> lineEnds;
    std::uint64_t queued = 0, written = 0;
    auto add = [&](const std::string& line) {
      pending += line;
      queued += line.size();
      lineEnds.push_back(queued);
    };
    const auto start = std::chrono::steady_clock::now();
    auto nextSample = start;
    const long total = long(rate_) * seconds_;
    long offered = 0;
    std::vector<std::chrono::steady_clock::time_point> asked;
    int answered = 0;
    for (;;) {
      const auto now = std::chrono::steady_clock::now();
      const double t = std::chrono::duration<double>(now - start).count();
      const long due = std::min(total, long(t * rate_));
      for (; offered < due; ++offered) {
        add(Packet(int(offered % stations_), int(offered / stations_) + 1, false) + "\r\n");
      }
      if (offered < total && t >= double(asked.size() + 1) * kAckEverySecs) {
        add("BENCH>APRS,TCPIP*::N0CALL   :ping{" + std::to_string(asked.size() + 1) + "\r\n");
        asked.push_back(now);
        result_.ackSeconds.push_back(-1);
      }
      if (offered >= total && result_.offerSeconds == 0) {
        result_.offerSeconds = t;
        add("ENDMARK>APRS,TCPIP*:>end paced\r\n");
      }
      while (!pending.empty()) {
        const ssize_t n = ::send(fd, pending.data(), pending.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n <= 0) break;
        pending.erase(0, std::size_t(n));
        written += std::uint64_t(n);
      }
      const std::size_t unsent = Unsent(fd);
      const std::uint64_t read = written - std::min<std::uint64_t>(written, unsent);
      while (!lineEnds.empty() && lineEnds.front() <= read) {
        lineEnds.pop_front();
        ++taken_;
      }
      backlog_ = long(pending.size() + unsent);
      if (now >= nextSample) {
        result_.backlogKb.push_back(double(backlog_) / 1024.0);
        nextSample += std::chrono::milliseconds(500);
      }
      std::string got;
      if (c.ReceiveSome(got, 0)) fromClient += got;
      // Acknowledgements come in the order of the messages.
      for (std::size_t at; answered < int(asked.size()) &&
                           (at = AckAt(fromClient, answered + 1)) != std::string::npos;) {
        result_.ackSeconds[std::size_t(answered)] =
            std::chrono::duration<double>(now - asked[std::size_t(answered)]).count();
        fromClient.erase(0, at + 1);
        ++answered;
      }
      // Done once everything went out and the acknowledgements came (or
      // long after).
      if (offered >= total && pending.empty() && unsent == 0 &&
          (answered == int(asked.size()) || t > seconds_ + 60)) {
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
  std::atomic<long> taken_{0};
  std::atomic<long> backlog_{0};
};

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
  if (!w->bServerConnected) {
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
    const StationRecord* end = FindStation(w->Stations, QStringLiteral("TCP"), "ENDMARK");
    if (end && end->Item(QStringLiteral("Status")) == QLatin1String("end paced")) {
      run.complete = true;
      break;
    }
    if (!w->bServerConnected) break;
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
                     std::size_t(w->Stations[QStringLiteral("TCP")].size()));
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
  run.tcpEntries = w->Stations[QStringLiteral("TCP")].size();
  w->tcpLink->Close();
  MainForm = nullptr;
  w.reset();
  QCoreApplication::processEvents();
  return run;
}

// The acknowledgement counters: the slowest, and how many never came.
void AckCounters(benchmark::State& state, const std::vector<double>& acks) {
  double worst = 0;
  int missing = 0;
  for (double a : acks) {
    if (a < 0) ++missing;
    worst = std::max(worst, a);
  }
  state.counters["ack_worst_s"] = worst;
  state.counters["acks_missing"] = missing;
  state.counters["acks"] = double(acks.size());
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
  const int seconds = qEnvironmentVariableIsEmpty("FEED_SOAK_SECONDS")
                          ? 1800
                          : std::max(10, qEnvironmentVariableIntValue("FEED_SOAK_SECONDS"));
  const int sampleSecs = qEnvironmentVariableIsEmpty("FEED_SOAK_SAMPLE_SECONDS")
                             ? 30
                             : std::max(1, qEnvironmentVariableIntValue("FEED_SOAK_SAMPLE_SECONDS"));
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
    // Samples of the first and last 5 minutes (at least one each).
    const std::size_t span =
        std::max<std::size_t>(1, std::min<std::size_t>(300 / sampleSecs, s.size() / 6));
    auto mean = [&](std::size_t from, std::size_t to, double Sample::*field) {
      double sum = 0;
      for (std::size_t i = from; i < to; ++i) sum += s[i].*field;
      return sum / double(to - from);
    };
    // The last sample may cover the drain only.
    const std::size_t last = s.size() > span + 1 ? s.size() - 1 : s.size();
    const double cpuFirst = mean(0, span, &Sample::cpuMsPerLine);
    const double cpuLast = mean(last - span, last, &Sample::cpuMsPerLine);
    double backlog = 0;
    for (double kb : run.server.backlogKb) backlog = std::max(backlog, kb);
    state.counters["intake_first_lines_per_s"] = mean(0, span, &Sample::linesPerS);
    state.counters["intake_last_lines_per_s"] = mean(last - span, last, &Sample::linesPerS);
    state.counters["cpu_ms_per_line_first"] = cpuFirst;
    state.counters["cpu_ms_per_line_last"] = cpuLast;
    state.counters["cpu_growth"] = cpuFirst > 0 ? cpuLast / cpuFirst : 0;
    state.counters["backlog_max_kB"] = backlog;
    state.counters["rss_first_MB"] = s.front().rssMb;
    state.counters["rss_last_MB"] = s[last - 1].rssMb;
    // Growth once every station is known (after the first sample).
    const double millions = double(s[last - 1].taken - s.front().taken) / 1e6;
    state.counters["rss_MB_per_million_lines"] =
        millions > 0 ? (s[last - 1].rssMb - s.front().rssMb) / millions : 0;
    state.counters["heap_MB_per_million_lines"] =
        millions > 0 ? (s[last - 1].heapMb - s.front().heapMb) / millions : 0;
    state.counters["input_wait_p99_ms"] = run.inputP99Ms;
    AckCounters(state, run.server.ackSeconds);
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
