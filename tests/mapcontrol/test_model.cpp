// Pushpins, shapes, the data set and the selection of a map, without a window.

#include "MapControl.h"
#include "MapDocument.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace mapctl;

namespace {

// Runs f and returns the number carried by a MapError it throws, or 0 when f returns normally.
// Other exception types are not caught and reach the test framework, so the case tables below can
// compare against error constants and use 0 for "no error".
int errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const MapError& e) {
        return e.number();
    }
    return 0;
}

}  // namespace

TEST(MapModel, FindsPushpinsByExactCaseSensitiveName)
{
    MapDocument map;
    map.addPushpin(map.location(45, -93), QStringLiteral("N0CALL-9(r)"));
    EXPECT_TRUE(map.findPushpin(QStringLiteral("N0CALL-9(r)")));
    // Only the case of the letters differs here, yet the lookup misses. A miss gives a Pushpin
    // that tests false, the same as for the missing suffix, the trailing space and the empty
    // QString below.
    EXPECT_FALSE(map.findPushpin(QStringLiteral("n0call-9(r)")));
    EXPECT_FALSE(map.findPushpin(QStringLiteral("N0CALL-9")));
    EXPECT_FALSE(map.findPushpin(QStringLiteral("N0CALL-9(r) ")));
    EXPECT_FALSE(map.findPushpin(QString()));
}

TEST(MapModel, DuplicateNamesFindTheOldestLivingPushpin)
{
    MapDocument map;
    const QString name = QStringLiteral("K1ABC(r)*");
    Pushpin first = map.addPushpin(map.location(40, -70), name);
    Pushpin second = map.addPushpin(map.location(41, -71), name);
    Pushpin third = map.addPushpin(map.location(42, -72), name);
    // Three living pushpins share one name, and findPushpin returns the one added first.
    EXPECT_EQ(map.findPushpin(name), first);
    first.remove();
    // Removing the oldest hands the name to the next oldest.
    EXPECT_EQ(map.findPushpin(name), second);
    second.setName(QStringLiteral("other"));
    // Renaming second away takes it out of the candidates for this name, which leaves third.
    EXPECT_EQ(map.findPushpin(name), third);
    second.setName(name);  // back in its place by age
    // The lookup does not favour the pushpin that took the name most recently: second is older
    // than third, so it wins again.
    EXPECT_EQ(map.findPushpin(name), second);
    // first was removed, so two of the three remain.
    EXPECT_EQ(map.pushpinCount(), 2);
}

TEST(MapModel, EveryNameFindsItsOldestPushpinThroughAddsRenamesAndRemovals)
{
    // Names held by one pushpin and names shared by several, checked against
    // a walk over all pushpins after every step.
    MapDocument map;
    // Two of the names differ only by a trailing '*', so names that are nearly the same must still
    // be kept apart.
    const QStringList names = {QStringLiteral("A(r)"), QStringLiteral("B(t)"), QStringLiteral("B(t)*"),
                               QStringLiteral("C")};
    // The reference answer is the living pushpin with this name and the smallest id. "D" is never
    // given to any pushpin, so its expected answer is a null Pushpin, which findPushpin must
    // match.
    auto check = [&](int step) {
        for (const QString& name : names + QStringList{QStringLiteral("D")}) {
            Pushpin oldest;
            for (const Pushpin& p : map.pushpins())
                if (p.name() == name && (!oldest || p.id() < oldest.id()))
                    oldest = p;
            // An ASSERT inside a lambda returns only from the lambda, so the failure message
            // carries the step and the name that went wrong.
            ASSERT_EQ(map.findPushpin(name), oldest) << "step " << step << ", name " << name.toStdString();
        }
    };
    // A fixed linear congruential generator seeded with 7 makes the 400 steps the same on every
    // run and platform.
    unsigned seed = 7;
    auto next = [&](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        // The result is taken from the upper bits and reduced modulo n. For example, n = 4 gives
        // an index from 0 to 3 into names.
        return (seed >> 16) % n;
    };
    for (int step = 0; step < 400; ++step) {
        QList<Pushpin> pins = map.pushpins();
        // With no pushpins only an add is possible, so step 0 always adds. Otherwise add, remove
        // and rename are chosen by next(3).
        const unsigned what = pins.isEmpty() ? 0 : next(3);
        if (what == 0)
            map.addPushpin(map.location(40, -70), names[int(next(4))]);
        else if (what == 1)
            pins[int(next(unsigned(pins.size())))].remove();
        else
            pins[int(next(unsigned(pins.size())))].setName(names[int(next(4))]);
        // The check runs after every step, not only at the end, so a wrong answer that a later
        // step would hide is still caught.
        check(step);
    }
}

