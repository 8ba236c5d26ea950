/*
 * Tests cover the station store, which keeps one table per source ("RF", "TCP", "FL") of records
 * keyed by exact call, and the text built from a record. A record is an ordered list of key/value
 * pairs with Call first. UpdateStationRecord creates a record or updates it, replacing existing
 * keys in place and appending new ones. StationInfoText reads a record into lines: source and
 * time, path, position, motion, PHG and comment. Long paths and comments are cut, and missing or
 * empty values drop their part.
 */
#include "TestSupport.h"
#include "stations/StationInfoText.h"
#include "stations/StationStore.h"

namespace {

using Pairs = QList<StationRecord::Pair>;

// A new store holds exactly the three source tables, all empty.
TEST(StationStore, NewStoreHasAnEmptyTablePerSource) {
  StationStore s = NewStationStore();
  EXPECT_EQ(s.size(), 3);
  for (const QString src : {"RF", "TCP", "FL"}) EXPECT_TRUE(s.value(src).isEmpty()) << src.toStdString();
}

// The first update creates the record with Call first, then the given pairs in order.
TEST(StationStore, RecordIsCreatedWithCallFirstThenUpdatedInPlace) {
  StationStore s = NewStationStore();
  ASSERT_TRUE(UpdateStationRecord(s, "RF", "N0CALL-9", {{"Alt", "120"}, {"Speed", "35"}}));
  const StationRecord* r = FindStation(s, "RF", "N0CALL-9");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->Keys(), QStringList({"Call", "Alt", "Speed"}));
  EXPECT_EQ(r->Item("Call"), "N0CALL-9");

  // A later report replaces its keys and keeps the others and their places.
  UpdateStationRecord(s, "RF", "N0CALL-9", {{"Lat", "45.1"}, {"Alt", "130"}});
  EXPECT_EQ(r->Keys(), QStringList({"Call", "Alt", "Speed", "Lat"}));
  EXPECT_EQ(r->Item("Alt"), "130");
  EXPECT_EQ(r->Item("Speed"), "35");
  // A key never set reads as an empty string, not an error.
  EXPECT_EQ(r->Item("Missing"), "");
}

// The values are empty, one character, 70000 characters, text with an embedded NUL, and a degree
// sign. Each must replace Comment between Call and Status and come back unchanged.
TEST(StationStore, ValuesOfAnyLengthAreReplacedInPlace) {
  StationRecord r;
  const QString longText(70000, QChar(0x263A));
  const QStringList values = {"", "x", longText, QString(QChar(0)) + "nul", "\u00B0F"};
  for (const QString& v : values) {
    r.Set("Call", "C");
    r.Set("Comment", "first");
    r.Set("Status", "second");
    r.Set("Comment", v);
    EXPECT_EQ(r.Keys(), QStringList({"Call", "Comment", "Status"}));
    EXPECT_EQ(r.Item("Comment"), v);
    EXPECT_TRUE(r.Exists("Comment"));
    EXPECT_EQ(r.Item("Status"), "second");
    // Remove returns true only the first time. A second Remove of the same key returns false.
    EXPECT_TRUE(r.Remove("Comment"));
    EXPECT_FALSE(r.Remove("Comment"));
    EXPECT_EQ(r.Keys(), QStringList({"Call", "Status"}));
    EXPECT_EQ(r.Count(), 2);
    EXPECT_EQ(r.Item("Status"), "second");
    // Status is removed so that the next round starts with Call alone, and re-adding Comment then
    // Status rebuilds the same key order.
    r.Remove("Status");
  }
  EXPECT_FALSE(r.Exists("NeverSet"));
}

