/*
 * Tests the report filter that decides, per source (RF, TCP or FL), whether an incoming station
 * report is dropped. It covers the wildcard matcher, the space-separated pattern lists and
 * RejectReport with its order of checks. Each fixture test clears the shared filter texts, tracked
 * lists and dialog variables before and after. It then writes only the settings it needs under
 * FilterKey names and measures ranges on a bare MapDocument in miles. The last test instead uses
 * the map-less procedures, which measure on a MapControl set with SetReportFilterMap.
 */
#include <Geo.h>
#include <MapControl.h>
#include <MapDocument.h>

#include "core/DialogVars.h"
#include "core/Settings.h"
#include "stations/ReportFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

namespace {

// Marks a report with no position: -1000 lies outside every latitude and longitude, so the filter
// treats it as positionless, just as 90.0001 is in RangeBoundsAndUnit.
constexpr double kNoPos = -1000.0;
// The range centre that Range() writes into the Lat and Lon settings.
constexpr double kCentreLat = 40.0, kCentreLon = -105.0;

// Latitude of a point `miles` north of the centre.
double NorthBy(double miles) {
  // Miles divided by the earth's radius in miles gives radians along the meridian, turned into
  // degrees, so NorthBy(0) is kCentreLat and each mile adds the same latitude.
  return kCentreLat + mapctl::geo::radToDeg(miles / mapctl::geo::earthRadius(mapctl::kUnitMiles));
}

// One row of the pattern table: the value, the pattern, whether they must match and whether the
// matcher must flag the pattern as malformed.
struct PatternCase {
  const char* value;
  const char* pattern;
  bool matches;
  bool malformed;
};

// gtest calls this to name a failing row as "value ~ pattern".
void PrintTo(const PatternCase& c, std::ostream* os) { *os << c.value << " ~ " << c.pattern; }

class PatternTest : public testing::TestWithParam<PatternCase> {};

TEST_P(PatternTest, MatchesWholeValue) {
  const PatternCase& c = GetParam();
  bool malformed = false;
  // malformed starts false, so a row that expects a well-formed pattern fails if the matcher sets
  // it.
  EXPECT_EQ(MatchesPattern(QString(c.value), QString(c.pattern), &malformed), c.matches);
  EXPECT_EQ(malformed, c.malformed);
}

// The rows spell out the language: literals compare case-sensitively against the whole value, ?
// takes one character, * any run including none, # one digit, [..] one character from a set or
// range and [!..] one outside it. Inside brackets *, # and ? are literal, and a - at either end is
// literal. An unclosed bracket or a high-to-low range is malformed and matches nothing. The last
// two rows need backtracking: the first * must retry past the first AB.
INSTANTIATE_TEST_SUITE_P(
    Language, PatternTest,
    testing::Values(PatternCase{"K1ABC", "K1ABC", true, false},
                    PatternCase{"K1ABC", "K1AB", false, false},         // whole value
                    PatternCase{"k1abc", "K1ABC", false, false},        // case-sensitive
                    PatternCase{"K1ABC", "K?ABC", true, false},
                    PatternCase{"K1ABC", "K??ABC", false, false},
                    PatternCase{"K1ABC", "K*", true, false},
                    PatternCase{"K", "K*", true, false},                // empty run
                    PatternCase{"N6XYZ-9", "*-9", true, false},
                    PatternCase{"N6XYZ-9", "N*X*-#", true, false},
                    PatternCase{"N6XYZ-A", "N*-#", false, false},
                    PatternCase{"K1ABC", "#*", false, false},
                    PatternCase{"1ABC", "#*", true, false},
                    PatternCase{"K1ABC", "[JKL]1ABC", true, false},
                    PatternCase{"K1ABC", "[A-J]1ABC", false, false},
                    PatternCase{"K1ABC", "[A-Z]#[A-C][A-C][A-C]", true, false},
                    PatternCase{"K1ABC", "[!K]1ABC", false, false},
                    PatternCase{"W1ABC", "[!K]1ABC", true, false},
                    PatternCase{"*", "[*]", true, false},               // literal inside brackets
                    PatternCase{"A", "[*]", false, false},
                    PatternCase{"#", "[#?]", true, false},
                    PatternCase{"-", "[-A]", true, false},              // "-" at the start
                    PatternCase{"-", "[A-]", true, false},              // "-" at the end
                    PatternCase{"B", "[A-]", false, false},
                    PatternCase{"A", "[A-A]", true, false},
                    PatternCase{"K1ABC", "[K1ABC", false, true},        // unclosed
                    PatternCase{"K1ABC", "[Z-A]*", false, true},        // high to low
                    PatternCase{"]", "]", true, false},
                    PatternCase{"", "*", true, false},
                    PatternCase{"", "?", false, false},
                    PatternCase{"ABABAC", "*AB*AC", true, false},       // backtracking
                    PatternCase{"ABABAB", "*AB*AC", false, false}));

// Pieces are split on runs of spaces and tried left to right. The first match wins, and a
// malformed piece stops the search there, so no later piece is tried. The overload with a bool
// reference returns its result through it.
TEST(PatternListTest, PiecesInOrderAndMalformedPieceEndsTheTest) {
  EXPECT_TRUE(MatchesPatternList("GPSLJ", "APRS GPS*"));
  EXPECT_TRUE(MatchesPatternList("GPSLJ", "  APRS   GPS*  "));
  EXPECT_FALSE(MatchesPatternList("APZ123", "APRS GPS*"));
  EXPECT_FALSE(MatchesPatternList("APRS", ""));
  EXPECT_FALSE(MatchesPatternList("APRS", "   "));
  EXPECT_TRUE(MatchesPatternList("APRS", "APRS [X"));     // matched before the bad piece
  EXPECT_FALSE(MatchesPatternList("APRS", "[X APRS"));    // the bad piece comes first
  bool matched = false;
  MatchesPatternList("K1ABC", "W* K*", matched);
  EXPECT_TRUE(matched);
}

// The filter state of one source, set per test; the map is the model alone.
class ReportFilterTest : public testing::Test {
 protected:
  // The filter texts and tracked lists are global tables that every test shares, so each is
  // emptied and the dialog switches are reset. Miles make the range numbers read as miles.
  void SetUp() override {
    for (auto* t : {&FilterTexts.RF, &FilterTexts.TCP, &FilterTexts.FL, &TrackedStations.RF,
                    &TrackedStations.TCP, &TrackedStations.FL})
      t->RemoveAll();
    vars::ResetDialogVars();
    map.setDistanceUnit(mapctl::kUnitMiles);
  }
  // Clearing again afterwards keeps these globals from carrying over into other suites.
  void TearDown() override { SetUp(); }

