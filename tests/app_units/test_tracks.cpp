/*
 * Tests the breadcrumb tracks of moving stations. AddTrackPoint turns a station's live pushpin
 * into a breadcrumb, adds a new live pin and a line from the old spot, and records both in
 * per-source tables keyed by the trimmed upper-case call. The fixture owns the map and the two
 * tables, clears the global tracked, visible and settings tables before and after, and turns track
 * lines on. Live places a station's first pin, and Move finds it by its StationPushpinName and
 * moves it north. RemoveStationTrack, RemoveAllTracks and HasTracks work on the same tables.
 */
#include <Geo.h>
#include <MapDocument.h>

#include "core/DialogVars.h"
#include "core/Settings.h"
#include "map/MapPushpins.h"
#include "map/Tracks.h"

#include <gtest/gtest.h>

namespace {

constexpr double kLat = 45.0, kLon = -93.0;

// Latitude `units` map distance units north of kLat.
double NorthBy(const mapctl::MapDocument& map, double units) {
  // Divides by the radius in the map's own unit, so `units` follow map.distanceUnit().
  return kLat + mapctl::geo::radToDeg(units / mapctl::geo::earthRadius(map.distanceUnit()));
}

class TracksTest : public testing::Test {
 protected:
  void SetUp() override {
    for (auto* t : {&TrackedStations.RF, &TrackedStations.TCP, &TrackedStations.FL}) t->RemoveAll();
    for (auto* t : {&TrackVisible.RF, &TrackVisible.TCP, &TrackVisible.FL}) t->RemoveAll();
    AppSettings.RemoveAll();
    vars::ResetDialogVars();
    // Lines are on by default here; HiddenTrackAndNoLines turns them off to show breadcrumbs
    // alone.
    vars::frmMain.bShowTrackLine = true;
    map.setDistanceUnit(mapctl::kUnitMiles);
  }
  void TearDown() override {
    SetUp();
    // SetUp turned lines on, so they are switched off again for other suites.
    vars::frmMain.bShowTrackLine = false;
  }

  // The live pushpin of a station as its first report places it.
  mapctl::Pushpin Live(const QString& source, const QString& call, int label = 1) {
    mapctl::Pushpin p = map.addPushpin(map.location(kLat, kLon), StationPushpinName(source, call));
    // The note starts with the source, which TakesTrackPoint checks.
    p.setNote(source + ", 12:00");
    p.setSymbol(SymbolNumber("Car"));
    p.setNameLabel(label);
    return p;
  }
  mapctl::Pushpin Move(const QString& source, const QString& call, double units,
                       const QString& symbol = "Jeep") {
    mapctl::Pushpin live = map.findPushpin(StationPushpinName(source, call));
    // Returns the new live pin, or a null pin when the move is shorter than kTrackPointDistance.
    return AddTrackPoint(TrackPins, TrackLines, source, call, live,
                         map.location(NorthBy(map, units), kLon), symbol);
  }

