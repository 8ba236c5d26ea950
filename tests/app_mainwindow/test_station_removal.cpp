// Deleting one station's report, one source's reports, all reports, and
// unloading the file reports, with their map objects, tracks and tree nodes.
#include <QAction>
#include <QProgressBar>

#include "ListFixture.h"
#include "map/MapPushpins.h"
#include "map/RangeCircles.h"
#include "stations/StationKeys.h"
#include "map/StationRemoval.h"

namespace {

// Helpers build a station that shows up in every store, on the map and in the tree, then check
// that all of them either remain or are gone.
class RemovalTest : public ListFixture {
 protected:
  // A PHG station with a pushpin, a range circle and a status node.
  void RangeStation(const QString& source, const QString& call) {
    Pos(source, call, 45.0, -93.0);
    Phg(source, call, 45.0, -93.0);
    Status(source, call);
    ShowSignalRange(*w().mpCtrl, *w().tvStationList, w().stores, w(), source, call);
    ASSERT_TRUE(w().stores.RangeCircles()[source].contains(call));
  }
  // The pin is found by the name built from source and call.
  bool Pin(const QString& source, const QString& call) {
    return !map().findPushpin(StationPushpinName(source, call)).isNull();
  }
  // Kept needs the record, the PHG range, the circle and the pin all present, and Gone needs all
  // four absent. A partial removal therefore fails both.
  bool Kept(const QString& source, const QString& call) {
    return FindStation(w().stores.Stations(), source, call) &&
           w().stores.PhgRanges()[source].contains(call) &&
           w().stores.RangeCircles()[source].contains(call) && Pin(source, call);
  }
  bool Gone(const QString& source, const QString& call) {
    return !FindStation(w().stores.Stations(), source, call) &&
           !w().stores.PhgRanges()[source].contains(call) &&
           !w().stores.RangeCircles()[source].contains(call) && !Pin(source, call);
  }
};

// Deleting from the Status folder removes only that node, and the record, range, circle and pin
// stay. Deleting from Positions removes all of them and one shape, the circle. The lower-case call
// shows the prompt upper-cases the call.
TEST_F(RemovalTest, DeleteReportByFolderAndLetterCase) {
  struct Case {
    const char* call;
    const char* folder;
    bool removed;
  } cases[] = {{"K1ABC", "Status", false}, {"K1ABC", "Positions", true}, {"k1low", "Positions", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.call) + " " + c.folder);
    const QString call = QLatin1String(c.call);
    // The first case builds K1ABC and the second reuses it, because deleting its status node kept
    // the record.
    if (!FindStation(w().stores.Stations(), "TCP", call)) RangeStation("TCP", call);
    const int shapes = map().shapeCount();
    const QString folder = FolderKey("TCP", QLatin1String(c.folder));
    const QString key = StationNodeKey(folder, call);
    Select(key);
    auto answer = Answer(QMessageBox::Yes);
    w().mnuRemoveStation->trigger();
    EXPECT_EQ(answer->Text(), "Are you sure you want to delete report for " + call.toUpper() + "?");
    EXPECT_FALSE(w().tvStationList->Exists(key));
    EXPECT_EQ(c.removed ? Gone("TCP", call) : Kept("TCP", call), true);
    EXPECT_EQ(map().shapeCount(), c.removed ? shapes - 1 : shapes);
  }
  // Once both position nodes are deleted, the folder caption loses its count and reads bare.
  EXPECT_EQ(Text("TCPPositions"), "Positions");
}

// Answering No must leave the stores, map and tree node untouched.
TEST_F(RemovalTest, AnsweringNoKeepsEverything) {
  RangeStation("RF", "N0ONE");
  Select(StationNodeKey("RFPositions", "N0ONE"));
  auto answer = Answer(QMessageBox::No);
  w().mnuRemoveStation->trigger();
  EXPECT_TRUE(answer->Answered());
  EXPECT_TRUE(Kept("RF", "N0ONE"));
  EXPECT_TRUE(w().tvStationList->Exists(StationNodeKey("RFPositions", "N0ONE")));
}

