// Stations from the loopback APRS-IS server through the real engine: the TCP
// filter edited in its dialog with the centre picked on the map, a signal
// range kept through a map file, and deleting reports with their map objects.
#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QTest>

#include "LinksFixture.h"
#include "app_mainwindow/ModalSequence.h"
#include "map/MapPushpins.h"
#include "peers/aprsis_server/AprsIsServer.h"
#include "links/AprsIsLink.h"
#include "stations/StationKeys.h"
#include "shell/StationPopups.h"
#include "shell/frmFilter.h"

namespace {

class ListAndMapDemo : public applinks::MainWindowOnBus {
 protected:
  // Starts the window with call N0CALL and connects it to the loopback server. With the TCP symbol
  // option on, received stations get map pushpins.
  void Connect(peers::AprsIsServer& server) {
    Store("Call", "N0CALL");
    Load();
    vars::frmTcp.bAddTCPSymbol = true;
    vars::frmTcp.sServerAddress = "127.0.0.1";
    vars::frmTcp.iServerPort = server.Port();
    w->tcpLink->ConnectServer();
    // The view is set only after the login, once the connection is up.
    ASSERT_TRUE(server.WaitForLogins(1));
    // Close enough that one pixel is a few metres.
    w->mpCtrl->map().setView(45.0, -93.0, 2000);
  }
  void Select(const QString& key) { w->tvStationList->setCurrentItem(w->tvStationList->Node(key)); }
  mapctl::MapDocument& map() { return w->mpCtrl->map(); }
  // Collects the names under the TCP positions folder and sorts them, so arrival order does not
  // matter.
  QStringList Positions() {
    QStringList names;
    const StationTreeItem folder = w->tvStationList->Node("TCPPositions");
    for (int i = 0; i < folder.childCount(); ++i) names << folder.child(i).text(0);
    names.sort();
    return names;
  }
  // Station pushpins are named from the source and the call together.
  bool Pin(const QString& call) { return !map().findPushpin(StationPushpinName("TCP", call)).isNull(); }