  mapctl::MapDocument map;
  TrackPinTables TrackPins;
  TrackLineTables TrackLines;
};

TEST_F(TracksTest, SmallMoveLeavesNoPoint) {
  mapctl::Pushpin live = Live("RF", "K1ABC");
  // Just under kTrackPointDistance, nothing is added, and the live pin keeps its place and symbol.
  EXPECT_TRUE(Move("RF", "K1ABC", kTrackPointDistance - 1e-9).isNull());
  EXPECT_EQ(map.pushpinCount(), 1);
  EXPECT_DOUBLE_EQ(live.location().latitude(), kLat);
  EXPECT_EQ(live.symbol(), SymbolNumber("Car"));
  EXPECT_FALSE(HasTracks(TrackPins, TrackLines));
}

TEST_F(TracksTest, MoveLeavesBreadcrumbNewLivePinAndLine) {
  // Size 6 gives weight 8 and style 1 an end arrow only, as StyleFunctionsReadTheSettings lists.
  AppSettings.Set("TrackLineSize", "6");
  AppSettings.Set("TrackLineStyle", "1");
  mapctl::Pushpin old = Live("TCP", "k1abc ", 0);
  mapctl::Pushpin live = Move("TCP", "k1abc ", 0.03);
  ASSERT_FALSE(live.isNull());

  // The pushpin names keep the call as written, while the tables use K1ABC. The old pin gets a
  // trailing *, and the new pin takes the plain name, the old label and the new symbol.
  EXPECT_EQ(old.name(), "k1abc (t)*");
  EXPECT_EQ(old.nameLabel(), 1);               // the track is shown
  EXPECT_EQ(old.note(), "TCP, 12:00");         // keeps its own moment
  EXPECT_EQ(live.name(), "k1abc (t)");
  EXPECT_EQ(live.nameLabel(), 0);              // the old pin's label
  EXPECT_EQ(live.symbol(), SymbolNumber("Jeep"));
  EXPECT_EQ(old.layer(), mapctl::kLayerBelow);  // gives way to the stations heard
  EXPECT_EQ(live.layer(), mapctl::kLayerNormal);
  EXPECT_DOUBLE_EQ(live.location().latitude(), NorthBy(map, 0.03));
  EXPECT_EQ(map.findPushpin("k1abc (t)"), live);

  // Keyed by the call upper-cased and trimmed.
  ASSERT_EQ(TrackPins["TCP"].keys(), QStringList({"K1ABC"}));
  EXPECT_EQ(TrackPins["TCP"]["K1ABC"], QList<mapctl::Pushpin>({old}));
  EXPECT_TRUE(TrackVisible.TCP.Item("K1ABC"));
  ASSERT_EQ(TrackLines["TCP"]["K1ABC"].size(), 1);
  const mapctl::Shape line = TrackLines["TCP"]["K1ABC"][0];
  EXPECT_EQ(line.type(), mapctl::kShapeLine);
  EXPECT_DOUBLE_EQ(line.from().latitude(), kLat);
  EXPECT_DOUBLE_EQ(line.to().latitude(), NorthBy(map, 0.03));
  const mapctl::LineFormat f = line.lineFormat();
  EXPECT_TRUE(f.visible);
  EXPECT_EQ(f.weight, 8);
  EXPECT_FALSE(f.beginArrow);
  EXPECT_TRUE(f.endArrow);                     // points the way it went
  EXPECT_EQ(f.color, mapctl::kDefaultLineColor);

  // A second move: one more breadcrumb and line, oldest first.
  Move("TCP", "k1abc ", 0.06);
  EXPECT_EQ(TrackPins["TCP"]["K1ABC"].size(), 2);
  EXPECT_EQ(TrackPins["TCP"]["K1ABC"][1], live);
  EXPECT_EQ(TrackLines["TCP"]["K1ABC"].size(), 2);
  EXPECT_EQ(map.pushpinCount(), 3);
}

TEST_F(TracksTest, HiddenTrackAndNoLines) {
  Live("RF", "W1XYZ");
  // A track marked hidden gets breadcrumb label 0 and an invisible line with weight 0 and no
  // arrows, though style 3 asks for both; the live pin keeps label 1.
  TrackVisible.RF.Set("W1XYZ", false);
  AppSettings.Set("TrackLineStyle", "3");
  const mapctl::Pushpin live = Move("RF", "W1XYZ", 1);
  mapctl::Pushpin crumb = TrackPins["RF"]["W1XYZ"].value(0);
  EXPECT_EQ(crumb.nameLabel(), 0);
  EXPECT_EQ(live.nameLabel(), 1);
  const mapctl::LineFormat f = TrackLines["RF"]["W1XYZ"].value(0).lineFormat();
  EXPECT_FALSE(f.visible);
  EXPECT_EQ(f.weight, 0);
  EXPECT_FALSE(f.beginArrow);
  EXPECT_FALSE(f.endArrow);

  // With track lines off, breadcrumbs only.
  vars::frmMain.bShowTrackLine = false;
  Move("RF", "W1XYZ", 2);
  EXPECT_EQ(TrackPins["RF"]["W1XYZ"].size(), 2);
  EXPECT_EQ(TrackLines["RF"]["W1XYZ"].size(), 1);
}

TEST_F(TracksTest, RemovalKeepsLivePinAndVisibility) {
  Live("RF", "K1ABC");
  Live("FL", "K1ABC");
  Move("RF", "K1ABC", 1);
  Move("RF", "K1ABC", 2);
  Move("FL", "K1ABC", 1);
  // A pin removed on the map stays in the table, so HasTracks is still true.
  TrackPins["RF"]["K1ABC"][0].remove();  // deleted by hand on the map
  EXPECT_TRUE(HasTracks(TrackPins, TrackLines));

  // The call is trimmed and upper-cased before lookup. The RF breadcrumbs, lines and table entries
  // go, but the live pin, the TrackVisible entry and the FL track stay.
  RemoveStationTrack(TrackPins, TrackLines, "RF", " k1abc");
  EXPECT_FALSE(TrackPins["RF"].contains("K1ABC"));
  EXPECT_FALSE(TrackLines["RF"].contains("K1ABC"));
  EXPECT_TRUE(map.findPushpin("K1ABC(r)"));
  EXPECT_FALSE(map.findPushpin("K1ABC(r)*"));
  EXPECT_TRUE(TrackVisible.RF.Exists("K1ABC"));
  EXPECT_EQ(map.shapeCount(), 1);  // the FL line

  // An unknown call is ignored. RemoveAllTracks clears every source, leaving only the live pins.
  RemoveStationTrack(TrackPins, TrackLines, "RF", "NOTRACK");
  RemoveAllTracks(TrackPins, TrackLines);
  EXPECT_FALSE(HasTracks(TrackPins, TrackLines));
  EXPECT_EQ(map.shapeCount(), 0);
  EXPECT_EQ(map.pushpinCount(), 2);  // the two live pushpins
}

TEST_F(TracksTest, WhichReportsTakeTrackPoints) {
  TrackedStations.RF.Set("K1ABC", "K1ABC");
  mapctl::Pushpin pin = Live("RF", "K1ABC");
  // Matches the trimmed, upper-cased call against that source's list only, and an unknown source
  // has no list.
  EXPECT_TRUE(IsTrackedStation("RF", " k1abc "));
  EXPECT_FALSE(IsTrackedStation("TCP", "K1ABC"));
  EXPECT_FALSE(IsTrackedStation("XX", "K1ABC"));
  // A track point needs a non-null live pin whose note names the same source.
  EXPECT_TRUE(TakesTrackPoint("RF", "k1abc", pin));
  EXPECT_FALSE(TakesTrackPoint("RF", "K1ABC", mapctl::Pushpin()));
  pin.setNote("TCP, 12:00");
  EXPECT_FALSE(TakesTrackPoint("RF", "K1ABC", pin));
}

// Each row writes the same text to all three settings. Sizes 0 to 5 keep their value, 6 to 8 give
// 8, 11 and 13, and anything else gives 0; spaces around the number are trimmed. Styles 1 to 3
// choose the arrows, and MobileColor maps 0 to 7 to a table and anything else to 0.
TEST_F(TracksTest, StyleFunctionsReadTheSettings) {
  struct {
    const char* text;
    int weight;
    bool begin, end;
    int color;
  } cases[] = {
      {"0", 0, false, false, 0},         {"1", 1, false, true, 255},
      {"2", 2, true, false, 65280},      {"3", 3, true, true, 65535},
      {"4", 4, false, false, 16711680},  {"5", 5, false, false, 16711935},
      {"6", 8, false, false, 16776960},  {"7", 11, false, false, 16777215},
      {"8", 13, false, false, 0},        {"9", 0, false, false, 0},
      {"-1", 0, false, false, 0},        {"", 0, false, false, 0},
      {"abc", 0, false, false, 0},       {"1.5", 0, false, false, 0},
      {" 2 ", 2, true, false, 65280},
  };
  for (const auto& c : cases) {
    AppSettings.Set("TrackLineSize", c.text);
    AppSettings.Set("TrackLineStyle", c.text);
    AppSettings.Set("MobileColor", c.text);
    EXPECT_EQ(TrackLineWeight(), c.weight) << c.text;
    EXPECT_EQ(TrackBeginArrow(), c.begin) << c.text;
    EXPECT_EQ(TrackEndArrow(), c.end) << c.text;
    EXPECT_EQ(MobileColor(), c.color) << c.text;
  }
}

}  // namespace