TEST(MapModel, ANoteReadsBackAfterNotesOfOtherLengthsAndCharacters)
{
    // Notes are written over the room of the one before when they fit.
    MapDocument map;
    // A second pushpin gets a note between each write to p. This checks that each note reads back
    // unchanged whatever the length of the other note.
    Pushpin p = map.addPushpin(map.location(1, 2), QStringLiteral("N(t)"));
    Pushpin other = map.addPushpin(map.location(1, 2), QStringLiteral("M(t)"));
    // The lengths shrink, drop to empty, grow past the first, then end shorter than the note
    // before. Some notes hold characters outside Latin-1.
    const QString notes[] = {
        QStringLiteral("TCP\r\nLat: 45.2056666666667\u00B0\r\nLon: -93.5\u00B0"),
        QStringLiteral("TCP\r\nLat: 45.2\u00B0"),
        QString(),
        QStringLiteral("TCP\r\nComment: \u65E5\u672C"),
        QStringLiteral("TCP\r\nComment: caf\u00E9 and a longer line than before, well past the room"),
        QStringLiteral("x"),
        QStringLiteral("TCP\r\nComment: \u65E5"),
    };
    for (const QString& note : notes) {
        p.setNote(note);
        other.setNote(note + QLatin1Char('!'));
        EXPECT_EQ(p.note(), note);
        EXPECT_EQ(other.note(), note + QLatin1Char('!'));
    }
    // The JSON round trip checks that the last, short note is saved exactly, with nothing left
    // over from the longer notes written before it.
    std::unique_ptr<MapDocument> copy = MapDocument::fromJson(map.toJson());
    EXPECT_EQ(copy->findPushpin(QStringLiteral("N(t)")).note(), notes[6]);
}

TEST(MapModel, PushpinPropertiesKeepTheirValues)
{
    MapDocument map;
    Pushpin p = map.addPushpin(map.location(12.5, -45.25, 100), QStringLiteral("W1AW(t)"));
    // The note mixes CRLF, an empty line and a bare LF, so line endings must come back as they
    // were given.
    const QString note = QStringLiteral("TCP\r\nLat: 12.5\r\n\r\nComment: a\nb");
    p.setNote(note);
    p.setSymbol(250);
    p.setNameLabel(1);
    p.setLocation(map.location(-33.9, 151.2));
    EXPECT_EQ(p.note(), note);
    EXPECT_EQ(p.symbol(), 250);
    EXPECT_EQ(p.nameLabel(), 1);
    // EXPECT_DOUBLE_EQ allows a few units in the last place, since -33.9 and 151.2 have no exact
    // binary form.
    EXPECT_DOUBLE_EQ(p.location().latitude(), -33.9);
    EXPECT_DOUBLE_EQ(p.location().longitude(), 151.2);
    EXPECT_EQ(p.name(), QStringLiteral("W1AW(t)"));
}

TEST(MapModel, NotesKeepEveryCharacter)
{
    MapDocument map;
    Pushpin p = map.addPushpin(map.location(1, 1), QStringLiteral("N(t)"));
    // The notes include an empty string, NULs at both ends, characters on either side of
    // U+00FF/U+0100, a lone high surrogate and a character stored as a surrogate pair.
    const QString notes[] = {
        QString(),
        QStringLiteral("TCP, 12/15/2026 8:10:57 AM\r\nLat: 12.5\u00B0"),
        QStringLiteral("L"),
        QStringLiteral("W"),
        QString(QChar(0)) + QStringLiteral("ends in nothing") + QChar(0),
        QStringLiteral("FL \u2713 \u00FF\u0100 wide"),
        QString(QChar(0xD83D)) + QStringLiteral(" a lone half of a pair"),
        QStringLiteral("RF \U0001F4E1 dish"),
    };
    for (const QString& note : notes) {
        p.setNote(note);
        EXPECT_EQ(p.note(), note);
        auto copy = MapDocument::fromJson(map.toJson());
        if (note.isEmpty() || !note.contains(QChar(0xD83D))) {  // a lone half does not survive a file
            EXPECT_EQ(copy->findPushpin(QStringLiteral("N(t)")).note(), note);
        }
    }
}

