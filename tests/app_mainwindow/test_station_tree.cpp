/*
 * The tests drive StationTreeView, a tree of roots ("My", "RF", "TCP", optionally "FL"),
 * per-source folders, station nodes and their detail nodes. Each node is addressed by a string key
 * built with FolderKey, StationNodeKey and DetailNodeKey, and the view keeps an index from key to
 * node. SetTreeNode creates a node or rewrites it in place. Radio folders stay sorted by text,
 * while TCP folders keep arrival order unless SortChildren is called. A station reads bold until
 * it is expanded. Folder counts are written on the next event-loop pass, rows in closed branches
 * are not announced to the model until shown, and failures throw TreeNodeError after the steps
 * already done.
 */
#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QHelpEvent>
#include <QToolTip>

#include "../common/WaitFor.h"
#include "TestSupport.h"
#include "stations/StationTree.h"

namespace {

QString PosKey(const QString& source) { return FolderKey(source, kFolderPositions); }

class StationTreeTest : public testing::Test {
 protected:
  // The tree starts with 13 nodes: three roots, two "My" folders, and four folders each for RF and
  // TCP. No FL root is made, which the count tests rely on.
  void SetUp() override {
    tv.AddRoot("My", "My station");
    tv.AddFolder("My", "MyPosition", "Position", "Position", true);
    tv.AddFolder("My", "MyWeather", "Weather", "Letterw", true);
    for (const QString& s : {kSourceRF, kSourceTCP}) {
      tv.AddRoot(s, StationTreeView::RootCaption(s));
      tv.AddSourceFolders(s, true);
    }
  }
  // A station node and one detail, as a position report writes them.
  void Position(const QString& source, const QString& call, const QString& image = "Car") {
    const QString key = StationNodeKey(PosKey(source), call);
    tv.SetTreeNode(PosKey(source), key, call, image);
    tv.SetTreeNode(key, DetailNodeKey(key, "Lat"), "Lat: 1\u00B0", "Parallel");
  }
  // For a key with no node, the `n &&` guard yields an empty list.
  QStringList ChildTexts(const QString& key) const {
    QStringList texts;
    const StationTreeItem n = tv.Node(key);
    for (int i = 0; n && i < n->childCount(); ++i) texts << n->child(i)->text(0);
    return texts;
  }
  StationTreeView tv;
};

// Roots keep the order they were added in, and a closed root shows the "Closed" image.
TEST_F(StationTreeTest, StartsWithRootsAndFoldersInOrder) {
  ASSERT_EQ(tv.topLevelItemCount(), 3);
  EXPECT_EQ(StationTreeView::Key(tv.topLevelItem(0)), "My");
  EXPECT_EQ(StationTreeView::Key(tv.topLevelItem(1)), "RF");
  EXPECT_EQ(StationTreeView::Key(tv.topLevelItem(2)), "TCP");
  EXPECT_EQ(ChildTexts("RF"), QStringList({"Positions", "Status", "Weather", "Unknown"}));
  EXPECT_EQ(StationTreeView::Image(tv.Node("RFWeather")), "Letterw");
  EXPECT_TRUE(StationTreeView::IsBold(tv.Node("TCPUnknown")));
  EXPECT_EQ(StationTreeView::Image(tv.Node("RF")), "Closed");
}

TEST_F(StationTreeTest, WritesStationBoldAndDetailsPlain) {
  Position("RF", "N0CALL-9");
  const QString key = StationNodeKey("RFPositions", "N0CALL-9");
  const StationTreeItem station = tv.Node(key);
  ASSERT_NE(station, nullptr);
  EXPECT_EQ(station->parent(), tv.Node("RFPositions"));
  EXPECT_EQ(station->text(0), "N0CALL-9");
  EXPECT_EQ(StationTreeView::Image(station), "Car");
  EXPECT_TRUE(StationTreeView::IsBold(station));
  EXPECT_TRUE(station->font(0).bold());
  const StationTreeItem lat = tv.Node(DetailNodeKey(key, "Lat"));
  ASSERT_NE(lat, nullptr);
  EXPECT_EQ(lat->parent(), station);
  EXPECT_FALSE(StationTreeView::IsBold(lat));
}

// B, added before A, stays first because TCP folders are not sorted. An empty image keeps the
// node's current one.
TEST_F(StationTreeTest, UpdateKeepsPlaceAndAnEmptyImageKeepsTheOldOne) {
  Position("TCP", "B");
  Position("TCP", "A");
  const QString b = StationNodeKey("TCPPositions", "B");
  tv.SetTreeNode("TCPPositions", b, "B", "");
  EXPECT_EQ(StationTreeView::Image(tv.Node(b)), "Car");
  tv.SetTreeNode(b, DetailNodeKey(b, "Lat"), "Lat: 2\u00B0", "");
  EXPECT_EQ(tv.Node(DetailNodeKey(b, "Lat"))->text(0), "Lat: 2\u00B0");
  EXPECT_EQ(StationTreeView::Image(tv.Node(DetailNodeKey(b, "Lat"))), "Parallel");
  EXPECT_EQ(ChildTexts("TCPPositions"), QStringList({"B", "A"}));  // not sorted
  EXPECT_EQ(tv.Node(b)->childCount(), 1);
}

// The expected order compares letters without regard to case, with upper case first on a tie:
// "K2ABC" sorts before "k2abc".
TEST_F(StationTreeTest, RadioFoldersStaySortedByText) {
  for (const char* call : {"W1XYZ", "k2abc", "AB1C", "K2ABC", "n0call", "ZZ9"}) Position("RF", call);
  EXPECT_EQ(ChildTexts("RFPositions"),
            QStringList({"AB1C", "K2ABC", "k2abc", "n0call", "W1XYZ", "ZZ9"}));
  // A rewrite with a new text moves the node to its place.
  tv.SetTreeNode("RFPositions", StationNodeKey("RFPositions", "ZZ9"), "AAA", "");
  EXPECT_EQ(ChildTexts("RFPositions").first(), "AAA");
}

// Only the expanded station loses its bold, and the root and folder above it stay bold. A new
// report for the station makes it bold again.
TEST_F(StationTreeTest, ExpandingAStationClearsBoldAndTheNextReportSetsIt) {
  Position("RF", "N0CALL");
  const StationTreeItem station = tv.Node(StationNodeKey("RFPositions", "N0CALL"));
  tv.expandItem(tv.Node("RF"));
  tv.expandItem(tv.Node("RFPositions"));
  tv.expandItem(station);
  EXPECT_FALSE(StationTreeView::IsBold(station));
  EXPECT_FALSE(station->font(0).bold());
  EXPECT_TRUE(StationTreeView::IsBold(tv.Node("RF")));
  EXPECT_TRUE(StationTreeView::IsBold(tv.Node("RFPositions")));
  Position("RF", "N0CALL");
  EXPECT_TRUE(StationTreeView::IsBold(station));
}

// Icons are compared by cache key against the image list's "Open" and "Closed" entries.
TEST_F(StationTreeTest, ExpandingARootShowsItsOpenImage) {
  tv.expandItem(tv.Node("TCP"));
  EXPECT_EQ(tv.Node("TCP")->icon(0).cacheKey(), tv.ImageList().Icon("Open").cacheKey());
  tv.collapseItem(tv.Node("TCP"));
  EXPECT_EQ(tv.Node("TCP")->icon(0).cacheKey(), tv.ImageList().Icon("Closed").cacheKey());
}

// Each call below throws only after doing what it could, and the checks show which steps remain.
TEST_F(StationTreeTest, FailuresAreReportedAfterTheStepsDone) {
  // A detail before its station: the parent is missing, nothing is added.
  const QString k = StationNodeKey("RFWeather", "WX1");
  EXPECT_THROW(tv.SetTreeNode(k, DetailNodeKey(k, "Temperature"), "Temperature: 50\u00B0F", "Temperature"),
               TreeNodeError);
  EXPECT_FALSE(tv.Exists(DetailNodeKey(k, "Temperature")));
  // An unknown image: the text is in place, the image unchanged.
  tv.SetTreeNode("RFWeather", k, "WX1", "Weather");
  EXPECT_THROW(tv.SetTreeNode("RFWeather", k, "WX1 new", "NoSuchPicture"), TreeNodeError);
  EXPECT_EQ(tv.Node(k)->text(0), "WX1 new");
  EXPECT_EQ(StationTreeView::Image(tv.Node(k)), "Weather");
  // A root as parent: the node is written, then the error.
  EXPECT_THROW(tv.SetTreeNode("RF", "RFExtra", "Extra", ""), TreeNodeError);
  EXPECT_TRUE(tv.Exists("RFExtra"));
}

// The detail separator keeps "ABCLat" from being read as ABC's Lat detail. Both become separate
// children of the folder.
TEST_F(StationTreeTest, NameEndingInADetailSuffixIsItsOwnStation) {
  Position("RF", "ABC");
  Position("RF", "ABCLat");
  const QString abc = StationNodeKey("RFPositions", "ABC");
  const QString abcLat = StationNodeKey("RFPositions", "ABCLat");
  EXPECT_NE(tv.Node(abcLat), tv.Node(DetailNodeKey(abc, "Lat")));
  EXPECT_EQ(tv.Node(abcLat)->parent(), tv.Node("RFPositions"));
  EXPECT_EQ(tv.Node(DetailNodeKey(abc, "Lat"))->parent(), tv.Node(abc));
  EXPECT_EQ(tv.Node("RFPositions")->childCount(), 2);
  EXPECT_EQ(tv.Node(abc)->childCount(), 1);
}

// After the failed write, the folder keeps its "Positions (0)" caption, image and empty child
// list. A name ending in the detail separator is refused too.
TEST_F(StationTreeTest, EmptyNameCreatesNoStationAndLeavesTheFolder) {
  tv.RefreshFolderCount("RF", kFolderPositions);
  EXPECT_THROW(tv.SetTreeNode("RFPositions", StationNodeKey("RFPositions", ""), "", "Car"),
               TreeNodeError);
  EXPECT_EQ(tv.Node("RFPositions")->text(0), "Positions (0)");
  EXPECT_EQ(StationTreeView::Image(tv.Node("RFPositions")), "Position");
  EXPECT_EQ(tv.Node("RFPositions")->childCount(), 0);
  EXPECT_THROW(tv.SetTreeNode("RFPositions", StationNodeKey("RFPositions", QString("A") + kDetailKeySeparator),
                              "A", "Car"),
               TreeNodeError);
  EXPECT_FALSE(IsStationName(""));
  EXPECT_TRUE(IsStationName("N0CALL"));
}

// A key already used by a node under another parent throws and leaves that node's text unchanged.
TEST_F(StationTreeTest, AKeyOfAnotherNodeIsNeverOverwritten) {
  Position("RF", "N0CALL");
  // "RFStatus" & "" would be the folder itself; a station key under another parent too.
  EXPECT_THROW(tv.SetTreeNode("TCPStatus", "RFStatus", "x", ""), TreeNodeError);
  EXPECT_EQ(tv.Node("RFStatus")->text(0), "Status");
  EXPECT_THROW(tv.SetTreeNode("RFStatus", StationNodeKey("RFPositions", "N0CALL"), "x", ""), TreeNodeError);
  EXPECT_EQ(tv.Node(StationNodeKey("RFPositions", "N0CALL"))->text(0), "N0CALL");
}

// RefreshFolderCount rewrites only the named folder and the root. The root counts every folder: 3
// positions plus 1 status gives 4, while Status keeps its bare caption.
TEST_F(StationTreeTest, CountTextsAfterReportsAndAfterDeletions) {
  for (const char* c : {"A", "B", "C"}) Position("RF", c);
  tv.SetTreeNode("RFStatus", StationNodeKey("RFStatus", "A"), "A", "Report");
  tv.RefreshFolderCount("RF", kFolderPositions);
  EXPECT_EQ(tv.Node("RFPositions")->text(0), "Positions (3)");
  EXPECT_EQ(tv.Node("RF")->text(0), "RF reports (4)");
  EXPECT_EQ(tv.Node("RFStatus")->text(0), "Status");  // not refreshed by a position report

  // UpdateFolderCounts rewrites every folder. Empty folders like Weather drop the count entirely,
  // so the root reads "RF reports (3)".
  ASSERT_TRUE(tv.RemoveNode(StationNodeKey("RFPositions", "B")));
  tv.UpdateFolderCounts("RF");
  EXPECT_EQ(tv.Node("RFPositions")->text(0), "Positions (2)");
  EXPECT_EQ(tv.Node("RFStatus")->text(0), "Status (1)");
  EXPECT_EQ(tv.Node("RFWeather")->text(0), "Weather");
  EXPECT_EQ(tv.Node("RF")->text(0), "RF reports (3)");

  for (const QString& k : {StationNodeKey("RFPositions", "A"), StationNodeKey("RFPositions", "C"),
                           StationNodeKey("RFStatus", "A")})
    tv.RemoveNode(k);
  tv.UpdateFolderCounts("RF");
  EXPECT_EQ(ChildTexts("RF"), QStringList({"Positions", "Status", "Weather", "Unknown"}));
  EXPECT_EQ(tv.Node("RF")->text(0), "RF reports");
}

// With no FL root, the whole-source update skips quietly, but refreshing a single FL folder
// throws.
TEST_F(StationTreeTest, MissingFlRootIsSkippedByTheCounts) {
  EXPECT_NO_THROW(tv.UpdateFolderCounts("FL"));
  EXPECT_THROW(tv.RefreshFolderCount("FL", kFolderPositions), TreeNodeError);
}

// 33000 exceeds 32767, so any count held in 16 bits would wrap. The root adds the one status to
// reach 33001.
TEST_F(StationTreeTest, CountsGoBeyondSixteenBits) {
  const int n = 33000;
  for (int i = 0; i < n; ++i) {
    const QString name = QStringLiteral("PKT%1").arg(i);
    tv.SetTreeNode("TCPUnknown", StationNodeKey("TCPUnknown", name), name, "Question");
  }
  tv.SetTreeNode("TCPStatus", StationNodeKey("TCPStatus", "S"), "S", "Report");
  tv.RefreshFolderCount("TCP", kFolderUnknown);
  EXPECT_EQ(tv.Node("TCPUnknown")->text(0), "Unknown (33000)");
  EXPECT_EQ(tv.Node("TCP")->text(0), "TCP reports (33001)");
  tv.UpdateFolderCounts("TCP");
  EXPECT_EQ(tv.Node("TCP")->text(0), "TCP reports (33001)");
}

// Removing station A takes its Lat detail too, two nodes in all, and a handle held to it then
// reads as empty.
TEST_F(StationTreeTest, IndexFollowsEveryWayANodeLeaves) {
  Position("RF", "A");
  Position("RF", "B");
  const QString a = StationNodeKey("RFPositions", "A");
  const int before = tv.NodeCount();
  // removing the station with its details
  const StationTreeItem held = tv.Node(a);
  ASSERT_TRUE(tv.RemoveNode(a));
  EXPECT_FALSE(tv.Exists(a));
  EXPECT_FALSE(tv.Exists(DetailNodeKey(a, "Lat")));
  EXPECT_EQ(tv.NodeCount(), before - 2);
  EXPECT_FALSE(held);  // a reference to a removed node reads as none
  // the same keys can be written again
  Position("RF", "A");
  EXPECT_TRUE(tv.Exists(DetailNodeKey(a, "Lat")));
  EXPECT_NE(held, tv.Node(a));
  // taking a row out through the model
  const StationTreeItem folder = tv.Node("RFPositions");
  const int row = folder->indexOfChild(tv.Node(StationNodeKey("RFPositions", "B")));
  ASSERT_TRUE(tv.model()->removeRow(row, tv.indexFromItem(folder)));
  EXPECT_FALSE(tv.Exists(StationNodeKey("RFPositions", "B")));
  EXPECT_FALSE(tv.Exists(DetailNodeKey(StationNodeKey("RFPositions", "B"), "Lat")));
  // removing a whole root with its folders
  tv.RemoveNode("RF");
  EXPECT_FALSE(tv.Exists("RFPositions"));
  EXPECT_FALSE(tv.Exists(a));
  tv.clear();
  EXPECT_EQ(tv.NodeCount(), 0);
}

// The first write happens in a closed branch and announces nothing. Once the branch is open, a
// changed text gives exactly one dataChanged, and an unchanged one gives none.
TEST_F(StationTreeTest, ShownRowsAnnounceTheirChangesAndHiddenOnesReadFreshWhenOpened) {
  Position("RF", "N0CALL");
  const QString key = StationNodeKey("RFPositions", "N0CALL");
  const QString lat = DetailNodeKey(key, "Lat");
  tv.SetTreeNode(key, lat, "Lat: 5\u00B0", "");  // branch closed
  tv.expandItem(tv.Node("RF"));
  tv.expandItem(tv.Node("RFPositions"));
  tv.expandItem(tv.Node(key));
  EXPECT_EQ(tv.Node(lat)->text(0), "Lat: 5\u00B0");
  EXPECT_EQ(tv.model()->data(tv.indexFromItem(tv.Node(lat))).toString(), "Lat: 5\u00B0");
  QSignalSpy changed(tv.model(), &QAbstractItemModel::dataChanged);
  tv.SetTreeNode(key, lat, "Lat: 6\u00B0", "");  // branch open
  EXPECT_EQ(changed.count(), 1);
  tv.SetTreeNode(key, lat, "Lat: 6\u00B0", "");  // same text: nothing to announce
  EXPECT_EQ(changed.count(), 1);
}

// The sort happens once: "0" reported later goes to the end even though it would sort first.
TEST_F(StationTreeTest, SortCommandSortsATcpFolderOnce) {
  for (const char* c : {"C", "a", "B"}) Position("TCP", c);
  tv.SortChildren(tv.Node("TCPPositions"));
  EXPECT_EQ(ChildTexts("TCPPositions"), QStringList({"a", "B", "C"}));
  Position("TCP", "0");
  EXPECT_EQ(ChildTexts("TCPPositions").last(), "0");
}

}  // namespace

