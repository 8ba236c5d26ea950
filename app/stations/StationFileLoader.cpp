#include "stations/StationFileLoader.h"

#include <QMessageBox>
#include <QProgressBar>
#include <QWidget>
#include <cmath>

#include "shell/TextFile.h"
#include "stations/StationKeys.h"
#include "stations/StationTree.h"

namespace {

QString TrimSpaces(const QString& line) {
  qsizetype b = 0, e = line.size();
  while (b < e && line.at(b) == QLatin1Char(' ')) ++b;
  while (e > b && line.at(e - 1) == QLatin1Char(' ')) --e;
  return line.mid(b, e - b);
}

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
  ShowMessage = [this](const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Kestrova"), text, QMessageBox::Ok,
                    t_.owner);
    box.exec();
  };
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
  }
  try {
    lines_ = StationFileLines(ReadTextFile(path));
    if (lines_.isEmpty()) return;
    aprsfl.Create();
  } catch (...) {
    lines_.clear();
    if (ShowMessage) ShowMessage(QStringLiteral("Stations load failed!"));
    return;
  }
  next_ = 0;
  fed_ = 0;
  running_ = true;
  if (t_.loadingFlag) *t_.loadingFlag = true;
  if (t_.packetBox) t_.packetBox->hide();
  if (t_.progress) {
    t_.progress->setValue(0);
    t_.progress->show();
  }
  timer_.setInterval(qMax(0, delayMs));
  timer_.start();
}

void StationFileLoader::Stop() {
  if (running_) Finish(false);
}

void StationFileLoader::Tick() {
  // An engine call runs a nested event loop: no second line meanwhile.
  if (feeding_ || !running_) return;
  // Cleared by a stop command, or the file's root was unloaded.
  if ((t_.loadingFlag && !*t_.loadingFlag) ||
      (t_.reports.tree && !t_.reports.tree->Exists(kSourceFL))) {
    Finish(false);
    return;
  }
  const int i = next_++;
  const int last = int(lines_.size()) - 1;
  const QString line = lines_.at(i);
  if (FitsEngineLine(line)) {
    QPointer<StationFileLoader> alive(this);
    feeding_ = true;
    bool held = false;
    try {
      held = aprsfl.Call([&line](kbus::Aprsparser& o) { o.FeedPacket(line); });
    } catch (...) {
      if (!alive) return;
      feeding_ = false;
      if (running_) Finish(true);
      return;
    }
    if (!alive) return;
    feeding_ = false;
    // Stopped (or restarted) while the line was fed.
    if (!held || !running_) return;
    ++fed_;
  }
  if (t_.progress) t_.progress->setValue(last > 0 ? Percent(i, last) : 100);
  if (next_ > last) Finish(false);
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