TEST(MapModel, InvalidArgumentsFailAndChangeNothing)
{
    MapDocument map;
    Pushpin p = map.addPushpin(map.location(0, 0), QStringLiteral("a"));
    // Each value lies just past an accepted one, or is NaN or null. Every case must throw
    // kErrInvalidArgument.
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"latitude 91", [&] { map.location(91, 0); }},
        {"longitude -180.5", [&] { map.location(0, -180.5); }},
        {"NaN latitude", [&] { map.location(std::nan(""), 0); }},
        {"symbol 256", [&] { p.setSymbol(256); }},
        {"symbol -1", [&] { p.setSymbol(-1); }},
        {"name label 2", [&] { p.setNameLabel(2); }},
        {"style 5", [&] { map.setStyle(5); }},
        {"label font -1", [&] { map.setLabelFont(-1); }},
        {"shape kind 1", [&] { map.addShape(1, map.location(0, 0), 1, 1); }},
        {"negative circle", [&] { map.addShape(kShapeRadius, map.location(0, 0), -1, -1); }},
        {"null location", [&] { map.addPushpin(Location(), QStringLiteral("b")); }},
        {"data set 2", [&] { map.dataSet(2); }},
        {"line weight 65", [&] { map.addLine(map.location(0, 0), map.location(1, 1)).setLineWeight(65); }},
    };
    // The structured binding names each case, so a failure message says which one did not throw
    // the expected error.
    for (const auto& [what, f] : cases)
        EXPECT_EQ(errorOf(f), kErrInvalidArgument) << what;
    // The failed setSymbol calls left the default symbol, the failed setNameLabel left 0 and the
    // failed setStyle left the road style.
    EXPECT_EQ(p.symbol(), kDefaultSymbol);
    EXPECT_EQ(p.nameLabel(), 0);
    EXPECT_EQ(map.style(), kStyleRoad);
    // The addPushpin call with a null Location added nothing.
    EXPECT_EQ(map.pushpinCount(), 1);
}

TEST(MapModel, DeletedPushpinsAndShapesFailOnEveryUse)
{
    MapDocument map;
    Pushpin p = map.addPushpin(map.location(10, 10), QStringLiteral("gone"));
    Shape s = map.addLine(map.location(0, 0), map.location(1, 1));
    Pushpin copyOfP = p;
    p.remove();
    s.remove();
    EXPECT_FALSE(copyOfP.isAlive());
    // Reads, writes, a second removal and shape operations on a removed object all report
    // kErrObjectDeleted. A default-constructed Pushpin reports the same error.
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"name", [&] { copyOfP.name(); }},
        {"set name", [&] { copyOfP.setName(QStringLiteral("x")); }},
        {"location", [&] { copyOfP.location(); }},
        {"note", [&] { copyOfP.setNote(QStringLiteral("x")); }},
        {"symbol", [&] { copyOfP.setSymbol(3); }},
        {"label", [&] { copyOfP.setNameLabel(1); }},
        {"delete again", [&] { copyOfP.remove(); }},
        {"null pushpin", [&] { Pushpin().name(); }},
        {"shape delete again", [&] { s.remove(); }},
        {"shape weight", [&] { s.setLineWeight(2); }},
        {"shape arrow", [&] { s.setEndArrow(true); }},
    };
    for (const auto& [what, f] : cases)
        EXPECT_EQ(errorOf(f), kErrObjectDeleted) << what;
    // The removed pushpin's name is no longer found.
    EXPECT_FALSE(map.findPushpin(QStringLiteral("gone")));
}

TEST(MapModel, HandlesOfAReplacedMapFail)
{
    MapControl control;
    control.newMap(kRegionNorthAmerica);
    Pushpin p = control.map().addPushpin(control.map().location(1, 1), QStringLiteral("old"));
    Location l = control.map().location(1, 1);
    // newMap replaces the map. Handles from the old one, both the pushpin and the location, then
    // report kErrNoActiveMap rather than kErrObjectDeleted.
    control.newMap(kRegionEurope);
    EXPECT_EQ(errorOf([&] { p.name(); }), kErrNoActiveMap);
    EXPECT_EQ(errorOf([&] { l.goTo(); }), kErrNoActiveMap);
    EXPECT_FALSE(control.map().findPushpin(QStringLiteral("old")));
}

TEST(MapModel, EveryOperationFailsWithoutAnActiveMap)
{
    MapControl control;
    // A newly built control has no map until newMap is called.
    EXPECT_EQ(control.activeMap(), nullptr);
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"active map", [&] { control.map(); }},
        {"region", [&] { control.region(); }},
        {"save", [&] { control.saveMap(QStringLiteral("/tmp/never.ptm")); }},
        {"print", [&] { control.printOut(1, 0); }},
        {"copy map", [&] { control.copyMap(); }},
        {"copy directions", [&] { control.copyDirections(); }},
        {"paste", [&] { control.paste(); }},
        {"find", [&] { control.showFindDialog(); }},
        {"wizard", [&] { control.showDataMappingWizard(); }},
        {"render", [&] { control.renderImage(QSize(10, 10)); }},
    };
    // Every operation in the table needs a map, and each one must fail the same way, with no
    // partial work done before the check.
    for (const auto& [what, f] : cases)
        EXPECT_EQ(errorOf(f), kErrNoActiveMap) << what;
    control.newMap(kRegionEurope);
    EXPECT_EQ(control.region(), kRegionEurope);
    // closeMap brings the control back to the state with no map.
    control.closeMap();
    EXPECT_EQ(errorOf([&] { control.map(); }), kErrNoActiveMap);
}