namespace {

// Keys are read back from the nodes themselves, not rebuilt from their text. So the renamed
// station keeps its key, and "Odd" keeps a key unrelated to its parent's.
TEST_F(StationTreeTest, KeysReadBackForEveryKindOfNode) {
  Position("RF", "N0CALL");
  tv.AddNode("RFStatus", "Odd", "Odd node");  // a key that does not extend its parent's
  const QString station = StationNodeKey("RFPositions", "N0CALL");
  tv.SetTreeNode("RFPositions", station, "Renamed", "");  // text no longer the name
  for (const QString& key : {QString("RF"), QString("RFPositions"), station,
                             DetailNodeKey(station, "Lat"), QString("Odd")}) {
    ASSERT_TRUE(tv.Exists(key)) << key.toStdString();
    EXPECT_EQ(StationTreeView::Key(tv.Node(key)), key);
  }
  EXPECT_EQ(tv.Node(station)->text(0), "Renamed");
  EXPECT_FALSE(tv.Exists(StationNodeKey("RFPositions", "Renamed")));
  EXPECT_EQ(tv.Node("Odd")->parent(), tv.Node("RFStatus"));
}

// Letters cycle through (i * 7) % 26 and numbers through (i * 7919) % 3001, so every call is
// distinct. Removing every third, indices 0 to 2997, leaves 2000 stations, each with a Lat detail,
// on top of the 13 starting nodes.
TEST_F(StationTreeTest, LongSortedFolderStaysInOrderThroughAddsAndRemovals) {
  QStringList calls;
  for (int i = 0; i < 3000; ++i) calls << QStringLiteral("%1%2").arg(QChar(u'a' + (i * 7) % 26)).arg((i * 7919) % 3001);
  for (const QString& c : calls) Position("RF", c);
  for (int i = 0; i < calls.size(); i += 3) ASSERT_TRUE(tv.RemoveNode(StationNodeKey("RFPositions", calls[i])));
  const StationTreeItem folder = tv.Node("RFPositions");
  const QStringList texts = ChildTexts("RFPositions");
  ASSERT_EQ(texts.size(), 2000);
  for (int i = 1; i < texts.size(); ++i) ASSERT_FALSE(StationTreeView::TextLess(texts[i], texts[i - 1])) << i;
  // For rows spread over the folder, the node's row, its key lookup and its model index must
  // agree.
  for (int row : {0, 1, 511, 512, 1000, 1999}) {
    const StationTreeItem child = folder->child(row);
    EXPECT_EQ(folder->indexOfChild(child), row);
    EXPECT_EQ(tv.Node(StationNodeKey("RFPositions", child->text(0))), child);
    EXPECT_EQ(tv.indexFromItem(child).row(), row);
  }
  EXPECT_EQ(tv.NodeCount(), 13 + 2000 * 2);
}

// The RF root is closed while 600 stations arrive, so no rows are announced. After expanding, the
// model must still read all 600 and their parent correctly.
TEST_F(StationTreeTest, HiddenRowsAreNotAnnouncedAndReadFreshWhenShown) {
  QSignalSpy inserted(tv.model(), &QAbstractItemModel::rowsInserted);
  QSignalSpy changed(tv.model(), &QAbstractItemModel::dataChanged);
  for (int i = 0; i < 600; ++i) Position("RF", QStringLiteral("S%1").arg(i));
  EXPECT_EQ(inserted.count(), 0);
  EXPECT_EQ(changed.count(), 0);
  tv.expandItem(tv.Node("RF"));
  tv.expandItem(tv.Node("RFPositions"));
  const QModelIndex folder = tv.indexFromItem(tv.Node("RFPositions"));
  ASSERT_EQ(tv.model()->rowCount(folder), 600);
  EXPECT_EQ(tv.model()->index(0, 0, folder).data().toString(), "S0");
  EXPECT_EQ(tv.model()->index(0, 0, folder).parent(), folder);
  Position("RF", "S100a");  // now shown: the station and its first detail are announced
  EXPECT_EQ(inserted.count(), 2);
}

// M1 is expanded inside a closed branch and M2 is made current. A1, B1, C1 and L9 then sort ahead
// of them, moving M2 to row 5. Removing A1 moves it back to row 4.
TEST_F(StationTreeTest, SelectionAndExpandedStationsFollowRowsInsertedBeforeThem) {
  Position("RF", "M1");
  Position("RF", "M2");
  const StationTreeItem m1 = tv.Node(StationNodeKey("RFPositions", "M1"));
  tv.expandItem(m1);  // in a closed branch
  tv.setCurrentItem(tv.Node(StationNodeKey("RFPositions", "M2")));
  for (const char* c : {"A1", "B1", "C1", "L9"}) Position("RF", c);
  EXPECT_EQ(tv.currentItem(), tv.Node(StationNodeKey("RFPositions", "M2")));
  EXPECT_EQ(tv.currentIndex().row(), 5);
  EXPECT_TRUE(tv.isExpanded(tv.indexFromItem(m1)));
  tv.RemoveNode(StationNodeKey("RFPositions", "A1"));
  EXPECT_EQ(tv.currentIndex().row(), 4);
  EXPECT_EQ(tv.currentItem()->text(0), "M2");
}

// Fifty refreshes queue one write. The folder's model index sees no dataChanged until the pass,
// then exactly one.
TEST_F(StationTreeTest, FolderCountIsWrittenOncePerEventLoopPass) {
  tv.expandItem(tv.Node("RF"));
  const QModelIndex folder = tv.indexFromItem(tv.Node("RFPositions"));
  QSignalSpy changed(tv.model(), &QAbstractItemModel::dataChanged);
  for (int i = 0; i < 50; ++i) {
    Position("RF", QStringLiteral("C%1").arg(i));
    tv.RefreshFolderCount("RF", kFolderPositions);
  }
  EXPECT_TRUE(tv.FolderCountsPending());
  const auto folderChanges = [&] {
    int n = 0;
    for (const auto& args : changed) n += args.at(0).value<QModelIndex>() == folder;
    return n;
  };
  EXPECT_EQ(folderChanges(), 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(folderChanges(), 1);
  EXPECT_FALSE(tv.FolderCountsPending());
  EXPECT_EQ(folder.data().toString(), "Positions (50)");
  EXPECT_EQ(tv.Node("RF")->text(0), "RF reports (50)");
  // A count read before the pass sees the latest report.
  Position("RF", "C50");
  tv.RefreshFolderCount("RF", kFolderPositions);
  EXPECT_EQ(tv.Node("RFPositions")->text(0), "Positions (51)");
}

// A color of 0 clears the foreground brush instead of setting black.
TEST_F(StationTreeTest, ForeColourOfAStationNode) {
  Position("RF", "MOVER");
  const StationTreeItem node = tv.Node(StationNodeKey("RFPositions", "MOVER"));
  tv.SetNodeForeColor(node, 0xFF0000);
  EXPECT_EQ(node->foreground(0).color(), QColor(0xFF, 0, 0));
  tv.SetNodeForeColor(node, 0);
  EXPECT_EQ(node->foreground(0).style(), Qt::NoBrush);
}

}  // namespace

namespace {

// The rows the view shows, top to bottom, as it walks them.
QStringList ViewRows(StationTreeView& tv) {
  QStringList rows;
  for (QModelIndex i = tv.model()->index(0, 0); i.isValid(); i = tv.indexBelow(i))
    rows << StationTreeView::Key(tv.itemFromIndex(i));
  return rows;
}

// The rows a shown tree must show: every node whose ancestors are expanded.
void ShownRows(const StationTreeItem& node, QStringList& rows) {
  rows << node.Key();
  if (!node.isExpanded()) return;
  for (int i = 0; i < node.childCount(); ++i) ShownRows(node.child(i), rows);
}

// Model-checker warnings are collected through a message handler. It is a capture-less lambda, so
// it reaches the list through a static pointer. The fixed seed 7 makes the 400 random steps repeat
// exactly. Every 10 steps, the shown rows are compared with the expected ones.
TEST_F(StationTreeTest, ShownViewAndModelCheckerAgreeThroughMixedChanges) {
  QStringList failures;
  static QStringList* sink = nullptr;
  sink = &failures;
  const QtMessageHandler previous = qInstallMessageHandler(
      [](QtMsgType, const QMessageLogContext&, const QString& msg) { *sink << msg; });
  {
    // The checker is scoped so that it is destroyed before the previous handler is restored.
    QAbstractItemModelTester checker(tv.model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    tv.resize(300, 600);
    tv.show();
    tv.expandItem(tv.Node("RF"));
    tv.expandItem(tv.Node("RFPositions"));
    QRandomGenerator rng(7);
    for (int step = 0; step < 400; ++step) {
      const QString source = rng.bounded(2) ? "RF" : "TCP";
      const QString call = QStringLiteral("C%1").arg(rng.bounded(60));
      const QString key = StationNodeKey(PosKey(source), call);
      switch (rng.bounded(6)) {
        case 0: tv.RemoveNode(key); break;
        case 1: if (tv.Exists(key)) tv.expandItem(tv.Node(key)); break;
        case 2: if (tv.Exists(key)) tv.collapseItem(tv.Node(key)); break;
        case 3: if (tv.Exists(key)) tv.setCurrentItem(tv.Node(key)); break;
        case 4: if (tv.Exists(key)) tv.SetTreeNode(key, DetailNodeKey(key, "Path"), "Path: X", "Path"); break;
        default: Position(source, call);
      }
      if (step % 50 == 0) tv.SortChildren(tv.Node("TCPPositions"));
      if (step % 40 == 0) tv.expandItem(tv.Node("TCP"));
      if (step % 70 == 0) tv.collapseItem(tv.Node("RFPositions"));
      if (step % 90 == 0) tv.expandItem(tv.Node("RFPositions"));
      if (step % 10 == 0) {
        // the view shows the changes with its next frame
        QCoreApplication::processEvents();
        // Up to 5000 ms is allowed for the pending frame to finish before the rows are compared.
        ASSERT_TRUE(ktest::WaitFor([&] { return !tv.FramePending(); }, 5000)) << "step " << step;
        QStringList expected;
        for (int i = 0; i < tv.topLevelItemCount(); ++i) ShownRows(tv.topLevelItem(i), expected);
        ASSERT_EQ(ViewRows(tv), expected) << "step " << step;
      }
    }
  }
  qInstallMessageHandler(previous);
  EXPECT_TRUE(failures.isEmpty()) << failures.join('\n').toStdString();
}

}  // namespace

namespace {

// A count queued before the folders are removed and rebuilt must not write onto the new folders,
// which read bare after the pass.
TEST_F(StationTreeTest, AWaitingCountLeavesFoldersMadeAnewAlone) {
  Position("RF", "A");
  tv.RefreshFolderCount("RF", kFolderPositions);
  // Clearing the source before the next pass: folders made again read bare.
  for (const QString* f : {&kFolderPositions, &kFolderStatus, &kFolderWeather, &kFolderUnknown})
    tv.RemoveNode(FolderKey("RF", *f));
  tv.AddSourceFolders("RF", true);
  tv.SetNodeText(tv.Node("RF"), StationTreeView::RootCaption("RF"));
  QCoreApplication::processEvents();
  EXPECT_EQ(tv.Node("RFPositions")->text(0), "Positions");
  EXPECT_EQ(tv.Node("RF")->text(0), "RF reports");
}

}  // namespace

namespace {

// The tool tip a hover over the node of `key` brings up ("" when none).
QString ToolTipOver(StationTreeView& tv, const QString& key) {
  const QRect rect = tv.visualRect(tv.indexFromItem(tv.Node(key)));
  QHelpEvent help(QEvent::ToolTip, rect.center(), tv.viewport()->mapToGlobal(rect.center()));
  QCoreApplication::sendEvent(tv.viewport(), &help);
  const QString text = QToolTip::isVisible() ? QToolTip::text() : QString();
  QToolTip::hideText();
  return text;
}

// At 180 pixels wide, the short Lat row fits but the long comment is cut. Only the cut row shows
// its whole text as a tip.
TEST_F(StationTreeTest, ATextCutOffByThePaneShowsWholeAsToolTip) {
  tv.resize(180, 400);
  tv.show();
  const QString key = StationNodeKey(PosKey("TCP"), "K0HSE");
  tv.SetTreeNode(PosKey("TCP"), key, "K0HSE", "House");
  const QString comment = "Home QTH, monitoring 146.52 and the Tuesday evening net";
  tv.SetTreeNode(key, DetailNodeKey(key, "Comment"), comment, "Info");
  tv.SetTreeNode(key, DetailNodeKey(key, "Lat"), "Lat: 1\u00B0", "Parallel");
  tv.expandAll();
  QCoreApplication::processEvents();
  EXPECT_EQ(ToolTipOver(tv, DetailNodeKey(key, "Lat")), "");  // fits: no tip
  EXPECT_EQ(ToolTipOver(tv, DetailNodeKey(key, "Comment")), comment);
}

}  // namespace
