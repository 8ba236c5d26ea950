// Pushpin names, symbol numbers, notes and "View Position".

#include "map/MapPushpins.h"

#include <MapControl.h>
#include <Symbols.h>

#include "core/RuntimeError.h"
#include "stations/StationInfoText.h"

#include <gtest/gtest.h>

using namespace mapctl;

TEST(PushpinNames, StationAndTrackPointNames)
{
    const struct {
        const char* source;
        const char* call;
        const char* name;
    } cases[] = {
        {"RF", "N0CALL-9", "N0CALL-9(r)"},
        {"TCP", "W1AW-15", "W1AW-15(t)"},
        {"FL", "DB0XYZ", "DB0XYZ(f)"},
        {"", "G4ABC", "G4ABC"},
        {"Other", "K1X", "K1X(Other)"},
        {"rf", "K1X", "K1X(rf)"},  // sources are compared exactly
        {"TCP", "", "(t)"},
    };
    for (const auto& c : cases) {
        const QString source = QString::fromLatin1(c.source), call = QString::fromLatin1(c.call);
        // Sources are matched exactly: RF, TCP and FL give (r), (t) and (f). An empty source adds
        // nothing, and any other source, even rf, goes in parentheses as written. An empty call
        // still gets the suffix.
        EXPECT_EQ(StationPushpinName(source, call), QString::fromLatin1(c.name)) << c.source << c.call;
        // A track point's name is the station's pushpin name with a * after it.
        EXPECT_EQ(TrackPointName(source, call), QString::fromLatin1(c.name) + QLatin1Char('*'));
    }
}

TEST(PushpinNames, SymbolNumbersByExactName)
{
    // Names must match exactly, case and trailing space included. Unknown names give 1, as Default
    // does. Some names share a number, such as Bicycle and Motorcycle. Num1 to Num8 give 208 to
    // 215, and Num9 is unknown.
    const std::pair<const char*, int> cases[] = {
        {"Digi", 169}, {"Weather", 250}, {"Car", 82},        {"car", 1},        {"", 1},
        {"Bicycle", 168}, {"Motorcycle", 168}, {"Church", 119}, {"FirstAid", 119}, {"TCP", 111},
        {"Num1", 208}, {"Num8", 215}, {"Num9", 1},          {"Default", 1},    {"Car ", 1},
        {"Restroom", 206}, {"CoastGuard", 66}, {"Wheeler18", 81},
    };
    for (const auto& [name, number] : cases)
        EXPECT_EQ(SymbolNumber(QString::fromLatin1(name)), number) << name;
}

namespace {

class PushpinServices : public ::testing::Test {
protected:
    // Each test starts with a new North America map and an empty station store.
    void SetUp() override
    {
        control.newMap(kRegionNorthAmerica);
        stations = NewStationStore();
    }
    MapControl control;
    StationStore stations;
};

}  // namespace

TEST_F(PushpinServices, NoteOfAStationWithoutPushpinChangesNothing)
{
    UpdateStationRecord(stations, QStringLiteral("RF"), QStringLiteral("N0CALL"),
                        {{QStringLiteral("Lat"), QStringLiteral("45.1")}});
    // Marked saved first, so the check below shows the update neither added a pushpin nor marked
    // the map changed.
    control.map().setSaved(true);
    UpdateStationPushpinNote(control, stations, QStringLiteral("RF"), QStringLiteral("N0CALL"));
    EXPECT_EQ(control.map().pushpinCount(), 0);
    EXPECT_TRUE(control.map().saved());
}

TEST_F(PushpinServices, NoteIsTheStationInformationText)
{
    UpdateStationRecord(stations, QStringLiteral("TCP"), QStringLiteral("W1AW"),
                        {{QStringLiteral("Lat"), QStringLiteral("41.7")}, {QStringLiteral("Lon"), QStringLiteral("-72.7")}});
    // Named as StationPushpinName names a TCP station, so the note update finds this pushpin.
    Pushpin pin = control.map().addPushpin(control.map().location(41.7, -72.7), QStringLiteral("W1AW(t)"));
    UpdateStationPushpinNote(control, stations, QStringLiteral("TCP"), QStringLiteral("W1AW"));
    EXPECT_EQ(pin.note(), StationInfoText(stations, QStringLiteral("TCP"), QStringLiteral("W1AW")));
    EXPECT_TRUE(pin.note().startsWith(QStringLiteral("TCP")));
}

TEST_F(PushpinServices, NoteWithoutAMapIsARuntimeError)
{
    control.closeMap();
    // With no map open, the update throws MapError.
    EXPECT_THROW(UpdateStationPushpinNote(control, stations, QStringLiteral("RF"), QStringLiteral("X")),
                 MapError);
}

