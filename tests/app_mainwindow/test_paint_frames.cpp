// A burst of reports reaches the screen in frames: the map and the station
// tree are painted a bounded number of times, keep painting all through the
// burst, and their last paint shows the last report.

#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <QTest>

#include "../common/WaitFor.h"
#include "ListFixture.h"
#include "MapCanvas.h"
#include "MapControl.h"
#include "MapData.h"
#include "stations/StationTree.h"

namespace {

// Counts the paints of a widget and keeps what the last one showed.
class PaintWatch : public QObject {
 public:
  explicit PaintWatch(std::function<QString()> state) : state_(std::move(state)) {}
  int paints = 0;
  QString shown;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::Paint) {
      ++paints;
      shown = state_();
    }
    return QObject::eventFilter(watched, e);
  }

 private:
  std::function<QString()> state_;
};

// Holds a widget to its frames while a burst streams in, in passes of the
// event loop rather than by the clock: once a frame is due, the next paint
// comes within a few passes, each of which feeds a report, however long the
// machine takes over them.
class FrameKeeping {
 public:
  FrameKeeping(const PaintWatch& watch, std::function<bool()> due)
      : watch_(watch), due_(std::move(due)) {}
  // Before each pass: counts the passes that began with a frame due and no
  // paint since the first of them.
  void BeforePass() {
    if (watch_.paints != seen_) {
      seen_ = watch_.paints;
      waiting_ = 0;
    }
    if (due_()) longest_ = std::max(longest_, ++waiting_);
  }
  int LongestWait() const { return longest_; }

 private:
  const PaintWatch& watch_;
  std::function<bool()> due_;
  int seen_ = -1;
  int waiting_ = 0;
  int longest_ = 0;
};

// A frame is due when the widget's frame timer is over, or when its last
// frame is a frame length old: by then a change is drawn at once or its
// timer is over (a coarse timer fires up to a twentieth of its interval
// late, or a few milliseconds of rounding).
bool FrameDue(int toFrame, qint64 sinceFrame, int frameMs) {
  return toFrame == 0 || sinceFrame < 0 || sinceFrame >= frameMs + frameMs / 20 + 5;
}

// The pass in which a frame's timer fires and the one that delivers its
// repaint; one more for a timer kept back behind posted events.
constexpr int kPassesToPaint = 4;

class PaintFramesTest : public ListFixture {};

TEST_F(PaintFramesTest, ABurstOfReportsIsPaintedInFramesEndingWithTheLast) {
  w().resize(1200, 800);
  w().show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w()));
  StationTreeView& tree = *w().tvStationList;
  tree.expandItem(tree.Node("TCP"));
  tree.expandItem(tree.Node("TCPPositions"));
  ASSERT_TRUE(ktest::ServePending());  // the folders opened before the burst
  // A warm paint: the map's first one (its basemap) is slow, and would
  // stretch its frame past the whole burst on a fast machine.
  w().mpCtrl->canvas()->repaint();
  const QModelIndex root = tree.indexFromItem(tree.Node("TCP"));
  const QModelIndex folder = tree.indexFromItem(tree.Node("TCPPositions"));
  // what the pane and the map draw when they paint
  PaintWatch treePaints([&] {
    return root.data().toString() + " / " + QString::number(tree.model()->rowCount(folder));
  });
  PaintWatch mapPaints([&] { return QString::number(map().data().revision); });
  tree.viewport()->installEventFilter(&treePaints);
  w().mpCtrl->canvas()->installEventFilter(&mapPaints);

  // The map stretches its frame after a slow paint; the tree keeps its own.
  const auto* canvas = qobject_cast<const mapctl::MapCanvas*>(w().mpCtrl->canvas());
  ASSERT_NE(canvas, nullptr);
  FrameKeeping treeFrames(treePaints, [&] {
    return FrameDue(tree.MsToFrame(), tree.MsSinceFrame(), StationTreeView::kFrameMs);
  });
  FrameKeeping mapFrames(mapPaints, [&] {
    return FrameDue(canvas->msToFrame(), canvas->msSincePaint(),
                    std::min(canvas->frameMs(), mapctl::MapCanvas::kLongestFrameMs));
  });

  // At least this many reports, over at least this many tree frames: a fast
  // machine feeds on until the burst is long enough to need frames.
  constexpr int kReports = 1000;
  constexpr int kFrames = 12;
  int reports = 0;
  QElapsedTimer clock;
  clock.start();
  for (; reports < kReports || clock.elapsed() < kFrames * StationTreeView::kFrameMs; ++reports) {
    treeFrames.BeforePass();
    mapFrames.BeforePass();
    const int i = reports;
    Pos("TCP", QStringLiteral("N%1").arg(i), 30 + i % 20, -120 + i % 50);
    QCoreApplication::processEvents();  // reports come one an event-loop pass
  }
  // one frame at a time, a frame apart
  const qint64 elapsed = clock.elapsed();
  std::printf("%d reports in %lld ms: %d tree and %d map paints, overdue for %d and %d passes at most\n",
              reports, static_cast<long long>(elapsed), treePaints.paints, mapPaints.paints,
              treeFrames.LongestWait(), mapFrames.LongestWait());
  // (a paint for each report shows as more paints than frames while the
  // passes are quicker than a frame; on a machine slow enough that a pass
  // takes a frame, a paint a pass is what frames give)
  const int frames = int(elapsed / StationTreeView::kFrameMs) + 2;
  EXPECT_LE(treePaints.paints, frames);
  EXPECT_LE(mapPaints.paints, frames);
  // and frames all along the stream: none overdue for longer than it takes
  // the loop to run the frame's timer and its repaint
  EXPECT_LE(treeFrames.LongestWait(), kPassesToPaint) << "over " << elapsed << " ms";
  EXPECT_LE(mapFrames.LongestWait(), kPassesToPaint)
      << "over " << elapsed << " ms, the map's frame at the end " << canvas->frameMs() << " ms";

  // the last frames show the last report (a loaded machine may take a while)
  const QString lastTree = QStringLiteral("TCP reports (%1) / %1").arg(reports);
  ktest::WaitFor(
      [&] {
        return treePaints.shown == lastTree &&
               mapPaints.shown == QString::number(map().data().revision);
      },
      5000);
  EXPECT_EQ(treePaints.shown, lastTree);
  EXPECT_EQ(mapPaints.shown, QString::number(map().data().revision));
  // and the pane walks every new row
  QStringList stations;
  for (QModelIndex i = tree.model()->index(0, 0); i.isValid(); i = tree.indexBelow(i))
    if (i.parent() == folder) stations << i.data().toString();
  ASSERT_EQ(stations.size(), reports);
  EXPECT_EQ(stations.last(), QStringLiteral("N%1").arg(reports - 1));
}

}  // namespace