// The Lat values shrink, grow, go empty and carry a degree sign between rounds. The copy taken
// after the first update must keep its own Lon while the store's record changes.
TEST(StationStore, UpdatesInTheRecordsRoomLeaveCopiesAndOtherValuesAlone) {
  // Values shrink and grow in the room the record keeps; a copy is its own.
  StationStore s = NewStationStore();
  const QStringList lats = {"45.2056666666667", "45.2", "", "45.20566", "-9.5°", "45"};
  for (const QString& lat : lats) {
    UpdateStationRecord(s, "TCP", "K1ABC", {{"Lat", lat}, {"Lon", lat + "1"}, {"Comment", "c"}});
    const StationRecord copy = s["TCP"]["K1ABC"];
    UpdateStationRecord(s, "TCP", "K1ABC", {{"Lon", "0"}, {"Status", QString(60, 'x')}});
    const StationRecord* r = FindStation(s, "TCP", "K1ABC");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Keys(), QStringList({"Call", "Lat", "Lon", "Comment", "Status"}));
    EXPECT_EQ(r->Item("Lat"), lat);
    EXPECT_EQ(r->Item("Lon"), "0");
    EXPECT_EQ(r->Item("Status"), QString(60, 'x'));
    EXPECT_EQ(copy.Item("Lon"), lat + "1");
    EXPECT_EQ(copy.Item("Call"), "K1ABC");
    // Status is removed so that the next round's second update appends it again after Comment,
    // keeping the expected key order.
    s["TCP"]["K1ABC"].Remove("Status");
  }
}

// Calls differing only in letter case or a trailing space make three separate RF records. The same
// call in TCP is its own record, and FL has none.
TEST(StationStore, CallsAreExactAndSourcesSeparate) {
  StationStore s = NewStationStore();
  UpdateStationRecord(s, "RF", "abc", {});
  UpdateStationRecord(s, "RF", "ABC", {});
  UpdateStationRecord(s, "RF", "ABC ", {});
  UpdateStationRecord(s, "TCP", "ABC", {});
  EXPECT_EQ(s["RF"].size(), 3);
  EXPECT_EQ(s["TCP"].size(), 1);
  EXPECT_EQ(FindStation(s, "FL", "ABC"), nullptr);
}

// An empty call creates nothing and returns false. A source outside the three throws
// std::out_of_range rather than adding a table.
TEST(StationStore, EmptyCallMakesNoRecordAndUnknownSourceIsAnError) {
  StationStore s = NewStationStore();
  EXPECT_FALSE(UpdateStationRecord(s, "RF", "", {{"Lat", "1"}}));
  EXPECT_TRUE(s["RF"].isEmpty());
  EXPECT_THROW(UpdateStationRecord(s, "XX", "ABC", {}), std::out_of_range);
}

// ---- station information text ----

struct InfoCase {
  const char* name;
  Pairs pairs;
  QString expected;
};

class StationInfoTextTable : public testing::TestWithParam<InfoCase> {};

TEST_P(StationInfoTextTable, Builds) {
  const InfoCase& c = GetParam();
  StationStore s = NewStationStore();
  UpdateStationRecord(s, "TCP", "K1ABC", c.pairs);
  EXPECT_EQ(StationInfoText(s, "TCP", "K1ABC"), c.expected);
}

const QString deg = QStringLiteral("\u00B0");
const QString kTime = QStringLiteral("14/12/2026 18:00:00");

