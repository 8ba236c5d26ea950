// Raw-data window speed: the cost of appending one line (with the log file
// written as it goes) when the window already holds 1,000 to 1,000,000
// lines, hidden and shown. The cost should stay flat as the text grows.
// Run with QT_QPA_PLATFORM=offscreen.

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "core/Settings.h"
#include "links/RawDataWindows.h"

namespace {

QString Line(qint64 n) {
  return QStringLiteral("N%1CALL-9>APRS,WIDE1-1,WIDE2-1,qAR,K1ABC:!4903.50N/07201.75W>%2 mobile")
      .arg(n % 10)
      .arg(n);
}

void Append(benchmark::State& state, bool shown, bool logged) {
  QTemporaryDir dir;
  AppSettings.Set("TNCLog", logged ? dir.path() + "/tnc.log" : QString());
  auto window = std::make_unique<frmTnc>(nullptr);
  const qint64 before = state.range(0);
  for (qint64 i = 0; i < before; ++i) window->Append(Line(i));
  if (shown) {
    window->resize(800, 400);
    window->show();
  }
  QCoreApplication::processEvents();
  qint64 n = before;
  for (auto _ : state) {
    window->Append(Line(n++));
    if (shown && (n & 63) == 0) QCoreApplication::processEvents();
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["lines"] = double(n);
}

void BM_AppendHidden(benchmark::State& s) { Append(s, false, true); }
void BM_AppendShown(benchmark::State& s) { Append(s, true, true); }
void BM_AppendHiddenNoLog(benchmark::State& s) { Append(s, false, false); }

}  // namespace

BENCHMARK(BM_AppendHidden)->Arg(1000)->Arg(100000)->Arg(1000000)->Iterations(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AppendShown)->Arg(1000)->Arg(100000)->Arg(1000000)->Iterations(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AppendHiddenNoLog)->Arg(1000)->Arg(1000000)->Iterations(20000)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