// The same call under RF must survive the TCP deletion. The TCP root reads bare and keeps its four
// folders, each emptied.
TEST_F(RemovalTest, DeleteTcpReportsLeavesOtherSources) {
  RangeStation("TCP", "K1ABC");
  RangeStation("TCP", "K1DEF");
  RangeStation("RF", "K1ABC");
  Select("TCP");
  auto answer = Answer(QMessageBox::Yes);
  w().mnuClearReports->trigger();
  EXPECT_EQ(answer->Text(), "Are you sure you want to delete all TCP reports?");
  EXPECT_TRUE(Gone("TCP", "K1ABC"));
  EXPECT_TRUE(Gone("TCP", "K1DEF"));
  EXPECT_TRUE(w().stores.Stations()["TCP"].isEmpty());
  EXPECT_TRUE(Kept("RF", "K1ABC"));
  EXPECT_EQ(Text("TCP"), "TCP reports");
  EXPECT_EQ(Text("RF"), "RF reports (2)");  // its position and status
  const StationTreeItem root = w().tvStationList->Node("TCP");
  ASSERT_EQ(root.childCount(), 4);
  const char* folders[] = {"Positions", "Status", "Weather", "Unknown"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(root.child(i).text(0), folders[i]);
    EXPECT_EQ(root.child(i).childCount(), 0);
  }
  EXPECT_FALSE(w().pbProgress->isVisible());
}

// No FL root exists in the tree, yet the FL record, inserted straight into the store, is cleared
// too, along with every pushpin and shape.
TEST_F(RemovalTest, DeleteAllWithoutFileRoot) {
  RangeStation("RF", "N0ONE");
  RangeStation("TCP", "K1ABC");
  w().stores.Stations()["FL"].insert("X", {});
  auto answer = Answer(QMessageBox::Yes);
  w().mnuClearAllReports->trigger();
  EXPECT_EQ(answer->Text(), "Are you sure you want to delete all reports?");
  EXPECT_EQ(Text("RF"), "RF reports");
  EXPECT_EQ(Text("TCP"), "TCP reports");
  EXPECT_FALSE(w().tvStationList->Exists("FL"));
  EXPECT_TRUE(w().stores.Stations()["FL"].isEmpty());
  EXPECT_EQ(map().pushpinCount(), 0);
  EXPECT_EQ(map().shapeCount(), 0);
}

// Each pass counts the pins its callback is handed. In the first pass only the 3 node pins are
// visited, because walking the nodes is chosen.
TEST_F(RemovalTest, PushpinPassWalksTheSmallerSet) {
  for (int i = 0; i < 3; ++i) Pos("RF", QString("RF%1").arg(i), 45, -93 + i);
  // Pins on the map that no RF node lists but whose note begins with RF.
  for (int i = 0; i < 5; ++i)
    map().addPushpin(map().location(40, -90 + i), QString("X%1").arg(i)).setNote("RF extra");
  int seen = 0;
  SourcePushpinPass(w().Removal(), "RF", [&](mapctl::Pushpin&) { ++seen; }, nullptr);
  EXPECT_EQ(seen, 3);  // 3 nodes < 8 records
  // Nodes without pins: 13 nodes >= 8 records, so the record walk runs and
  // also finds the extras.
  vars::commDialog.bAddRFSymbol = false;
  for (int i = 3; i < 13; ++i) Pos("RF", QString("RF%1").arg(i), 45, -93 + i);
  seen = 0;
  SourcePushpinPass(w().Removal(), "RF", [&](mapctl::Pushpin&) { ++seen; }, nullptr);
  EXPECT_EQ(seen, 8);
}

// The same call under TCP must be kept while the whole FL root, with its record and map objects,
// goes.
TEST_F(RemovalTest, UnloadRemovesTheFileRoot) {
  w().tvStationList->AddRoot("FL", "FL reports");
  w().tvStationList->AddSourceFolders("FL", false);
  RangeStation("FL", "W1FILE");
  RangeStation("TCP", "W1FILE");
  Select("FL");
  const QString rootText = Text("FL");
  auto answer = Answer(QMessageBox::Yes);
  w().mnuUnloadFolder->trigger();
  EXPECT_EQ(answer->Text(), "Are you sure you want to unload all " + rootText + " reports?");
  EXPECT_FALSE(w().tvStationList->Exists("FL"));
  EXPECT_TRUE(Gone("FL", "W1FILE"));
  EXPECT_TRUE(Kept("TCP", "W1FILE"));
  // Nothing for the RF root.
  Select("RF");
  w().mnuUnloadFolder->trigger();
  EXPECT_TRUE(w().tvStationList->Exists("RF"));
}

}  // namespace