TEST(MapModel, NoDataSetUntilTheFirstPushpin)
{
    MapDocument map;
    EXPECT_EQ(map.dataSetCount(), 0);
    EXPECT_EQ(errorOf([&] { map.dataSet(1); }), kErrInvalidArgument);
    // A line is a shape and does not create the data set; only the first pushpin does.
    map.addLine(map.location(0, 0), map.location(1, 1));
    EXPECT_EQ(map.dataSetCount(), 0);
    Pushpin p = map.addPushpin(map.location(0, 0), QStringLiteral("a"));
    ASSERT_EQ(map.dataSetCount(), 1);
    EXPECT_EQ(map.dataSet(1).recordCount(), 1);
    p.remove();
    EXPECT_EQ(map.dataSetCount(), 1);  // the set stays, empty
    EXPECT_EQ(map.dataSet(1).recordCount(), 0);
    // An empty set gives a recordset that is already at eof.
    EXPECT_TRUE(map.dataSet(1).queryAllRecords().eof());
}

TEST(MapModel, RecordWalkGoesOnWhileTheCurrentPushpinIsDeleted)
{
    MapDocument map;
    // Four notes start with "RF", including the bare "RF". The walk therefore removes p0, p2, p3
    // and p5 and keeps p1 and p4.
    const char* notes[] = {"RF\r\nx", "TCP\r\ny", "RF\r\nz", "RF", "FL\r\n", "RF\r\nlast"};
    for (int i = 0; i < 6; ++i)
        map.addPushpin(map.location(i, i), QStringLiteral("p%1").arg(i)).setNote(QString::fromLatin1(notes[i]));
    DataSet set = map.dataSet(1);
    ASSERT_EQ(set.recordCount(), 6);
    // The query is made before the seventh pushpin is added. The visit count of 6 shows the
    // recordset holds only the records that existed at query time.
    Recordset rs = set.queryAllRecords();
    map.addPushpin(map.location(9, 9), QStringLiteral("added during the walk")).setNote(QStringLiteral("RF"));
    int visited = 0;
    rs.moveFirst();
    while (!rs.eof()) {
        Pushpin p = rs.pushpin();
        ++visited;
        if (p.note().startsWith(QStringLiteral("RF"))) {
            p.remove();
            // Once the current pushpin is removed, the record reports it as deleted, yet moveNext
            // still moves on to the next record.
            EXPECT_EQ(errorOf([&] { rs.pushpin().name(); }), kErrObjectDeleted);
        }
        rs.moveNext();
    }
    EXPECT_EQ(visited, 6);
    // Past the end, pushpin() reports kErrObjectDeleted.
    EXPECT_EQ(errorOf([&] { rs.pushpin(); }), kErrObjectDeleted);
    QStringList left;
    for (const Pushpin& p : map.pushpins())
        left << p.name();
    // pushpins() lists the survivors in the order they were added. The pushpin added during the
    // walk stays, even though its note starts with "RF", because the walk never reached it.
    EXPECT_EQ(left, (QStringList{QStringLiteral("p1"), QStringLiteral("p4"), QStringLiteral("added during the walk")}));
}

TEST(MapModel, RecordWalkSkipsPushpinsDeletedAheadOfIt)
{
    MapDocument map;
    for (int i = 0; i < 4; ++i)
        map.addPushpin(map.location(0, i), QStringLiteral("p%1").arg(i));
    Recordset rs = map.dataSet(1).queryAllRecords();
    // These two are removed after the query but before the walk reaches them, so they are passed
    // over and only p0 and p2 come up.
    map.findPushpin(QStringLiteral("p1")).remove();
    map.findPushpin(QStringLiteral("p3")).remove();
    QStringList seen;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext())
        seen << rs.pushpin().name();
    EXPECT_EQ(seen, (QStringList{QStringLiteral("p0"), QStringLiteral("p2")}));
}