  void Text(const QString& source, const char* item, const QString& value) {
    // FilterKey builds the setting name from source and item: FL and Range give flFilterRange, as
    // the last test checks.
    FilterTexts[source].Set(FilterKey(source, item), value);
  }
  // A range check needs Range, Lat and Lon all set; IncompleteRangeLeavesTheProvisionalResult
  // shows what happens with only two.
  void Range(const QString& source, const QString& range) {
    Text(source, "Range", range);
    Text(source, "Lat", QString::number(kCentreLat));
    Text(source, "Lon", QString::number(kCentreLon));
  }
  void Track(const QString& source, const QString& call) { TrackedStations[source].Set(call, call); }

  // The defaults make a positionless report to APRS, which passes an empty subnet list.
  bool Rejects(const QString& source, const QString& call, double lat = kNoPos, double lon = kNoPos,
               const QString& dest = "APRS") {
    return RejectReport(source, &map, call, dest, lat, lon);
  }

  mapctl::MapDocument map;
};

// Tracking switched on with an empty list still rejects nothing, with or without a position.
TEST_F(ReportFilterTest, EmptySettingsPassEveryReport) {
  for (bool tracked : {false, true}) {
    vars::frmFilter.bRFTracked = tracked;
    EXPECT_FALSE(Rejects("RF", "K1ABC"));
    EXPECT_FALSE(Rejects("RF", "K1ABC", 10, 10));
  }
}

// The call is compared upper-cased and trimmed, so k1abc and "K1ABC " both match. A call off the
// list is rejected even at the range centre.
TEST_F(ReportFilterTest, TrackedListAcceptsItsCallsOnly) {
  vars::frmFilter.bTCPTracked = true;
  Track("TCP", "K1ABC");
  EXPECT_FALSE(Rejects("TCP", "K1ABC"));
  EXPECT_FALSE(Rejects("TCP", "k1abc"));
  EXPECT_FALSE(Rejects("TCP", "K1ABC "));
  EXPECT_TRUE(Rejects("TCP", "W1XYZ"));
  EXPECT_TRUE(Rejects("TCP", "W1XYZ", kCentreLat, kCentreLon));
  // The list of another source, or the switch off, does not count.
  EXPECT_FALSE(Rejects("RF", "W1XYZ"));
  vars::frmFilter.bTCPTracked = false;
  EXPECT_FALSE(Rejects("TCP", "W1XYZ"));
}

// A report passes if its call is on the accept list or it lies within range. A positionless one
// passes unless FilterApply is on; with it off, K1ABC passes although both checks are set.
TEST_F(ReportFilterTest, AcceptListOrRangeEitherPasses) {
  Text("FL", "Call", "N6*");
  Range("FL", "10");
  struct {
    const char* call;
    double lat;
    bool apply, rejected;
  } cases[] = {
      {"N6XYZ", NorthBy(500), false, false},  // accept list, wherever it is
      {"N6XYZ", kNoPos, true, false},
      {"K1ABC", NorthBy(9.9), false, false},  // within range
      {"K1ABC", NorthBy(10.5), false, true},
      {"K1ABC", kNoPos, false, false},        // positionless passes...
      {"K1ABC", kNoPos, true, true},          // ...unless rejected as such
  };
  for (const auto& c : cases) {
    vars::frmFilter.bFLFilterApply = c.apply;
    // Positioned cases sit on the centre's meridian, so the distance is the latitude shift alone.
    const double lon = c.lat == kNoPos ? kNoPos : kCentreLon;
    EXPECT_EQ(Rejects("FL", c.call, c.lat, lon), c.rejected) << c.call << " at " << c.lat;
  }
}

// The destination is upper-cased before it meets the Dest list, so "aprs" passes. A destination
// off the list rejects even a tracked call.
TEST_F(ReportFilterTest, SubnetListIsUpperCasedAndRejectsFirst) {
  Text("RF", "Dest", "APRS GPS*");
  EXPECT_FALSE(Rejects("RF", "K1ABC", kNoPos, kNoPos, "GPSLJ"));
  EXPECT_TRUE(Rejects("RF", "K1ABC", kNoPos, kNoPos, "APZ123"));
  EXPECT_FALSE(Rejects("RF", "K1ABC", kNoPos, kNoPos, "aprs"));
  // A tracked station to another subnet is still rejected.
  vars::frmFilter.bRFTracked = true;
  Track("RF", "K1ABC");
  EXPECT_TRUE(Rejects("RF", "K1ABC", kNoPos, kNoPos, "APZ123"));
}

// The reject list outranks both the tracked list and the accept list; K1DEF, which is only on the
// accept list, passes.
TEST_F(ReportFilterTest, RejectListWinsOverTrackedAndAcceptList) {
  vars::frmFilter.bRFTracked = true;
  Track("RF", "K1ABC");
  Text("RF", "Call", "K1*");
  Text("RF", "Reject", "W9* K1ABC");
  EXPECT_TRUE(Rejects("RF", "K1ABC"));
  EXPECT_TRUE(Rejects("RF", "k1abc"));  // the call is upper-cased for the lists
  EXPECT_FALSE(Rejects("RF", "K1DEF"));
}

TEST_F(ReportFilterTest, RangeBoundsAndUnit) {
  // Exactly at the range passes.
  const double d = map.distance(map.location(NorthBy(7), kCentreLon), map.location(kCentreLat, kCentreLon));
  Range("RF", QString::number(d, 'g', 17));
  EXPECT_FALSE(Rejects("RF", "K1ABC", NorthBy(7), kCentreLon));
  EXPECT_TRUE(Rejects("RF", "K1ABC", NorthBy(7.01), kCentreLon));
  // Latitude 90 and longitude -180 are positions (far away); beyond them is none.
  EXPECT_TRUE(Rejects("RF", "K1ABC", 90, kCentreLon));
  EXPECT_TRUE(Rejects("RF", "K1ABC", kCentreLat, -180));
  EXPECT_FALSE(Rejects("RF", "K1ABC", 90.0001, kCentreLon));
  // 9 miles is within 10 miles but not within 10 kilometres.
  Range("RF", "10");
  EXPECT_FALSE(Rejects("RF", "K1ABC", NorthBy(9), kCentreLon));
  // The range number is read in the map's current unit, so 10 kilometres is shorter than 9 miles.
  map.setDistanceUnit(mapctl::kUnitKilometres);
  EXPECT_TRUE(Rejects("RF", "K1ABC", NorthBy(9), kCentreLon));
  // A centre outside the bounds makes every report positionless.
  Text("RF", "Lat", "95");
  EXPECT_FALSE(Rejects("RF", "K1ABC", kCentreLat, kCentreLon));
  vars::frmFilter.bRFFilterApply = true;
  EXPECT_TRUE(Rejects("RF", "K1ABC", kCentreLat, kCentreLon));
}

// Lon is missing, so the range is incomplete and the accept-list verdict stands. K1ABC is rejected
// even at the centre, and N6XYZ passes. Once the accept list is empty, a positionless report
// passes despite the switch.
TEST_F(ReportFilterTest, IncompleteRangeLeavesTheProvisionalResult) {
  Text("TCP", "Call", "N6*");
  Text("TCP", "Range", "10");
  Text("TCP", "Lat", QString::number(kCentreLat));
  vars::frmFilter.bTCPFilterApply = true;
  EXPECT_TRUE(Rejects("TCP", "K1ABC", kCentreLat, kCentreLon));
  EXPECT_FALSE(Rejects("TCP", "N6XYZ"));
  Text("TCP", "Call", "");
  EXPECT_FALSE(Rejects("TCP", "K1ABC"));  // positionless rejection needs the whole range
}

TEST_F(ReportFilterTest, FailuresAccept) {
  Text("RF", "Call", "N6*");
  Range("RF", "10");
  // An unparseable Lat leaves the range unusable. Both the far report and the positionless one are
  // accepted, even with the accept list and the switch set.
  Text("RF", "Lat", "abc");
  vars::frmFilter.bRFFilterApply = true;
  EXPECT_FALSE(Rejects("RF", "K1ABC", NorthBy(500), kCentreLon));
  EXPECT_FALSE(Rejects("RF", "K1ABC"));
  // Without a map the range cannot be measured.
  Range("RF", "10");
  // With a null map a positioned report cannot be measured and passes. A positionless one is still
  // rejected, since that check needs no map.
  EXPECT_FALSE(RejectReport("RF", nullptr, "K1ABC", "APRS", NorthBy(500), kCentreLon));
  EXPECT_TRUE(RejectReport("RF", nullptr, "K1ABC", "APRS", kNoPos, kNoPos));
}

TEST_F(ReportFilterTest, MalformedPatternsByList) {
  // A malformed Dest list rejects. A malformed first Reject piece ends that list before K1*, so
  // K1ABC passes. A malformed first Call piece ends the accept list, so K1ABC is rejected.
  Text("RF", "Dest", "[APRS");
  EXPECT_TRUE(Rejects("RF", "K1ABC"));
  Text("RF", "Dest", "");
  Text("RF", "Reject", "[Z-A] K1*");
  EXPECT_FALSE(Rejects("RF", "K1ABC"));
  Text("RF", "Call", "[ K1*");
  EXPECT_TRUE(Rejects("RF", "K1ABC"));
}

TEST_F(ReportFilterTest, ObjectIsJudgedByItsName) {
  Text("TCP", "Call", "K1ABC");
  bool reject = false;
  // The verdict goes into the bool given, judged on the name passed, not on any sender.
  FilterTcpReport(&map, "LEADER", "APRS", kNoPos, kNoPos, reject);
  EXPECT_TRUE(reject);
  FilterTcpReport(&map, "K1ABC", "APRS", kNoPos, kNoPos, reject);
  EXPECT_FALSE(reject);
}

// Each procedure reads only its own source's settings, and the unknown source XX has none, so it
// passes. ReportFilterOn and SetReportFilterOn work through that source's dialog variable, such as
// bTCPFilterOn.
TEST_F(ReportFilterTest, EachSourceReadsItsOwnState) {
  Text("RF", "Call", "RF*");
  Text("TCP", "Call", "TCP*");
  Text("FL", "Call", "FL*");
  bool reject = true;
  FilterRfReport(&map, "RF1", "APRS", kNoPos, kNoPos, reject);
  EXPECT_FALSE(reject);
  // reject is still false from the line before; the call sets it true because RF1 misses TCP*.
  FilterTcpReport(&map, "RF1", "APRS", kNoPos, kNoPos, reject);
  EXPECT_TRUE(reject);
  FilterFlReport(&map, "FL1", "APRS", kNoPos, kNoPos, reject);
  EXPECT_FALSE(reject);
  EXPECT_FALSE(Rejects("XX", "RF1"));

  EXPECT_FALSE(ReportFilterOn("TCP"));
  SetReportFilterOn("TCP", true);
  EXPECT_TRUE(vars::frmFilter.bTCPFilterOn);
  EXPECT_TRUE(ReportFilterOn("TCP"));
  EXPECT_FALSE(ReportFilterOn("RF"));
  EXPECT_EQ(FilterKey("FL", "Range"), "flFilterRange");
}

}  // namespace

namespace {

TEST_F(ReportFilterTest, ProceduresMeasureOnTheSetMapControl) {
  Range("TCP", "10");
  bool reject = false;
  // No control has been set yet, so the map-less overloads have nothing to measure on.
  FilterTcpReport("K1ABC", "APRS", NorthBy(500), kCentreLon, reject);
  EXPECT_FALSE(reject);  // no map to measure on
  {
    mapctl::MapControl control;
    // The control needs a map and the unit set to miles, so that NorthBy distances match the range
    // of 10.
    control.newMap(mapctl::kRegionNorthAmerica);
    control.setDistanceUnit(mapctl::kUnitMiles);
    SetReportFilterMap(&control);
    FilterTcpReport("K1ABC", "APRS", NorthBy(500), kCentreLon, reject);
    EXPECT_TRUE(reject);
    FilterTcpReport("K1ABC", "APRS", NorthBy(5), kCentreLon, reject);
    EXPECT_FALSE(reject);
  }
  // SetReportFilterMap is not called again; the test expects the filter to stop using the
  // destroyed control.
  FilterTcpReport("K1ABC", "APRS", NorthBy(500), kCentreLon, reject);
  EXPECT_FALSE(reject);  // the control is gone
}

}  // namespace
