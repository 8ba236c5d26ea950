// The report filter, the track tables and the TNC Data window behind the
// radio link's report sink, through the real engine.
#include <MapControl.h>

#include <QLineEdit>

#include "LinksFixture.h"
#include "map/MapPushpins.h"
#include "links/RawDataWindows.h"
#include "links/TncLink.h"
#include "stations/ReportFilter.h"
#include "CaughtFailure.h"

namespace {

class SinkModulesTest : public applinks::MainWindowOnBus {
 protected:
  // Shortcut to the main map document, where the pushpins are looked up.
  mapctl::MapDocument& Map() { return w->mpCtrl->map(); }
};

TEST_F(SinkModulesTest, TheRadioFilterDropsRejectedReportsButNotTheirRawLines) {
  Load();
  vars::commDialog.bAddRFSymbol = true;
  vars::frmFilter.bRFFilterOn = true;
  // The reject pattern N1* drops N1CALL and keeps N0CALL.
  FilterTexts.RF.Set(FilterKey("RF", "Reject"), "N1*");
  const QStringList lines = {"N0CALL>APRS:!4903.50N/07201.75W-", "N1CALL>APRS:!4903.50N/07201.75W-"};
  FeedTnc(lines);
  EXPECT_NE(FindStation(w->stores.Stations(), "RF", "N0CALL"), nullptr);
  EXPECT_EQ(FindStation(w->stores.Stations(), "RF", "N1CALL"), nullptr);
  EXPECT_FALSE(bool(Map().findPushpin("N1CALL(r)")));
  ASSERT_TRUE(w->RawData->TncLoaded());
  // Rejected reports still reach the raw window: both lines, each ended by CRLF, and the packet
  // box shows the last one.
  EXPECT_EQ(w->RawData->Tnc()->Text(), lines.join("\r\n") + "\r\n");
  EXPECT_EQ(w->txtPacket->text(), lines.last());
}

// A filter that cannot decide keeps the report, without a word on the screen,
// and says once on stderr what failed.
TEST_F(SinkModulesTest, AFilterThatFailsKeepsTheReportAndIsToldOnceOnStderr) {
  Load();
  vars::frmFilter.bRFFilterOn = true;
  // "far" is no range, so the filter throws std::invalid_argument.
  FilterTexts.RF.Set(FilterKey("RF", "Range"), "far");
  FilterTexts.RF.Set(FilterKey("RF", "Lat"), "49");
  FilterTexts.RF.Set(FilterKey("RF", "Lon"), "-72");
  // Earlier recorded failures are cleared, so the once-only message is printed during this feed.
  kcommon::ForgetCaughtFailures();
  testing::internal::CaptureStderr();
  FeedTnc({"N0CALL>APRS:!4903.50N/07201.75W-", "N1CALL>APRS:!4903.50N/07201.75W-"});
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(FindStation(w->stores.Stations(), "RF", "N0CALL"), nullptr);
  EXPECT_NE(FindStation(w->stores.Stations(), "RF", "N1CALL"), nullptr);
  const std::string told = "applying a report filter (the report is kept) failed: std::invalid_argument: range text";
  const size_t first = said.find(told);
  ASSERT_NE(first, std::string::npos) << said;
  // Two reports fail the filter, yet the message appears only once.
  EXPECT_EQ(said.find(told, first + 1), std::string::npos) << said;
}

TEST_F(SinkModulesTest, ATrackedStationThatMovesLaysABreadcrumbAndALine) {
  Load();
  vars::frmMain.bShowTrackLine = true;
  TrackedStations.RF.Set("K1ABC", "K1ABC");
  // The lowercase callsign still matches the tracked K1ABC. The second report moves one minute
  // north and its '>' symbol is a car.
  FeedTnc({"k1abc>APRS:!4903.50N/07201.75W-", "k1abc>APRS:!4904.50N/07201.75W>"});
  mapctl::Pushpin live = Map().findPushpin("k1abc(r)");
  mapctl::Pushpin crumb = Map().findPushpin("k1abc(r)*");
  ASSERT_TRUE(bool(live));
  ASSERT_TRUE(bool(crumb));
  EXPECT_NEAR(live.location().latitude(), 49.075, 1e-9);
  // The crumb keeps the first position, 49° 03.50' or about 49.05833, while the live pin moves to
  // 49° 04.50', which is 49.075.
  EXPECT_NEAR(crumb.location().latitude(), 49.05833, 1e-4);
  EXPECT_EQ(live.symbol(), SymbolNumber("Car"));
  // The track tables are keyed by the uppercase callsign and hold one crumb and one line after a
  // single move.
  EXPECT_EQ(w->stores.TrackPins()["RF"]["K1ABC"], QList<mapctl::Pushpin>({crumb}));
  ASSERT_EQ(w->stores.TrackLines()["RF"]["K1ABC"].size(), 1);
  EXPECT_TRUE(live.note().startsWith("RF, "));
}

}  // namespace
