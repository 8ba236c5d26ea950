// Inbox speed: the cost of one received bulletin that becomes a new inbox
// row when the inbox already holds 10 to 100,000 rows, with the inbox hidden
// (the map on screen), shown, and shown sorted by a column. The window gets
// its frames as it would (events served every 16 rows). The cost should stay
// flat as the inbox grows.
// Run with QT_QPA_PLATFORM=offscreen.

#include <QApplication>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <benchmark/benchmark.h>

#include <memory>

#include "FreshSettings.h"
#include "core/Settings.h"
#include "core/Sound.h"
#include "messaging/MessageTraffic.h"
#include "messaging/MessageView.h"
#include "shell/frmMain.h"

namespace {

enum class Inbox { Hidden, Shown, Sorted };

void NewRow(benchmark::State& state, Inbox inbox) {
  QTemporaryDir dir;
  UseFreshSettings(dir);
  {
    auto w = std::make_unique<frmMain>();
    MainForm = w.get();
    w->Form_Load();
    AppSettings.Set(QStringLiteral("Call"), QStringLiteral("N0CALL"));
    w->resize(1200, 800);
    w->show();
    const qint64 before = state.range(0);
    for (qint64 i = 0; i < before; ++i)
      w->Messages->AddInboxRow({QStringLiteral("K%1").arg(i), QStringLiteral("BLN1"),
                                QStringLiteral("TCPIP*"), QString(),
                                QStringLiteral("old bulletin %1").arg(i), QString()},
                               false, QString());
    if (inbox == Inbox::Hidden)
      w->ShowMapView();
    else
      w->ShowMessageView();
    if (inbox == Inbox::Sorted) w->lists.lvMessageList()->header()->sectionClicked(4);
    QCoreApplication::processEvents();
    qint64 n = 0;
    for (auto _ : state) {
      w->Traffic->ReportAprsMsg(QStringLiteral("TCP"), QStringLiteral("W%1").arg(n % 5000),
                                QStringLiteral("APRS"), QStringLiteral("TCPIP*,qAC,T2FEED"),
                                QStringLiteral("BLN%1").arg(n % 10),
                                QStringLiteral("Net tonight, edition %1").arg(n), QString());
      if ((++n & 15) == 0) QCoreApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["rows"] = double(w->lists.lvMessageList()->topLevelItemCount());
    MainForm = nullptr;
  }
  UseSoundPlayer(nullptr);
  UseSettingsStore(nullptr);
}

void BM_InboxRowHidden(benchmark::State& s) { NewRow(s, Inbox::Hidden); }
void BM_InboxRowShown(benchmark::State& s) { NewRow(s, Inbox::Shown); }
void BM_InboxRowSorted(benchmark::State& s) { NewRow(s, Inbox::Sorted); }

}  // namespace

BENCHMARK(BM_InboxRowHidden)->Arg(10)->Arg(100000)->Iterations(3000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InboxRowShown)->Arg(10)->Arg(100000)->Iterations(3000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InboxRowSorted)->Arg(10)->Arg(100000)->Iterations(3000)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir home;
  qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
  QApplication app(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("Kestrova"));
  QCoreApplication::setApplicationName(QStringLiteral("Kestrova"));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
