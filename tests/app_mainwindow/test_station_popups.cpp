// The station tree's pop-up menus: which menu opens for which node, and the
// captions, visibility, enabled state and check marks of their items.
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>

#include "ListFixture.h"
#include "map/RangeCircles.h"
#include "stations/ReportFilter.h"
#include "stations/StationKeys.h"
#include "shell/StationPopups.h"

namespace {

// Each test builds its stations through the fixture's report helpers, then asks for the menu of
// one tree node and reads its items back as caption strings.
class PopupTest : public ListFixture {
 protected:
  // An empty key passes a default StationTreeItem, meaning no node at all, instead of looking one
  // up. The "" case relies on this to get the menu shown over empty space. The return is the menu
  // that was prepared, or null when the node has none.
  QMenu* For(const QString& key) {
    return PrepareStationPopup(w(), key.isEmpty() ? StationTreeItem() : w().tvStationList->Node(key));
  }
  // Shown (visible and enabled) item captions of a prepared menu, with "*"
  // for a check mark and "-" before a disabled item.
  static QStringList Items(QMenu* menu) {
    // Separators and hidden items are left out, so each list holds only what a user would see. For
    // example, a disabled, unchecked "Hide All Range Circles" reads "-Hide All Range Circles", and
    // a checked "Filter RF Reports" reads "Filter RF Reports*".
    QStringList out;
    for (QAction* a : menu->actions()) {
      if (a->isSeparator() || !a->isVisible()) continue;
      out << (a->isEnabled() ? "" : "-") + a->text() + (a->isChecked() ? "*" : "");
    }
    return out;
  }
};

// The setup below decides every enabled state and check mark in the table: one TCP position, one
// RF status, the user's own station at 45, -93, a connected server, the RF filter on, and rejected
// TCP packets caught.
TEST_F(PopupTest, MenusByNode) {
  Pos("TCP", "K1ABC", 45, -93);
  Status("RF", "N0STAT");
  AppSettings.Set("Call", "N0ME");
  AppSettings.Set("Lat", "45");
  AppSettings.Set("Lon", "-93");
  // These two settings give the opposite check marks in the RF and TCP menus: "Show RF Station
  // Names*" and "Hide TCP Station Names*".
  AppSettings.Set("ShowRFNames", "1");
  AppSettings.Set("ShowTCPNames", "0");
  w().AddMyStationNode();
  // With the server connected, the TCP root menu offers "Disconnect APRS Server".
  w().links.SetServerConnected(true);
  vars::frmFilter.bRFFilterOn = true;
  vars::frmMain.ShowTCPUnknown = true;
  const QString station = StationNodeKey("TCPPositions", "K1ABC");
  const struct {
    QString key;
    QMenu* menu;
    QStringList items;
  } cases[] = {
      {"", w().mnuRootPopup,
       {"Delete all Reports", "Show All Station Names", "Hide All Station Names",
        "-Hide All Range Circles", "Show Tracked Stations Only", "Load Stations..."}},
      {"RF", w().mnuRootPopup,
       {"Connect TNC...", "Filter RF Reports*", "Edit RF Filter...", "Delete RF Reports",
        "-Hide All Range Circles", "Show Tracked Stations Only", "Show RF Station Names*",
        "Hide RF Station Names"}},
      {"TCP", w().mnuRootPopup,
       {"Disconnect APRS Server", "Filter TCP Reports", "Edit TCP Filter...", "Delete TCP Reports",
        "-Hide All Range Circles", "Show Tracked Stations Only", "Show TCP Station Names",
        "Hide TCP Station Names*"}},
      {"My", w().mnuMyStationPopup, {"Station Settings..."}},
      {"MyPosition", w().mnuMyStationPopup, {"Position Settings...", "Send Position"}},
      {"RFStatus", nullptr, {}},
      {"RFUnknown", w().mnuTcpSortPopup, {"Catch Rejected Packets"}},
      {"TCPStatus", w().mnuTcpSortPopup, {"Sort in Alphabetic Order"}},
      {"TCPUnknown", w().mnuTcpSortPopup, {"Sort in Alphabetic Order", "Catch Rejected Packets*"}},
      {"MyPositionN0ME", w().mnuMyRangePopup,
       {"View Position", "-Show Signal Range", "-Hide Signal Range"}},
      {station, w().mnuStationPopup,
       {"View Position", "Send Message...", "Operator Info", "Start Tracking", "-Stop Tracking",
        "-Show Track", "-Hide Track", "-Remove Track", "-Show Signal Range", "-Hide Signal Range",
        "Delete Report"}},
      {DetailNodeKey(station, "Lat"), nullptr, {}},
  };
  // ASSERT_EQ ends the test at the first node whose menu differs. Cases with a null menu, the RF
  // status folder and a detail node, only check that no menu is prepared for them.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key.toStdString());
    QMenu* menu = For(c.key);
    ASSERT_EQ(menu, c.menu);
    if (menu) {
      EXPECT_EQ(Items(menu), c.items);
    }
  }
}

