// The name-label commands and Start/Stop Tracking on the window's map, with
// stations of several sources and the own station's pushpin.
#include <MapControl.h>

#include <QAction>
#include <QLineEdit>
#include <QProgressBar>

#include "ListFixture.h"
#include "map/MapPushpins.h"

namespace {

// Sets up an FL root with its source folders, two RF and two FL positions (one call in both
// sources and one SSID variant), and a labelled own pushpin N0ME.
class NameLabelsTest : public ListFixture {
 protected:
  void SetUp() override {
    ListFixture::SetUp();
    // The tracked lists are global, so they are emptied here and in TearDown to keep one test's
    // tracking from reaching another.
    for (const QString s : {"RF", "TCP", "FL"}) TrackedStations[s].RemoveAll();
    w().tvStationList->AddRoot("FL", "FL reports");
    w().tvStationList->AddSourceFolders("FL", false);
    Pos("RF", "K1ABC", 45, -93);
    Pos("RF", "K1ABC-5", 45.1, -93);
    Pos("FL", "K1ABC", 45.2, -93);
    Pos("FL", "W2XYZ", 45.3, -93);
    mapctl::Pushpin me = map().addPushpin(map().location(44, -93), "N0ME");
    me.setNameLabel(1);
  }
  void TearDown() override {
    for (const QString s : {"RF", "TCP", "FL"}) TrackedStations[s].RemoveAll();
    ListFixture::TearDown();
  }
  // Reads the label state of a pushpin by its map name; the letter in brackets marks the source.
  int Label(const char* name) { return map().findPushpin(name).nameLabel(); }
};

TEST_F(NameLabelsTest, AllOneSourceAndTrackedOnly) {
  // Show All stores the RF names setting, sets the tracked label state to 1 and labels every
  // pushpin, the own one included.
  w().mnuShowAll->trigger();
  EXPECT_EQ(AppSettings.Item("ShowRFNames"), "1");
  EXPECT_EQ(w().mapDoc.TrackedLabelState(), 1);
  for (const char* n : {"K1ABC(r)", "K1ABC-5(r)", "K1ABC(f)", "W2XYZ(f)", "N0ME"}) EXPECT_EQ(Label(n), 1);
  EXPECT_TRUE(w().pbProgress->isHidden());

  Select("FL");
  // With the FL root selected, the command clears bFLShow and unlabels only the FL pins; the RF
  // pin keeps its label.
  w().mnuHideFolderStations->trigger();
  EXPECT_FALSE(vars::frmImport.bFLShow);
  EXPECT_EQ(Label("K1ABC(f)"), 0);
  EXPECT_EQ(Label("W2XYZ(f)"), 0);
  EXPECT_EQ(Label("K1ABC(r)"), 1);

  // A call tracked in the TCP list labels its pushpins of every source.
  TrackedStations.TCP.Set("K1ABC", "K1ABC");
  // Show Track labels only calls in the tracked lists, clears the other labels, own station
  // included, and stores 0 for ShowTCPNames.
  w().mnuShowTrack->trigger();
  EXPECT_EQ(AppSettings.Item("ShowTCPNames"), "0");
  for (const char* n : {"K1ABC(r)", "K1ABC(f)"}) EXPECT_EQ(Label(n), 1) << n;
  for (const char* n : {"K1ABC-5(r)", "W2XYZ(f)", "N0ME"}) EXPECT_EQ(Label(n), 0) << n;

  w().mnuHideAll->trigger();
  EXPECT_EQ(w().mapDoc.TrackedLabelState(), 0);
  EXPECT_EQ(Label("K1ABC(r)"), 0);
  EXPECT_FALSE(w().txtPacket->isHidden());
}

TEST_F(NameLabelsTest, StartAndStopTrackingRelabelByNameNotOnUnknownNodes) {
  AppSettings.Set("ShowRFNames", "0");
  // A node for a packet from an unknown station: Start Tracking on it adds no call.
  w().tvStationList->SetTreeNode("RFUnknown", "RFUnknownK1ABC>APRS:x", "K1ABC>APRS:x", "");
  Select("RFUnknownK1ABC>APRS:x");
  w().mnuStartTrack->trigger();
  EXPECT_EQ(TrackedStations.RF.Count(), 0);

  Select("RFPositionsK1ABC");
  w().mnuStartTrack->trigger();
  EXPECT_TRUE(TrackedStations.RF.Exists("K1ABC"));
  // The name test is a substring test: the SSID station and the FL pin too.
  for (const char* n : {"K1ABC(r)", "K1ABC-5(r)", "K1ABC(f)"}) EXPECT_EQ(Label(n), 1) << n;
  // Stop Tracking removes the call and clears the same three labels found by the substring test.
  w().mnuStopTrack->trigger();
  EXPECT_FALSE(TrackedStations.RF.Exists("K1ABC"));
  for (const char* n : {"K1ABC(r)", "K1ABC-5(r)", "K1ABC(f)"}) EXPECT_EQ(Label(n), 0) << n;
  EXPECT_TRUE(w().pbProgress->isHidden());
}

}  // namespace