TEST_F(PushpinServices, ViewPositionAddsOrMovesThePushpinAndCentresOnIt)
{
    const QString rf = QStringLiteral("RF"), call = QStringLiteral("KC5ABC-7");
    UpdateStationRecord(stations, rf, call, {{QStringLiteral("Lat"), QStringLiteral("35.5")},
                                             {QStringLiteral("Lon"), QStringLiteral("-97.25")},
                                             {QStringLiteral("Symbol"), QStringLiteral("Car")}});
    // The first call adds the pushpin labelled, with symbol 82 for Car and the station text as its
    // note, and centres the map on it.
    ASSERT_TRUE(ShowStationPosition(control, stations, rf, call));
    MapDocument& map = control.map();
    Pushpin pin = map.findPushpin(QStringLiteral("KC5ABC-7(r)"));
    ASSERT_TRUE(pin);
    EXPECT_EQ(pin.nameLabel(), 1);
    EXPECT_EQ(pin.symbol(), 82);
    EXPECT_EQ(pin.note(), StationInfoText(stations, rf, call));
    EXPECT_DOUBLE_EQ(map.center().latitude(), 35.5);
    EXPECT_DOUBLE_EQ(map.center().longitude(), -97.25);

    // The label is turned off before the second call, to see that the move keeps it off.
    pin.setNameLabel(0);
    // Only Lat is given this time.
    UpdateStationRecord(stations, rf, call, {{QStringLiteral("Lat"), QStringLiteral("36")}});
    ASSERT_TRUE(ShowStationPosition(control, stations, rf, call));
    // Still one pushpin: the existing one moved, and the pin handle follows it to latitude 36.
    EXPECT_EQ(map.pushpinCount(), 1);
    EXPECT_EQ(pin.nameLabel(), 0);  // a moved pushpin keeps its label state
    EXPECT_DOUBLE_EQ(pin.location().latitude(), 36);
}

TEST_F(PushpinServices, ViewPositionOfAStationWithoutPosition)
{
    UpdateStationRecord(stations, QStringLiteral("RF"), QStringLiteral("STATUSONLY"),
                        {{QStringLiteral("Status"), QStringLiteral("on the air")}});
    // A station with only a status, and a station not stored at all, both give false and add
    // nothing.
    EXPECT_FALSE(ShowStationPosition(control, stations, QStringLiteral("RF"), QStringLiteral("STATUSONLY")));
    EXPECT_FALSE(ShowStationPosition(control, stations, QStringLiteral("RF"), QStringLiteral("UNKNOWN")));
    EXPECT_EQ(control.map().pushpinCount(), 0);
    UpdateStationRecord(stations, QStringLiteral("RF"), QStringLiteral("BAD"),
                        {{QStringLiteral("Lat"), QStringLiteral("north")}, {QStringLiteral("Lon"), QStringLiteral("1")}});
    // An unreadable latitude throws instead of returning false, and adds no pushpin.
    EXPECT_THROW(ShowStationPosition(control, stations, QStringLiteral("RF"), QStringLiteral("BAD")), RuntimeError);
    EXPECT_EQ(control.map().pushpinCount(), 0);
}

TEST_F(PushpinServices, ViewMyPosition)
{
    ShowMyPosition(control, QStringLiteral("51.5"), QStringLiteral("-0.125"), QStringLiteral("G4ABC"));
    // Named by the call alone, with no source suffix.
    Pushpin pin = control.map().findPushpin(QStringLiteral("G4ABC"));
    ASSERT_TRUE(pin);
    EXPECT_EQ(pin.symbol(), kOwnStationSymbol);
    EXPECT_EQ(pin.nameLabel(), 1);
    EXPECT_DOUBLE_EQ(control.map().center().longitude(), -0.125);
    ShowMyPosition(control, QStringLiteral("52"), QStringLiteral("1"), QStringLiteral("G4ABC"));
    // The second call moves the same pushpin rather than adding one.
    EXPECT_EQ(control.map().pushpinCount(), 1);
    EXPECT_DOUBLE_EQ(pin.location().latitude(), 52);
    // An empty latitude throws RuntimeError and 95 throws MapError. Neither moves the pushpin from
    // latitude 52.
    EXPECT_THROW(ShowMyPosition(control, QString(), QStringLiteral("1"), QStringLiteral("G4ABC")), RuntimeError);
    EXPECT_THROW(ShowMyPosition(control, QStringLiteral("95"), QStringLiteral("1"), QStringLiteral("G4ABC")), MapError);
    EXPECT_DOUBLE_EQ(pin.location().latitude(), 52);
}

TEST(PushpinNames, EverySymbolTheProgramUsesHasItsOwnPicture)
{
    // Each name here must be in the table, so only Default may give the fallback 1, and each
    // number must have a picture of its own.
    const char* const names[] = {
        "Digi", "Weather", "Car", "Wheeler18", "Jeep", "Truck", "Van", "House", "RV", "Yagi", "Default", "Bus",
        "NWS", "HFGateway", "NTS", "Plane", "Snowmobile", "Church", "Park", "Motorcycle", "Eye", "Hotel",
        "Balloon", "Shuttle", "Sail", "Jogger", "Triangle", "Bicycle", "Antenna", "Ship", "Circle", "TCP",
        "Rain", "Snow", "Lightning", "Hurricane", "Tornado", "Earthquake", "CrashSite", "Radiation",
        "Explosion", "RoadClosed", "Detour", "GasStation", "FirstAid", "Races", "CoastGuard", "PhoneBooth",
        "PostOffice", "Restroom", "Num1", "Num2", "Num3", "Num4", "Num5", "Num6", "Num7", "Num8"};
    for (const char* name : names) {
        const int n = SymbolNumber(QString::fromLatin1(name));
        if (std::string(name) != "Default") {
            EXPECT_NE(n, 1) << name << " is missing from the table";
        }
        EXPECT_TRUE(hasOwnSymbolPicture(n)) << name;
    }
    // The three special symbols must have pictures of their own too.
    for (int n : {kOwnStationSymbol, kGpsPositionSymbol, kGpsNoFixSymbol})
        EXPECT_TRUE(hasOwnSymbolPicture(n)) << n;
}