// The expected texts show the rules. The first line is always "TCP, " plus the time. The path is
// kept whole up to 22 characters, and at 23 it is cut to 22 plus "...". Altitude and speed without
// a course leave a trailing comma, as do power and gain without height. The comment is kept whole
// up to 25 characters and cut to 25 plus "..." at 26. A blank comment of 25 spaces adds no line,
// but one of 26 leaves only the dots.
INSTANTIATE_TEST_SUITE_P(
    Records, StationInfoTextTable,
    testing::Values(
        InfoCase{"TimeAndPositionOnly",
                 {{"PositionReceived", kTime}, {"Lat", "45.5"}, {"Lon", "-122.25"}},
                 "TCP, " + kTime + "\r\n45.5" + deg + ", -122.25" + deg},
        InfoCase{"PathOf22IsWhole",
                 {{"PositionPath", QString(22, 'P')}, {"Lat", "1"}, {"Lon", "2"}},
                 "TCP, \r\n" + QString(22, 'P') + "\r\n1" + deg + ", 2" + deg},
        InfoCase{"PathOf23IsCut",
                 {{"PositionPath", QString(23, 'P')}, {"Lat", "1"}, {"Lon", "2"}},
                 "TCP, \r\n" + QString(22, 'P') + "...\r\n1" + deg + ", 2" + deg},
        InfoCase{"AltitudeAndSpeedEndInComma",
                 {{"Lat", "1"}, {"Lon", "2"}, {"Alt", "300"}, {"Speed", "45"}},
                 "TCP, \r\n1" + deg + ", 2" + deg + "\r\n300 ft, 45 mph,"},
        InfoCase{"AllMotionValues",
                 {{"Lat", "1"}, {"Lon", "2"}, {"Alt", "300"}, {"Speed", "45"}, {"Course", "270"}},
                 "TCP, \r\n1" + deg + ", 2" + deg + "\r\n300 ft, 45 mph, 270" + deg},
        InfoCase{"PowerAndGainOnly",
                 {{"Lat", "1"}, {"Lon", "2"}, {"Power", "25"}, {"Gain", "6"}},
                 "TCP, \r\n1" + deg + ", 2" + deg + "\r\n25 watts, 6 db,"},
        InfoCase{"FullPhg",
                 {{"Lat", "1"}, {"Lon", "2"}, {"Power", "25"}, {"Height", "40"}, {"Gain", "6"},
                  {"Directivity", "omni"}},
                 "TCP, \r\n1" + deg + ", 2" + deg + "\r\n25 watts, 40 ft, 6 db, omni"},
        InfoCase{"CommentOf25IsWhole",
                 {{"Lat", "1"}, {"Lon", "2"}, {"Comment", QString(25, 'c')}},
                 "TCP, \r\n1" + deg + ", 2" + deg + "\r\n" + QString(25, 'c')},
        InfoCase{"CommentOf26IsCut",
                 {{"Lat", "1"}, {"Lon", "2"}, {"Comment", QString(26, 'c')}},
                 "TCP, \r\n1" + deg + ", 2" + deg + "\r\n" + QString(25, 'c') + "..."},
        InfoCase{"BlankCommentOf25AddsNoLine",
                 {{"Lat", "1"}, {"Lon", "2"}, {"Comment", QString(25, ' ')}},
                 "TCP, \r\n1" + deg + ", 2" + deg},
        InfoCase{"BlankCommentOf26BecomesDots",
                 {{"Lat", "1"}, {"Lon", "2"}, {"Comment", QString(26, ' ')}},
                 "TCP, \r\n1" + deg + ", 2" + deg + "\r\n..."},
        InfoCase{"EmptyValuesCountAsMissing",
                 {{"Lat", "1"}, {"Lon", "2"}, {"Alt", ""}, {"Comment", ""}, {"PositionPath", ""}},
                 "TCP, \r\n1" + deg + ", 2" + deg}),
    [](const testing::TestParamInfo<InfoCase>& info) { return std::string(info.param.name); });

// A missing record still yields the source line and bare degree signs. An unknown source is not an
// error here, unlike in UpdateStationRecord.
TEST(StationInfoText, MissingRecordStillGivesTheSourceLine) {
  StationStore s = NewStationStore();
  EXPECT_EQ(StationInfoText(s, "RF", "NOBODY"), "RF, \r\n" + deg + ", " + deg);
  EXPECT_EQ(StationInfoText(s, "XX", "NOBODY").left(4), "XX, ");
}

// For each of the three sources, the text must begin with the source name and a comma.
TEST(StationInfoText, FirstLineNamesTheSourceForThePushpinOwnershipTest) {
  StationStore s = NewStationStore();
  for (const QString src : {"RF", "TCP", "FL"}) {
    UpdateStationRecord(s, src, "X", {{"Lat", "1"}, {"Lon", "2"}});
    EXPECT_TRUE(StationInfoText(s, src, "X").startsWith(src + ", ")) << src.toStdString();
  }
}

}  // namespace
