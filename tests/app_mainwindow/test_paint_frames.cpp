// A burst of reports reaches the screen in frames: the map and the station
// tree are painted a bounded number of times, and their last paint shows the
// last report.

#include <QElapsedTimer>
#include <functional>
#include <QTest>

#include "../common/WaitFor.h"
#include "ListFixture.h"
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

class PaintFramesTest : public ListFixture {};

TEST_F(PaintFramesTest, ABurstOfReportsIsPaintedInFramesEndingWithTheLast) {
  w().resize(1200, 800);
  w().show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w()));
  StationTreeView& tree = *w().tvStationList;
  tree.expandItem(tree.Node("TCP"));
  tree.expandItem(tree.Node("TCPPositions"));
  ASSERT_TRUE(ktest::ServePending());  // the folders opened before the burst
  const QModelIndex root = tree.indexFromItem(tree.Node("TCP"));
  const QModelIndex folder = tree.indexFromItem(tree.Node("TCPPositions"));
  // what the pane and the map draw when they paint
  PaintWatch treePaints([&] {
    return root.data().toString() + " / " + QString::number(tree.model()->rowCount(folder));
  });
  PaintWatch mapPaints([&] { return QString::number(map().data().revision); });
  tree.viewport()->installEventFilter(&treePaints);
  w().mpCtrl->canvas()->installEventFilter(&mapPaints);

  constexpr int kReports = 1000;
  QElapsedTimer clock;
  clock.start();
  for (int i = 0; i < kReports; ++i) {
    Pos("TCP", QStringLiteral("N%1").arg(i), 30 + i % 20, -120 + i % 50);
    QCoreApplication::processEvents();  // reports come one an event-loop pass
  }
  // one frame at a time, a frame apart, and frames all along the stream
  const qint64 elapsed = clock.elapsed();
  const int frames = int(elapsed / StationTreeView::kFrameMs) + 2;
  EXPECT_LE(treePaints.paints, frames);
  EXPECT_LE(mapPaints.paints, frames);
  EXPECT_LT(treePaints.paints, kReports / 4);
  EXPECT_LT(mapPaints.paints, kReports / 4);
  if (elapsed > 10 * StationTreeView::kFrameMs) {
    EXPECT_GE(treePaints.paints, 2);
    EXPECT_GE(mapPaints.paints, 2);
  }

  // the last frames show the last report (a loaded machine may take a while)
  const QString lastTree = QStringLiteral("TCP reports (1000) / 1000");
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
  ASSERT_EQ(stations.size(), kReports);
  EXPECT_EQ(stations.last(), QStringLiteral("N999"));
}

}  // namespace
