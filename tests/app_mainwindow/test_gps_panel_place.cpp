// Where the GPS panel opens: over the map the first time, later where the
// operator left it, inside the screen either way.
#include <QAction>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <MapControl.h>

#include "ListFixture.h"
#include "map/frmGpsPanel.h"

namespace {

class GpsPanelPlaceTest : public ListFixture {};

TEST_F(GpsPanelPlaceTest, FirstOverTheMapThenWhereItWasLeft) {
  w().setGeometry(60, 60, 640, 480);
  w().show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w()));
  w().mnuViewGPSPanel->trigger();
  frmGpsPanel& panel = w().GpsPanel();
  ASSERT_TRUE(panel.isVisible());
  const QRect map(w().mpCtrl->mapToGlobal(QPoint(0, 0)), w().mpCtrl->size());
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_TRUE(map.contains(panel.frameGeometry().topLeft())) << panel.x() << "," << panel.y();
  EXPECT_TRUE(screen.contains(panel.frameGeometry()));

  panel.move(panel.pos() + QPoint(-30, 25));
  const QPoint left = panel.pos();
  w().mnuViewGPSPanel->trigger();
  EXPECT_FALSE(panel.isVisible());
  w().mnuViewGPSPanel->trigger();
  ASSERT_TRUE(panel.isVisible());
  EXPECT_EQ(panel.pos(), left);
  EXPECT_TRUE(w().mnuViewGPSPanel->isChecked());
}

}  // namespace
