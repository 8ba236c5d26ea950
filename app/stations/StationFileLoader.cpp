#include "stations/StationFileLoader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QThreadPool>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "core/MessageBox.h"
#include "core/TextFile.h"
#include "stations/StationKeys.h"
#include "stations/StationTree.h"
#include "CaughtFailure.h"

namespace {

QString TrimSpaces(const QString& line) {
  qsizetype b = 0, e = line.size();
  while (b < e && line.at(b) == QLatin1Char(' ')) ++b;
  while (e > b && line.at(e - 1) == QLatin1Char(' ')) --e;
  return line.mid(b, e - b);
}

// At delay 0 a tick feeds lines for about this long, then the window
// answers input until the next tick.
constexpr qint64 kTickBudgetNs = 4'000'000;
// A tick's lines go to the engine in this many calls, all on the way at
// once, so the engine parses the next call's lines while the window handles
// the last one's events; each call takes at least and at most so many lines.
constexpr int kCallsPerRound = 4;
constexpr int kMinLinesPerCall = 16;
constexpr int kMaxLinesPerCall = 512;
// The lines of the first round, before the window's time per line is known.
constexpr int kFirstRoundLines = 64;

// Int(i / last * 100).
int Percent(int i, int last) { return int(std::floor(double(i) / double(last) * 100.0)); }

}  // namespace

QStringList StationFileLines(const QString& text) {
  QStringList lines;
  for (const QString& line : SplitFileLines(text)) {
    const QString fed = TrimSpaces(line);
    if (!fed.isEmpty()) lines << fed;
  }
  return lines;
}

bool FitsEngineLine(const QString& line) {
  // Every character is at least one byte; count bytes only when needed.
  if (line.size() > kMaxStationLine) return false;
  return line.size() * 3 <= kMaxStationLine || line.toUtf8().size() <= kMaxStationLine;
}

void AddFileRoot(StationTreeView& tree) {
  if (tree.Exists(kSourceFL)) return;
  tree.AddRoot(kSourceFL, StationTreeView::RootCaption(kSourceFL));
  tree.AddSourceFolders(kSourceFL, false);
}

StationFileLoader::StationFileLoader(StationFileTargets targets, QObject* parent)
    : QObject(parent),
      events_(std::make_unique<ReportSink>(ReportSourceRow(kSourceFL), targets.reports)),
      aprsfl(events_.get(), {}),
      t_(std::move(targets)) {
  timer_.setSingleShot(false);
  connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
  ShowMessage = [this](const QString& text) { ::ShowMessage(t_.owner, text); };
}

StationFileLoader::~StationFileLoader() {
  timer_.stop();
  aprsfl.Release();
  if (running_ && t_.loadingFlag) *t_.loadingFlag = false;
}

void StationFileLoader::Start(const QString& path, int delayMs) {
  Stop();
  try {
    if (t_.reports.tree) AddFileRoot(*t_.reports.tree);
  } catch (...) {
    kcommon::LogCaughtFailure("building the FL root of the station tree");
  }
  const quint64 load = ++load_;
  next_ = 0;
  fed_ = 0;
  lineNs_ = 0;
  delayMs_ = qMax(0, delayMs);
  running_ = true;
  if (t_.loadingFlag) *t_.loadingFlag = true;
  if (t_.packetBox) t_.packetBox->hide();
  if (t_.progress) {
    t_.progress->setValue(0);
    t_.progress->show();
  }
  // The file is read and split on a pool thread, so a large file does not
  // hold the window; the lines come back through the event loop.
  QThreadPool::globalInstance()->start([self = QPointer<StationFileLoader>(this), load, path] {
    auto read = std::make_shared<QStringList>();
    bool failed = false;
    try {
      *read = StationFileLines(ReadTextFile(path));
    } catch (...) {
      kcommon::LogCaughtFailure("reading a station file");
      failed = true;
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, load, read, failed] {
          if (self) self->Read(load, std::move(*read), failed);
        },
        Qt::QueuedConnection);
  });
}

