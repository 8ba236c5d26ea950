// The real window on the real mix: the Kestrova program itself, on an X
// display of its own (Xvfb with openbox), connected at start-up through the
// real Talvero (on a private session bus) to a loopback APRS-IS server that
// offers the feed's real mix at a steady rate (bench/feed/FeedMix.h): 20,000
// stations, about 3 % bulletins from many senders, and a message to the own
// call every 10 s whose acknowledgement is timed.
//
// Every 30 s (FEED_SAMPLE_SECONDS) it prints the intake, the server's
// backlog, the window process's CPU per line and share of a core, its
// resident memory, Talvero's CPU and memory, how long an X event waited for
// the window's thread (the window manager's ping, every 10 ms: 50th and 99th
// percentile and worst) and how long that thread waited for a CPU while
// ready (the machine's other load). The counters compare the first and the last
// 5 minutes (a sixth of the run when shorter).
//
// BM_RealWindowFeed/<rate>/<seconds>: FEED_WINDOW_SECONDS sets the length.
// BM_RealWindowSoak/2000: 30 minutes, FEED_SOAK_SECONDS shortens it.
// Flat is: CPU per line within 1.2x, backlog under 1 MB, every
// acknowledgement within 1 s, X events answered within 50 ms (99th
// percentile). Needs Xvfb and openbox; not run by the test suite.
//
//   build/bench/window/bench_real_window --benchmark_filter=BM_RealWindowFeed/5000

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "PrivateBus.h"
#include "XPing.h"
#include "feed/FeedMix.h"
#include "peers/aprsis_server/AprsIsServer.h"

