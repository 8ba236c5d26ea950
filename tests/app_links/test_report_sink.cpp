// Position reports through the real engine (FeedPacket on the radio link's
// object) into the tree, the store and the map.
#include <MapControl.h>

#include <QLineEdit>

#include "LinksFixture.h"
#include "map/MapPushpins.h"
#include "links/TncLink.h"
#include "stations/StationKeys.h"

namespace {

// Detail keys always point under RFPositions, since these tests feed only the radio link.
class ReportSinkTest : public applinks::MainWindowOnBus {
 protected:
  QString NodeText(const QString& key) const {
    const StationTreeItem n = w->tvStationList->Node(key);
    return n ? n->text(0) : QStringLiteral("<none>");
  }
  static QString Detail(const QString& call, const char* suffix) {
    return DetailNodeKey(StationNodeKey("RFPositions", call), QLatin1String(suffix));
  }
  mapctl::MapDocument& Map() { return w->mpCtrl->map(); }
};

// Four packet forms, including a lowercase call, each yield a node, a record with Call first and a
// pushpin. bAddRFSymbol makes every station get a pin.
TEST_F(ReportSinkTest, PositionsOfEveryKindBecomeStationsPushpinsAndRecords) {
  Load();
  vars::commDialog.bAddRFSymbol = true;
  FeedTnc({"N0CALL>APRS,WIDE1-1:!4903.50N/07201.75W-Test comment",
        "N1CALL>APRS:!/5L!!<*e7>7P[",
        "N0CALL-9>T2SP0W,WIDE2-2:`c51!f?>/]\"3x}=",
        "n2low>APRS:=4903.50N/07201.75W>lower case"});

  EXPECT_EQ(NodeText("RF"), "RF reports (4)");
  EXPECT_EQ(NodeText("RFPositions"), "Positions (4)");
  for (const QString call : {"N0CALL", "N1CALL", "N0CALL-9", "n2low"}) {
    SCOPED_TRACE(call.toStdString());
    EXPECT_EQ(NodeText(StationNodeKey("RFPositions", call)), call);
    const StationRecord* r = FindStation(w->stores.Stations(), "RF", call);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Keys().first(), "Call");
    mapctl::Pushpin pin = Map().findPushpin(StationPushpinName("RF", call));
    ASSERT_TRUE(bool(pin));
    EXPECT_EQ(pin.symbol(), SymbolNumber(r->Item("Symbol")));
    EXPECT_TRUE(pin.note().startsWith("RF, " + r->Item("PositionReceived")));
    EXPECT_EQ(pin.nameLabel(), 1);  // "ShowRFNames" default
  }
  const StationRecord* n0 = FindStation(w->stores.Stations(), "RF", "N0CALL");
  // 4903.50N is 49 + 3.5/60 = 49.058333 → "49.05833". 07201.75W is -(72 + 1.75/60) = -72.029166 →
  // "-72.02916", so digits past the fifth are cut, not rounded.
  EXPECT_EQ(n0->Item("Lat"), "49.05833");
  EXPECT_EQ(n0->Item("Lon"), "-72.02916");
  EXPECT_EQ(n0->Item("PositionPath"), "WIDE1-1");
  EXPECT_EQ(n0->Item("Symbol"), "House");
  EXPECT_EQ(n0->Item("Comment"), "Test comment");
  EXPECT_EQ(NodeText(Detail("N0CALL", "Lat")), "Lat: 49.05833\u00B0");
  EXPECT_EQ(NodeText(Detail("N0CALL", "Path")), "Path: WIDE1-1");
  EXPECT_EQ(NodeText(Detail("N0CALL", "Comment")), "Test comment");
  EXPECT_TRUE(NodeText(Detail("N0CALL", "Received")).startsWith("Received: "));
  // The packet box holds the last packet fed.
  EXPECT_EQ(w->txtPacket->text(), "n2low>APRS:=4903.50N/07201.75W>lower case");
}

TEST_F(ReportSinkTest, ARepeatedReportUpdatesInPlaceAndMovesAnUntrackedPushpin) {
  Load();
  vars::commDialog.bAddRFSymbol = true;
  // The second report moves the station to 4904.50N (49.075) with a different symbol and no
  // comment.
  FeedTnc({"N0CALL>APRS:!4903.50N/07201.75W-first", "N0CALL>APRS:!4904.50N/07201.75W>"});
  EXPECT_EQ(NodeText("RF"), "RF reports (1)");
  const StationRecord* r = FindStation(w->stores.Stations(), "RF", "N0CALL");
  EXPECT_EQ(r->Item("Lat"), "49.075");
  EXPECT_EQ(r->Item("Comment"), "");
  // The record's comment is cleared, but the tree keeps the earlier comment node.
  EXPECT_EQ(NodeText(Detail("N0CALL", "Comment")), "first");  // an empty comment keeps the node
  mapctl::Pushpin pin = Map().findPushpin("N0CALL(r)");
  ASSERT_TRUE(bool(pin));
  EXPECT_NEAR(pin.location().latitude(), 49.075, 1e-9);
  EXPECT_EQ(pin.symbol(), SymbolNumber("Car"));
  EXPECT_EQ(Map().pushpinCount(), 1);
}

// Without the option, only tracked calls get pins. The track entry "K1ABC" matches "k1abc", and
// the pin keeps the lowercase name.
TEST_F(ReportSinkTest, WithoutThePushpinOptionOnlyTrackedStationsGetPushpins) {
  Load();
  vars::commDialog.bAddRFSymbol = false;
  TrackedStations.RF.Set("K1ABC", "K1ABC");
  w->mapDoc.SetTrackedLabelState(0);
  FeedTnc({"N0CALL>APRS:!4903.50N/07201.75W-", "k1abc>APRS:!4903.50N/07201.75W-"});
  EXPECT_FALSE(bool(Map().findPushpin("N0CALL(r)")));
  EXPECT_NE(FindStation(w->stores.Stations(), "RF", "N0CALL"), nullptr);
  mapctl::Pushpin pin = Map().findPushpin("k1abc(r)");
  ASSERT_TRUE(bool(pin));
  EXPECT_EQ(pin.nameLabel(), 0);  // the tracked label state
}

// The sound plays once, for the tracked N0CALL only. Pointing the setting at a missing file stops
// further playing.
TEST_F(ReportSinkTest, ATrackedStationPlaysItsSoundWhenTheFileExists) {
  WriteProgramFile("track.wav", "RIFF");
  Store("PlayTrack", "True");
  Store("TrackWaveFile", ProgramFile("track.wav"));
  Load();
  TrackedStations.RF.Set("N0CALL", "N0CALL");
  FeedTnc({"N0CALL>APRS:!4903.50N/07201.75W-", "N1CALL>APRS:!4903.50N/07201.75W-"});
  EXPECT_EQ(sound->played, QStringList{ProgramFile("track.wav")});
  AppSettings.Set("TrackWaveFile", ProgramFile("missing.wav"));
  FeedTnc({"N0CALL>APRS:!4903.50N/07201.75W-"});
  EXPECT_EQ(sound->played.size(), 1);
}

}  // namespace