// The call carries a trailing space in the store and tree, while tracking is set under the trimmed
// call. The expectations show that the menu still counts the station as tracked, so Start is
// disabled and Stop is enabled.
TEST_F(PopupTest, StationItemsFollowTrackingAndRanges) {
  Pos("TCP", "K1ABC ", 45, -93);
  Phg("TCP", "K1ABC ", 45, -93);
  const QString key = StationNodeKey("TCPPositions", "K1ABC ");
  TrackedStations[u"TCP"].Set("K1ABC", "K1ABC");
  For(key);
  EXPECT_FALSE(w().mnuStartTrack->isEnabled());
  EXPECT_TRUE(w().mnuStopTrack->isEnabled());
  EXPECT_TRUE(w().mnuShowStationTrack->isChecked());
  EXPECT_FALSE(w().mnuHideStationTrack->isChecked());
  EXPECT_FALSE(w().mnuRemoveTrack->isEnabled());
  EXPECT_TRUE(w().mnuShowRange->isEnabled());  // looked up by the text as shown
  EXPECT_FALSE(w().mnuHideRange->isEnabled());
  // Hiding the track and then drawing a range circle must move the check mark from Show Track to
  // Hide Track and enable Hide Signal Range.
  TrackVisible[u"TCP"].Set("K1ABC", false);
  ShowSignalRange(*w().mpCtrl, *w().tvStationList, w().stores, w(), "TCP", "K1ABC ");
  For(key);
  EXPECT_FALSE(w().mnuShowStationTrack->isChecked());
  EXPECT_TRUE(w().mnuHideStationTrack->isChecked());
  EXPECT_TRUE(w().mnuHideRange->isEnabled());
  // With one circle on the map, the root menu enables "Hide All Range Circles", which the table
  // above expects to be disabled when there are no circles.
  For("");
  EXPECT_TRUE(w().mnuHideAllRangeCircles->isEnabled());
}

// The popup shower is replaced by a recorder, so the test sees which menu would open without a
// menu actually opening.
TEST_F(PopupTest, RightReleaseSelectsAndShows) {
  Pos("TCP", "K1ABC", 45, -93);
  w().show();
  QMenu* shown = nullptr;
  SetPopupShower([&](QMenu& m, const QPoint&) { shown = &m; });
  StationTreeView* tv = w().tvStationList;
  tv->expandAll();
  const StationTreeItem node = tv->Node(StationNodeKey("TCPPositions", "K1ABC"));
  const QPoint at = tv->visualRect(tv->indexFromItem(node)).center();
  // A left click on the station row must not open anything.
  QTest::mouseClick(tv->viewport(), Qt::LeftButton, {}, at);
  EXPECT_EQ(shown, nullptr);
  // RF is made current first, so the right click has to move the selection to the clicked station
  // before opening its menu.
  tv->setCurrentItem(tv->Node("RF"));
  QTest::mouseClick(tv->viewport(), Qt::RightButton, {}, at);
  EXPECT_EQ(shown, w().mnuStationPopup);
  EXPECT_EQ(tv->currentItem(), node);
  // The recorder captures locals by reference, so it is cleared before they go out of scope.
  SetPopupShower({});
}

// The cursor is parked at the tree's top-left corner. If the menu were placed at the cursor, it
// would fall outside `near`. That rectangle is the station row plus one more row height below it,
// in global coordinates.
TEST_F(PopupTest, KeyboardOpensTheCurrentNodesMenuAtItsRow) {
  Pos("TCP", "K1ABC", 45, -93);
  w().show();
  QMenu* shown = nullptr;
  QPoint shownAt;
  SetPopupShower([&](QMenu& m, const QPoint& at) { shown = &m; shownAt = at; });
  StationTreeView* tv = w().tvStationList;
  tv->expandAll();
  const StationTreeItem node = tv->Node(StationNodeKey("TCPPositions", "K1ABC"));
  tv->setCurrentItem(node);
  QCursor::setPos(tv->mapToGlobal(QPoint(0, 0)));
  const QRect row = tv->visualRect(tv->indexFromItem(node));
  const QRect near(tv->viewport()->mapToGlobal(row.topLeft()), QSize(row.width(), 2 * row.height()));
  // The platform's event for the Menu key, and Shift+F10 on the tree.
  QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(1, 1), QPoint(1, 1));
  // The event's own position (1, 1) does not count here: the expectations place the menu at the
  // current row.
  QApplication::sendEvent(tv, &menuKey);
  EXPECT_EQ(shown, w().mnuStationPopup);
  EXPECT_TRUE(near.contains(shownAt)) << shownAt.x() << "," << shownAt.y();
  shown = nullptr;
  // With the RF root current, Shift+F10 opens the root menu, and its filter item is captioned for
  // RF.
  tv->setCurrentItem(tv->Node("RF"));
  QTest::keyClick(tv, Qt::Key_F10, Qt::ShiftModifier);
  EXPECT_EQ(shown, w().mnuRootPopup);
  EXPECT_EQ(w().mnuPopupEditFilter->text(), "Edit RF Filter...");
  shown = nullptr;
  // F10 without Shift opens no menu.
  QTest::keyClick(tv, Qt::Key_F10);
  EXPECT_EQ(shown, nullptr);
  SetPopupShower({});
}

}  // namespace