void StationFileLoader::Read(quint64 load, QStringList lines, bool failed) {
  // Stopped, or another load started, while the file was read.
  if (load != load_ || !running_) return;
  if (failed) {
    Finish(true);
    return;
  }
  if (lines.isEmpty() || StopAsked()) {
    Finish(false);
    return;
  }
  lines_ = std::move(lines);
  try {
    aprsfl.Create();
  } catch (...) {
    kcommon::LogCaughtFailure("creating the engine object of a station file");
    if (load == load_ && running_) Finish(true);
    return;
  }
  if (load != load_ || !running_) return;
  timer_.setInterval(delayMs_);
  timer_.start();
}

void StationFileLoader::Stop() {
  if (running_) Finish(false);
}

bool StationFileLoader::StopAsked() const {
  return (t_.loadingFlag && !*t_.loadingFlag) ||
         (t_.reports.tree && !t_.reports.tree->Exists(kSourceFL));
}

void StationFileLoader::Tick() {
  // An engine call runs a nested event loop: no second tick meanwhile.
  if (feeding_ || !running_) return;
  QElapsedTimer clock;
  clock.start();
  const bool fast = timer_.interval() == 0;
  const int last = int(lines_.size()) - 1;
  do {
    // Cleared by a stop command, or the file's root was unloaded.
    if (StopAsked()) {
      Finish(false);
      return;
    }
    // One line per tick at a delay; at delay 0 as many as the window
    // handles in what is left of the tick, going by its time per line so
    // far, in a few calls on the way at once. A round that leaves less
    // than half the tick ends it: small rounds cost more per line.
    int want = 1;
    if (fast) {
      want = lineNs_ > 0 ? int(std::clamp(double(kTickBudgetNs - clock.nsecsElapsed()) / lineNs_,
                                          1.0, double(kMaxLinesPerCall * kCallsPerRound)))
                         : kFirstRoundLines;
    }
    const int perCall = std::clamp(want / kCallsPerRound, kMinLinesPerCall, kMaxLinesPerCall);
    QStringList batch;
    std::vector<int> at;
    int scan = next_;
    while (scan <= last && batch.size() < want) {
      const QString& line = lines_.at(scan++);
      if (!FitsEngineLine(line)) continue;
      batch << line;
      at.push_back(scan - 1);
    }
    int fed = 0;
    if (!batch.isEmpty()) {
      QPointer<StationFileLoader> alive(this);
      feeding_ = true;
      bool held = false;
      const auto more = [this, &clock, fast] {
        return !StopAsked() && (!fast || clock.nsecsElapsed() < kTickBudgetNs);
      };
      const qint64 began = clock.nsecsElapsed();
      try {
        held = aprsfl.Call([&](kbus::Aprsparser& o) { fed = o.FeedPackets(batch, more, perCall); });
      } catch (...) {
        kcommon::LogCaughtFailure("feeding station-file lines to the engine");
        if (!alive) return;
        feeding_ = false;
        if (running_) Finish(true);
        return;
      }
      if (!alive) return;
      feeding_ = false;
      // Stopped (or restarted) while the lines were fed.
      if (!held || !running_) return;
      fed_ += fed;
      if (fed > 0) {
        const double ns = double(clock.nsecsElapsed() - began) / fed;
        lineNs_ = lineNs_ > 0 ? 0.75 * lineNs_ + 0.25 * ns : ns;
      }
    }
    // The lines not fed in time wait for the next tick.
    next_ = fed < int(at.size()) ? at[std::size_t(fed)] : scan;
    if (t_.progress && next_ > 0) t_.progress->setValue(last > 0 ? Percent(next_ - 1, last) : 100);
    if (next_ > last) {
      Finish(false);
      return;
    }
  } while (fast && clock.nsecsElapsed() < kTickBudgetNs / 2);
}

void StationFileLoader::Finish(bool failed) {
  timer_.stop();
  aprsfl.Release();
  running_ = false;
  lines_.clear();
  if (t_.loadingFlag) *t_.loadingFlag = false;
  if (t_.progress) {
    t_.progress->setValue(0);
    t_.progress->hide();
  }
  if (t_.packetBox) t_.packetBox->show();
  if (failed && ShowMessage) ShowMessage(QStringLiteral("Stations load failed!"));
}