  // Eight stations: far ones named K1*, one lower-case; near ones of other
  // names (one object, one with PHG); two outside the range.
  const std::vector<std::string> kLines = {
      "K1AAA>APRS,TCPIP*:!4000.00N/08000.00W-far but accepted by name",
      "k1low>APRS,TCPIP*:!4100.00N/08100.00W-lower case",
      "W2NEAR>APRS,TCPIP*:!4502.61N/09300.00W-3 miles",
      "N6MID>APRS,TCPIP*:!4506.95N/09300.00W-8 miles",
      "W3OBJ>APRS,TCPIP*:;NEAROBJ  *111111z4501.00N/09301.00W-an object",
      "W4PHG>APRS,TCPIP*:!4501.50N/09300.50W#PHG5132",
      "N5OUT>APRS,TCPIP*:!4517.39N/09300.00W-20 miles",
      "W2FAR>APRS,TCPIP*:!4543.48N/09300.00W-50 miles"};
  // Sorted as QString sorts, with upper case first, which puts "k1low" last.
  const QStringList kAccepted = {"K1AAA", "N6MID", "NEAROBJ", "W2NEAR", "W4PHG", "k1low"};
};

TEST_F(ListAndMapDemo, FilterFromTheDialogThenRangeKeptThroughAMapFile) {
  peers::AprsIsServer server;
  Connect(server);
  w->show();

  // The filter, edited from the TCP root's pop-up, centre picked on the map.
  Select("TCP");
  w->mnuPopupEditFilter->trigger();
  frmFilter* d = nullptr;
  // A previous filter dialog that is closing may still exist as a child, so only one that is not
  // closing is taken.
  for (frmFilter* f : w->findChildren<frmFilter*>("frmFilter"))
    if (!f->Closing()) d = f;
  ASSERT_NE(d, nullptr);
  // Opened from the TCP root, the filter dialog starts on its second tab.
  ASSERT_EQ(d->SSTab1->currentIndex(), 1);
  d->chkTcpFilter->setChecked(true);
  d->txtTcpName->setText("k1*");
  d->txtTcpRange->setText("10");
  // PinPoint waits for a map click. The mouse-up at the pixel of 45, -93 supplies the filter's
  // centre.
  d->HandleCommand("PinPoint");
  const mapctl::Location centre = map().location(45.0, -93.0);
  w->mpCtrl_MouseUp(1, 0, map().locationToX(centre), map().locationToY(centre));
  EXPECT_NEAR(d->txtTcpLat->text().toDouble(), 45.0, 0.001);
  d->HandleCommand("Save");

  for (const std::string& line : kLines) server.Inject(line);
  // K1END is sent after the other eight lines. Once it reaches the station store, every earlier
  // line has been handled.
  server.Inject("K1END>APRS,TCPIP*:!4000.00N/08000.00W-last");
  ASSERT_TRUE(applinks::WaitFor([&] { return FindStation(w->stores.Stations(), "TCP", "K1END"); }));
  QStringList expected = kAccepted;
  expected << "K1END";
  expected.sort();
  EXPECT_EQ(Positions(), expected);
  // N5OUT and W2FAR lie outside the 10-mile range and have no K1 name, so the filter drops them.
  EXPECT_FALSE(FindStation(w->stores.Stations(), "TCP", "N5OUT"));
  EXPECT_FALSE(FindStation(w->stores.Stations(), "TCP", "W2FAR"));

  // Right-click the PHG station, Show Signal Range; then save, New and Open.
  StationTreeView* tv = w->tvStationList;
  tv->expandAll();
  const StationTreeItem node = tv->Node(StationNodeKey("TCPPositions", "W4PHG"));
  tv->scrollTo(tv->indexFromItem(node));
  QAction* chosen = nullptr;
  // The shower stands in for showing the menu. It picks Show Signal Range only if the station
  // pop-up has that item enabled.
  SetPopupShower([&](QMenu& menu, const QPoint&) {
    if (&menu == w->mnuStationPopup && w->mnuShowRange->isEnabled()) chosen = w->mnuShowRange;
  });
  // A real right click on the node's row also checks that the click makes that node the current
  // item.
  QTest::mouseClick(tv->viewport(), Qt::RightButton, {},
                    tv->visualRect(tv->indexFromItem(node)).center());
  SetPopupShower({});
  ASSERT_EQ(chosen, w->mnuShowRange);
  EXPECT_EQ(tv->currentItem(), node);
  chosen->trigger();
  ASSERT_TRUE(w->stores.RangeCircles()["TCP"].contains("W4PHG"));
  const mapctl::Shape circle = w->stores.RangeCircles()["TCP"]["W4PHG"];
  const double width = circle.width();
  EXPECT_GT(width, 0);
  const QString path = ProgramFile("stations.ptm");
  {
    // Answers the save dialog with the path. Handled() counts how many modal answers were used.
    ModalSequence answers({Choose(path)});
    w->mnuFileSaveAs->trigger();
    ASSERT_EQ(answers.Handled(), 1);
  }
  w->mnuFileNew->trigger();
  EXPECT_EQ(map().pushpinCount(), 0);
  EXPECT_EQ(map().shapeCount(), 0);
  {
    ModalSequence answers({Choose(path)});
    w->mnuFileOpen->trigger();
    ASSERT_EQ(answers.Handled(), 1);
  }
  EXPECT_EQ(w->windowTitle(), "Kestrova - " + path);
  for (const QString& call : expected) EXPECT_TRUE(Pin(call)) << call.toStdString();
  // After Open, the map holds one radius shape with the width saved from the range circle.
  ASSERT_EQ(map().shapeCount(), 1);
  EXPECT_EQ(map().shapes()[0].type(), mapctl::kShapeRadius);
  EXPECT_DOUBLE_EQ(map().shapes()[0].width(), width);
  // The circle of the opened map is the station's again: Hide Signal Range takes it.
  chosen = nullptr;
  SetPopupShower([&](QMenu& menu, const QPoint&) {
    if (&menu == w->mnuStationPopup && w->mnuHideRange->isEnabled()) chosen = w->mnuHideRange;
  });
  QTest::mouseClick(tv->viewport(), Qt::RightButton, {},
                    tv->visualRect(tv->indexFromItem(node)).center());
  SetPopupShower({});
  ASSERT_EQ(chosen, w->mnuHideRange);
  chosen->trigger();
  EXPECT_EQ(map().shapeCount(), 0);
}

TEST_F(ListAndMapDemo, DeletingReportsTakesTheirMapObjects) {
  peers::AprsIsServer server;
  Connect(server);
  for (const std::string& line : kLines) server.Inject(line);
  ASSERT_TRUE(applinks::WaitFor([&] { return FindStation(w->stores.Stations(), "TCP", "W2FAR"); }));
  Select(StationNodeKey("TCPPositions", "W4PHG"));
  w->mnuShowRange->trigger();
  ASSERT_EQ(map().shapeCount(), 1);
  // A pushpin of another source stays through the TCP clear.
  map().addPushpin(map().location(45, -93), "W4PHG(r)").setNote("RF W4PHG");

  for (const char* call : {"W4PHG", "k1low"}) {
    Select(StationNodeKey("TCPPositions", call));
    // Answers the removal's confirmation box with Yes.
    ModalSequence answers({Press(QMessageBox::Yes)});
    w->mnuRemoveStation->trigger();
    EXPECT_FALSE(FindStation(w->stores.Stations(), "TCP", call)) << call;
    EXPECT_FALSE(Pin(call)) << call;
    EXPECT_FALSE(w->stores.RangeCircles()["TCP"].contains(call));
    EXPECT_FALSE(w->stores.PhgRanges()["TCP"].contains(call));
  }
  // Removing W4PHG also took its range circle, so no shape is left.
  EXPECT_EQ(map().shapeCount(), 0);
  EXPECT_TRUE(Pin("K1AAA"));

  Select("TCP");
  {
    ModalSequence answers({Press(QMessageBox::Yes)});
    w->mnuClearReports->trigger();
  }
  EXPECT_TRUE(w->stores.Stations()["TCP"].isEmpty());
  EXPECT_TRUE(Positions().isEmpty());
  EXPECT_EQ(w->tvStationList->Node("TCP").text(0), "TCP reports");
  // Only the RF-noted pushpin survives the clear.
  ASSERT_EQ(map().pushpinCount(), 1);
  EXPECT_EQ(map().pushpins()[0].name(), "W4PHG(r)");
}

}  // namespace