namespace {

kbustest::PrivateBus* Bus = nullptr;

// CPU seconds (user and system) and resident MB of a process; zero when gone.
struct Usage {
  double cpu = 0, rssMb = 0;
};
Usage UsageOf(long pid) {
  Usage u;
  if (pid <= 0) return u;
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (stat.open(QIODevice::ReadOnly)) {
    const QByteArray text = stat.readAll();
    // Fields after the name's closing parenthesis: state is the 3rd field,
    // utime the 14th and stime the 15th.
    const QList<QByteArray> f = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (f.size() > 12) u.cpu = double(f[11].toLongLong() + f[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
  }
  QFile statm(QStringLiteral("/proc/%1/statm").arg(pid));
  if (statm.open(QIODevice::ReadOnly)) {
    const QList<QByteArray> f = statm.readAll().split(' ');
    if (f.size() > 1) u.rssMb = double(f[1].toLongLong()) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
  }
  return u;
}

// Seconds the window's thread (the process's first) has waited for a CPU
// while ready to run: how much the machine's other load holds it back.
double RunQueueSeconds(long pid) {
  QFile f(QStringLiteral("/proc/%1/task/%1/schedstat").arg(pid));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> parts = f.readAll().split(' ');
  return parts.size() > 1 ? double(parts[1].toLongLong()) / 1e9 : 0;
}

// The process on the private bus that runs Talvero, or 0.
long TalveroPid() {
  QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
  if (!bus) return 0;
  const QString talvero = QFileInfo(QStringLiteral(TALVERO_EXE)).canonicalFilePath();
  for (const QString& name : bus->registeredServiceNames().value()) {
    const long pid = long(bus->servicePid(name).value());
    if (pid > 0 && QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() == talvero) return pid;
  }
  return 0;
}

// The load of the machine as uptime gives it (1, 5, 15 minutes).
std::string LoadAverage() {
  QFile f(QStringLiteral("/proc/loadavg"));
  if (!f.open(QIODevice::ReadOnly)) return "?";
  const QList<QByteArray> parts = f.readAll().split(' ');
  return parts.size() > 2 ? (parts[0] + " " + parts[1] + " " + parts[2]).toStdString() : "?";
}

struct Sample {
  double t = 0, linesPerS = 0, backlogKb = 0, backlogMaxKb = 0, cpuMsPerLine = 0, cpuShare = 0, rssMb = 0,
         talveroShare = 0, talveroRssMb = 0, runQueueShare = 0, pingP50 = 0, pingP99 = 0, pingWorst = 0, ackWorst = 0;
  long taken = 0;
};

struct Run {
  std::vector<Sample> samples;
  std::vector<double> pingsMs;
  feedmix::PacedServer::Result server;
  double seconds = 0;
  long unanswered = 0;
  QString error;
};

// Writes the settings and program folder of an operator N0CALL who connects
// to 127.0.0.1:`port` at start-up.
bool WriteOperator(const QTemporaryDir& home, quint16 port) {
  {
    QSettings ini(home.filePath(QStringLiteral("config/Kestrova/Kestrova.ini")), QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("Settings"));
    for (const auto& [key, value] :
         {std::pair{"Call", "N0CALL"}, {"Dest", "APRS"}, {"Region", "1"}, {"AutoTCP", "True"},
          {"PrimaryServer", "127.0.0.1"}, {"ServerBeacon", "False"}, {"AddTCPSymbol", "True"}})
      ini.setValue(QLatin1String(key), QLatin1String(value));
    ini.setValue(QStringLiteral("PrimaryPort"), QString::number(port));
  }
  QDir().mkpath(home.filePath(QStringLiteral("program")));
  QFile pw(home.filePath(QStringLiteral("program/igatepw.txt")));
  if (!pw.open(QIODevice::WriteOnly)) return false;
  pw.write(QByteArray("N0CALL:") + QByteArray::number(peers::AprsIsPasscode("N0CALL")) + "\r\n");
  return true;
}

Run RunRealWindow(int rate, int seconds, int sampleSecs) {
  Run run;
  xping::Display display;
  if (!display.Start(run.error)) return run;
  QTemporaryDir home;
  feedmix::PacedServer server(rate, seconds, 20000);
  if (!home.isValid() || !WriteOperator(home, server.Port())) {
    run.error = QStringLiteral("no settings folder");
    return run;
  }
  QProcess program;
  QProcessEnvironment env = Bus->Environment();
  env.insert(QStringLiteral("DISPLAY"), display.Name());
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
  env.insert(QStringLiteral("KESTROVA_HOME"), home.filePath(QStringLiteral("program")));
  program.setProcessEnvironment(env);
  program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  program.setStandardOutputFile(QProcess::nullDevice());
  program.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
  server.Start();
  program.start(QStringLiteral(KESTROVA_EXE), {});
  if (!program.waitForStarted(10000)) {
    server.Stop();
    server.Finish();
    run.error = QStringLiteral("Kestrova did not start");
    return run;
  }
  const long pid = long(program.processId());
  xping::Probe probe;
  if (!probe.Start(display.Name(), pid, 60000)) run.error = QStringLiteral("no window of Kestrova appeared");

  QElapsedTimer clock;
  clock.start();
  // The clock starts with the first line taken (start-up is not measured).
  while (run.error.isEmpty() && server.Taken() == 0 && !server.Done() && clock.elapsed() < 60000 &&
         program.state() == QProcess::Running)
    program.waitForFinished(20);
  clock.restart();
  long talvero = TalveroPid();
  long lastTaken = server.Taken();
  Usage last = UsageOf(pid), lastTalvero = UsageOf(talvero);
  double lastRunQueue = RunQueueSeconds(pid);
  double lastT = 0, backlogMax = 0;
  qint64 nextSample = sampleSecs * 1000LL;
  while (run.error.isEmpty() && !server.Done()) {
    if (program.waitForFinished(100)) {
      run.error = QStringLiteral("Kestrova ended during the run");
      server.Stop();
      break;
    }
    backlogMax = std::max(backlogMax, server.BacklogKb());
    if (clock.elapsed() < nextSample) continue;
    nextSample += sampleSecs * 1000LL;
    if (!talvero) talvero = TalveroPid(), lastTalvero = UsageOf(talvero);
    const double t = double(clock.elapsed()) / 1000.0;
    const long taken = server.Taken();
    const Usage now = UsageOf(pid), talveroNow = UsageOf(talvero);
    const double runQueue = RunQueueSeconds(pid);
    std::vector<double> pings = probe.TakeWaitsMs();
    Sample s;
    s.t = t;
    s.taken = taken;
    s.linesPerS = double(taken - lastTaken) / (t - lastT);
    s.backlogKb = server.BacklogKb();
    s.backlogMaxKb = backlogMax;
    s.cpuMsPerLine = taken > lastTaken ? (now.cpu - last.cpu) * 1000.0 / double(taken - lastTaken) : 0;
    s.cpuShare = (now.cpu - last.cpu) / (t - lastT);
    s.rssMb = now.rssMb;
    s.talveroShare = (talveroNow.cpu - lastTalvero.cpu) / (t - lastT);
    s.talveroRssMb = talveroNow.rssMb;
    s.runQueueShare = (runQueue - lastRunQueue) / (t - lastT);
    s.pingP50 = xping::Quantile(pings, 0.5);
    s.pingP99 = xping::Quantile(pings, 0.99);
    s.pingWorst = xping::Quantile(pings, 1.0);
    s.ackWorst = server.WorstAckSoFar();
    run.pingsMs.insert(run.pingsMs.end(), pings.begin(), pings.end());
    run.samples.push_back(s);
    std::fprintf(stderr,
                 "window %6.0f s: intake %6.0f lines/s, backlog %8.1f kB (max %8.1f), %.3f ms CPU/line "
                 "(%3.0f %% of a core), RSS %6.1f MB; Talvero %3.0f %%, %5.1f MB; X event wait p50 %5.1f "
                 "p99 %6.1f worst %6.1f ms; slowest ack %.2f s; waited for a CPU %3.0f ms/s; load %s\n",
                 s.t, s.linesPerS, s.backlogKb, s.backlogMaxKb, s.cpuMsPerLine, s.cpuShare * 100.0, s.rssMb,
                 s.talveroShare * 100.0, s.talveroRssMb, s.pingP50, s.pingP99, s.pingWorst, s.ackWorst,
                 s.runQueueShare * 1000.0, LoadAverage().c_str());
    lastTaken = taken;
    last = now;
    lastTalvero = talveroNow;
    lastRunQueue = runQueue;
    lastT = t;
    backlogMax = 0;
  }
  run.seconds = double(clock.nsecsElapsed()) / 1e9;
  probe.Stop();
  const std::vector<double> rest = probe.TakeWaitsMs();
  run.pingsMs.insert(run.pingsMs.end(), rest.begin(), rest.end());
  run.unanswered = probe.Unanswered();
  run.server = server.Finish();
  program.terminate();
  if (!program.waitForFinished(20000)) {
    program.kill();
    program.waitForFinished();
  }
  return run;
}

void Report(benchmark::State& state, const Run& run, int sampleSecs) {
  const std::vector<Sample>& s = run.samples;
  const std::size_t last = feedmix::FlatnessCounters(state, s, sampleSecs, run.server);
  state.counters["offered_lines_per_s"] =
      run.server.offerSeconds > 0 ? double(run.server.lines) / run.server.offerSeconds : 0;
  state.counters["intake_lines_per_s"] = double(run.server.lines) / run.seconds;
  state.counters["talvero_rss_last_MB"] = s[last - 1].talveroRssMb;
  state.counters["x_event_wait_p50_ms"] = xping::Quantile(run.pingsMs, 0.5);
  state.counters["x_event_wait_p99_ms"] = xping::Quantile(run.pingsMs, 0.99);
  state.counters["x_event_wait_worst_ms"] = xping::Quantile(run.pingsMs, 1.0);
  state.counters["x_pings_unanswered_1s"] = double(run.unanswered);
  double runQueue = 0;
  for (const Sample& one : s) runQueue += one.runQueueShare;
  state.counters["cpu_wait_ms_per_s"] = runQueue * 1000.0 / double(s.size());
  state.SetLabel("load " + LoadAverage());
}

void RunAndReport(benchmark::State& state, int rate, int seconds) {
  const int sampleSecs = feedmix::EnvSeconds("FEED_SAMPLE_SECONDS", 30, 1);
  for (auto _ : state) {
    const Run run = RunRealWindow(rate, seconds, sampleSecs);
    if (!run.error.isEmpty() || run.samples.empty()) {
      state.SkipWithError(run.error.isEmpty() ? "the run was too short for a sample" : qPrintable(run.error));
      break;
    }
    state.SetIterationTime(run.seconds);
    Report(state, run, sampleSecs);
  }
}

void BM_RealWindowFeed(benchmark::State& state) {
  RunAndReport(state, int(state.range(0)), feedmix::EnvSeconds("FEED_WINDOW_SECONDS", int(state.range(1)), 10));
}
// 100 lines/s: the wait of X events on this machine with the window nearly
// idle, to tell the machine's load from the feed's.
BENCHMARK(BM_RealWindowFeed)
    ->Args({100, 60})
    ->Args({2000, 120})
    ->Args({5000, 120})
    ->Args({10000, 60})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

void BM_RealWindowSoak(benchmark::State& state) {
  RunAndReport(state, int(state.range(0)), feedmix::EnvSeconds("FEED_SOAK_SECONDS", 1800, 10));
}
BENCHMARK(BM_RealWindowSoak)->Arg(2000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  QCoreApplication app(argc, argv);
  kbustest::PrivateBus bus;
  if (!bus.Start({QStringLiteral(TALVERO_EXE)})) {
    std::fprintf(stderr, "could not start a private session bus\n");
    return 1;
  }
  Bus = &bus;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  Bus = nullptr;
  bus.Stop();
  return 0;
}