TEST(MapModel, SavedFlagDropsOnEveryChange)
{
    MapDocument map;
    EXPECT_TRUE(map.saved());
    // The order matters. "note", "move" and "delete" look up the pushpin "a" that the first case
    // adds, so "delete" must stay after them.
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"add pushpin", [&] { map.addPushpin(map.location(0, 0), QStringLiteral("a")); }},
        {"note", [&] { map.findPushpin(QStringLiteral("a")).setNote(QStringLiteral("n")); }},
        {"move", [&] { map.findPushpin(QStringLiteral("a")).setLocation(map.location(1, 1)); }},
        {"style", [&] { map.setStyle(kStyleTerrain); }},
        {"label font", [&] { map.setLabelFont(4); }},
        {"line", [&] { map.addLine(map.location(0, 0), map.location(1, 1)); }},
        {"delete", [&] { map.findPushpin(QStringLiteral("a")).remove(); }},
    };
    for (const auto& [what, f] : changes) {
        // saved is reset before each change, so each change must clear the flag by itself.
        map.setSaved(true);
        f();
        EXPECT_FALSE(map.saved()) << what;
    }
    map.setSaved(true);
    map.setView(10, 10, 30);  // looking around is no change
    EXPECT_TRUE(map.saved());
}

TEST(MapModel, ShapesKeepTheirLineFormat)
{
    MapDocument map(kRegionEurope);
    Shape circle = map.addShape(kShapeRadius, map.location(50, 8), 25, 25);
    circle.setLineColor(255);
    circle.setLineWeight(1);
    circle.setLineVisible(true);
    Shape line = map.addLine(map.location(50, 8), map.location(51, 9));
    // The line is made invisible before its weight and arrows are set. The checks below show that
    // setting those leaves visible false.
    line.setLineVisible(false);
    line.setLineWeight(4);
    line.setBeginArrow(true);
    line.setEndArrow(true);
    EXPECT_EQ(circle.type(), kShapeRadius);
    EXPECT_EQ(circle.lineFormat().color, 255);
    EXPECT_DOUBLE_EQ(circle.width(), 25);
    EXPECT_EQ(line.type(), kShapeLine);
    // The line's colour was never set, so it keeps kDefaultLineColor; the circle's 255 does not
    // carry over to it.
    EXPECT_EQ(line.lineFormat().color, kDefaultLineColor);
    EXPECT_FALSE(line.lineFormat().visible);
    EXPECT_EQ(line.lineFormat().weight, 4);
    EXPECT_TRUE(line.lineFormat().beginArrow);
    EXPECT_TRUE(line.lineFormat().endArrow);
    EXPECT_DOUBLE_EQ(line.to().latitude(), 51);
    EXPECT_EQ(map.shapeCount(), 2);
}

TEST(MapModel, SelectionCutCopyPasteAndDelete)
{
    MapDocument map;
    EXPECT_EQ(map.selectionKind(), SelectionKind::None);
    EXPECT_FALSE(map.hasCopySource());
    map.cutSelection();  // nothing selected: nothing happens
    map.deleteSelection();
    Pushpin p = map.addPushpin(map.location(30, -90), QStringLiteral("N5XYZ(r)"));
    p.setNote(QStringLiteral("RF\r\nnote"));
    p.setSymbol(82);
    p.select();
    EXPECT_EQ(map.selectionKind(), SelectionKind::Pushpin);
    EXPECT_EQ(map.selectedPushpin(), p);
    // Cutting removes the pushpin and clears the selection, but paste can still rebuild it.
    map.cutSelection();
    EXPECT_FALSE(p.isAlive());
    EXPECT_EQ(map.selectionKind(), SelectionKind::None);
    map.paste();
    // p is dead, so the pasted pushpin is found by its name. It carries the note, symbol and
    // location of the cut pushpin.
    Pushpin back = map.findPushpin(QStringLiteral("N5XYZ(r)"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back.note(), QStringLiteral("RF\r\nnote"));
    EXPECT_EQ(back.symbol(), 82);
    EXPECT_DOUBLE_EQ(back.location().latitude(), 30);

    Shape s = map.addLine(map.location(0, 0), map.location(5, 5));
    s.setLineWeight(7);
    s.select();
    EXPECT_EQ(map.selectionKind(), SelectionKind::Shape);
    map.copySelection();
    // copySelection leaves the original line in place. The paste adds a second line and makes it
    // the selection, which is why selectedShape reports weight 7.
    map.paste();
    EXPECT_EQ(map.shapeCount(), 2);
    EXPECT_EQ(map.selectedShape().lineFormat().weight, 7);
    // deleteSelection removes the pasted copy, which is the selected shape, and leaves s alive.
    map.deleteSelection();
    EXPECT_EQ(map.shapeCount(), 1);
    EXPECT_TRUE(s.isAlive());
}
