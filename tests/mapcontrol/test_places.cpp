// Names of towns and cities on the map, from a small place file made here.

#include "MapDocument.h"
#include "MapRenderer.h"
#include "PlaceNames.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include <sys/stat.h>

using namespace mapctl;

namespace {

// The picture size used by every render in this file.
constexpr int kW = 1000, kH = 700;

// One place as it is written into the fixture file.
struct FixturePlace {
    const char* name;
    const char* code;  // GeoNames feature code
    // A population of 0 means not known, and field 9 is then left out of the message.
    quint32 population;
    // Coordinates in degrees, turned into units of 1e-5 degree by placeFile.
    double lat, lon;
};

// Protocol buffer writing, as the package's file is made: one
// length-prefixed message per place, coordinates as differences.
void putVarint(QByteArray& out, quint64 v)
{
    // The value is written as a base-128 varint: seven bits per byte, lowest first, with the high
    // bit set on every byte but the last. For example, 300 becomes 0xAC 0x02.
    while (v >= 0x80) {
        out.append(static_cast<char>((v & 0x7f) | 0x80));
        v >>= 7;
    }
    out.append(static_cast<char>(v));
}

void putText(QByteArray& out, int field, const QByteArray& text)
{
    // The key is the field number shifted left by 3, with wire type 2 for length-delimited data,
    // followed by the byte length and the bytes. Field 2 gives key 0x12.
    putVarint(out, static_cast<quint64>(field) << 3 | 2);
    putVarint(out, static_cast<quint64>(text.size()));
    out.append(text);
}

void putSigned(QByteArray& out, int field, qint64 v)
{
    putVarint(out, static_cast<quint64>(field) << 3);
    // The key uses wire type 0, and the value is ZigZag-encoded so that small negative numbers
    // stay short. v >> 63 is all ones for a negative v, so 0→0, -1→1, 1→2 and -2→3.
    putVarint(out, (static_cast<quint64>(v) << 1) ^ static_cast<quint64>(v >> 63));
}

QByteArray placeFile(const std::vector<FixturePlace>& places)
{
    QByteArray file;
    qint64 lastLat = 0, lastLon = 0;
    for (const FixturePlace& p : places) {
        QByteArray msg;
        // Field 1 is the running file size plus 1000, so each place gets a distinct value that
        // grows through the file.
        putSigned(msg, 1, 1000 + static_cast<qint64>(file.size()));
        putText(msg, 2, p.name);
        putText(msg, 3, "US");
        putText(msg, 7, p.code);
        putText(msg, 8, "KS");
        if (p.population) {
            // Population is an unsigned varint in field 9, with key 72.
            putVarint(msg, 9 << 3);
            putVarint(msg, p.population);
        }
        // Each coordinate is rounded to units of 1e-5 degree, so 40.15 becomes 4015000. It is
        // written as the difference from the previous place's value, starting from 0, so a reader
        // must add the differences up in file order. Longitude goes into field 10 and latitude
        // into field 11.
        const qint64 lat = std::llround(p.lat * 1e5), lon = std::llround(p.lon * 1e5);
        putSigned(msg, 10, lon - lastLon);
        putSigned(msg, 11, lat - lastLat);
        lastLat = lat;
        lastLon = lon;
        // Each message is preceded by its length as a varint, so the file is just a run of
        // length-delimited messages with no header.
        putVarint(file, static_cast<quint64>(msg.size()));
        file.append(msg);
    }
    return file;
}

// Eight places within about two degrees of 40 N, 100 W, one for each kind of place the tests below
// tell apart.
const std::vector<FixturePlace> kPlaces = {
    {"Capitalia", "PPLC", 90000, 40.0, -100.0},      // a small capital
    {"Bigcity", "PPL", 900000, 41.5, -98.0},         // a large city
    {"Seatville", "PPLA", 60000, 38.8, -101.5},      // seat of a state
    {"Midtown", "PPL", 20000, 40.9, -102.0},         // a town
    {"Eastside", "PPLX", 200000, 39.3, -99.0},       // part of a city
    {"Smallton", "PPLA2", 4000, 40.15, -99.75},      // a small town
    {"Tinyburg", "PPL", 0, 39.85, -100.25},          // population not known
    {"Oldtown", "PPLH", 50000, 40.1, -100.3},        // a place that is gone
};

class PlaceNamesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // The data file is a setting of the PlaceNames singleton. It is saved here and restored in
        // TearDown so that one test's file does not leak into the next.
        saved = PlaceNames::instance().dataFile();
        map.setViewSize(kW, kH);
        map.setStyle(kStyleData);
    }
    void TearDown() override { PlaceNames::instance().setDataFile(saved); }
    // Writes the places over cities.pbf in the temporary folder and points the singleton at that
    // file. The ASSERT inside returns only from this helper.
    void usePlaces(const std::vector<FixturePlace>& places)
    {
        const QString path = folder.filePath(QStringLiteral("cities.pbf"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(placeFile(places));
        f.close();
        PlaceNames::instance().setDataFile(path);
    }
    // Renders once with a fresh renderer and returns the names of the labels that were actually
    // placed, not those of every place in view.
    QSet<QString> shownAt(double lat, double lon, double scale)
    {
        map.setView(lat, lon, scale);
        MapRenderer renderer;
        renderer.renderImage(map, QSize(kW, kH));
        QSet<QString> names;
        for (const PlaceLabels::Drawn& d : renderer.placeLabels().drawn())
            names.insert(d.name);
        return names;
    }
    QTemporaryDir folder;
    QString saved;
    MapDocument map;
};

}  // namespace

TEST_F(PlaceNamesTest, TheZoomChoosesPlacesByPopulation)
{
    // All three rows are centred on Capitalia. At scale 25 only the capital and the largest city
    // show; at 150 the places of 20000 and more join them; at 1000 the small town and the place of
    // unknown population show too. Oldtown never shows.
    usePlaces(kPlaces);
    const struct {
        const char* zoom;
        double scale;
        std::vector<const char*> shown, left;
    } rows[] = {
        {"country", 25, {"Capitalia", "Bigcity"}, {"Seatville", "Midtown", "Eastside", "Smallton", "Tinyburg", "Oldtown"}},
        {"state", 150, {"Capitalia", "Bigcity", "Seatville", "Midtown", "Eastside"}, {"Smallton", "Tinyburg", "Oldtown"}},
        {"county", 1000, {"Capitalia", "Smallton", "Tinyburg"}, {"Oldtown"}},
    };
    for (const auto& row : rows) {
        const QSet<QString> shown = shownAt(40.0, -100.0, row.scale);
        for (const char* name : row.shown)
            EXPECT_TRUE(shown.contains(QLatin1String(name))) << row.zoom << " zoom lacks " << name;
        for (const char* name : row.left)
            EXPECT_FALSE(shown.contains(QLatin1String(name))) << row.zoom << " zoom shows " << name;
    }
}

TEST_F(PlaceNamesTest, WhereNamesWouldTouchTheCapitalThenTheLargerPlaceWins)
{
    // two places whose dots meet, or (apart) whose names would reach over the other's dot
    const struct {
        const char* what;
        // In the first three rows the second place lies 0.05 degree east of the first, which is
        // close enough to clash at scale 50. In the last row it lies 0.6 degree east, so both
        // places fit.
        FixturePlace first, second;
        std::vector<const char*> shown, left;
    } rows[] = {
        {"a larger city over the seat of a state", {"Seatville", "PPLA", 500000, 40.0, -100.0},
         {"Bigcity", "PPL", 900000, 40.0, -99.95}, {"Bigcity"}, {"Seatville"}},
        {"a capital over a larger city", {"Capitalia", "PPLC", 300000, 40.0, -100.0},
         {"Bigcity", "PPL", 900000, 40.0, -99.95}, {"Capitalia"}, {"Bigcity"}},
        {"a town over a larger part of a city", {"Eastside", "PPLX", 2000000, 40.0, -100.0},
         {"Midtown", "PPL", 100000, 40.0, -99.95}, {"Midtown"}, {"Eastside"}},
        {"a capital beside a larger city: both", {"Capitalia", "PPLC", 300000, 40.0, -100.0},
         {"Bigcity", "PPL", 900000, 40.0, -99.4}, {"Capitalia", "Bigcity"}, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        usePlaces({row.first, row.second});
        const QSet<QString> shown = shownAt(40.0, -100.0, 50);
        for (const char* name : row.shown)
            EXPECT_TRUE(shown.contains(QLatin1String(name))) << name << " left out";
        for (const char* name : row.left)
            EXPECT_FALSE(shown.contains(QLatin1String(name))) << name << " shown";
    }
    // beside the larger city the capital's name went to the other side of its dot
    MapRenderer renderer;
    // The loop has left the last row's file in use, so this render shows the capital beside
    // Bigcity. Its label box ends left of the centre of its dot.
    renderer.renderImage(map, QSize(kW, kH));
    for (const PlaceLabels::Drawn& d : renderer.placeLabels().drawn()) {
        if (d.name == QLatin1String("Capitalia")) {
            EXPECT_LT(d.box.right(), d.dot.center().x());
        }
    }
}

TEST_F(PlaceNamesTest, NamesNeverCoverPushpinSymbolsOrLabels)
{
    // a crowd of places and labelled pushpins in one county
    std::mt19937 rng(7);
    // 120 places of equal population are scattered over about half a degree by a seeded generator,
    // so the crowd is the same on every run.
    std::uniform_real_distribution<double> lat(39.7, 40.2), lon(-100.6, -99.4);
    std::vector<QByteArray> names;
    for (int i = 0; i < 120; ++i)
        names.push_back("Place" + QByteArray::number(i));
    std::vector<FixturePlace> places;
    for (const QByteArray& n : names)
        places.push_back({n.constData(), "PPL", 5000, lat(rng), lon(rng)});
    // a station stands on the largest place, above the crowd
    places[0] = {"Place0", "PPL", 50000, 40.28, -100.0};
    map.setView(40.0, -100.0, 1000);
    PlaceNames::instance().setDataFile(QString());
    const QImage bare = MapRenderer().renderImage(map, QSize(kW, kH));
    for (int i = 0; i < 40; ++i) {
        // The first pushpin stands on Place0. The others draw from the same rng after the places,
        // so places and pins interleave the same way on each run.
        const Location at = i == 0 ? map.location(places[0].lat, places[0].lon) : map.location(lat(rng), lon(rng));
        Pushpin pin = map.addPushpin(at, QStringLiteral("N%1CALL-9(t)").arg(i));
        pin.setSymbol(i % 2 ? 82 : 1);
        pin.setNameLabel(1);
    }
    // what the pushpins cover
    const QImage pins = MapRenderer().renderImage(map, QSize(kW, kH));

    usePlaces(places);
    MapRenderer renderer;
    renderer.renderImage(map, QSize(kW, kH));
    const std::vector<PlaceLabels::Drawn>& drawn = renderer.placeLabels().drawn();
    // At least 20 labels must be placed, so the pixel check below cannot pass just because few
    // names were drawn.
    ASSERT_GE(drawn.size(), 20u);
    // the station marks the place: its name beside it, without a dot
    const auto onStation = std::find_if(drawn.begin(), drawn.end(), [](const auto& d) { return d.name == QLatin1String("Place0"); });
    ASSERT_NE(onStation, drawn.end());
    // A null dot means no dot was drawn for the place under the first pushpin.
    EXPECT_TRUE(onStation->dot.isNull());
    for (const PlaceLabels::Drawn& d : drawn) {
        // Both the label box and the dot are checked, each clipped to the picture before its
        // pixels are read.
        for (const QRectF& area : {d.box, d.dot}) {
            const QRect r = area.toAlignedRect().intersected(QRect(0, 0, kW, kH));
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    ASSERT_EQ(pins.pixel(x, y), bare.pixel(x, y))
                        << d.name.toStdString() << " lies on a pushpin at " << x << "," << y;
        }
    }
}

TEST_F(PlaceNamesTest, TheDataSourceIsCreditedWhileNamesAreShown)
{
    map.setView(40.0, -100.0, 25);
    PlaceNames::instance().setDataFile(QString());
    MapRenderer without;
    const QImage plain = without.renderImage(map, QSize(kW, kH));
    // With no place file the renderer gives no credit.
    EXPECT_TRUE(without.credits().isEmpty());

    std::vector<FixturePlace> places = kPlaces;
    // This very large city sits where its name would reach the lower right corner, so the test
    // also checks that the credit's corner is kept free.
    places.push_back({"Cornerton", "PPL", 2000000, 26.4, -74.6});  // where the credit goes
    usePlaces(places);
    MapRenderer with;
    const QImage named = with.renderImage(map, QSize(kW, kH));
    ASSERT_FALSE(with.placeLabels().drawn().empty());
    EXPECT_TRUE(with.credits().contains(QLatin1String("GeoNames")));
    EXPECT_TRUE(with.credits().contains(QLatin1String("CC BY 4.0")));
    // in the lower right corner, where no name goes
    bool differs = false;
    // The credit's text changes at least one pixel in the last 40 columns of row kH - 6.
    for (int x = kW - 40; x < kW; ++x)
        differs = differs || named.pixel(x, kH - 6) != plain.pixel(x, kH - 6);
    EXPECT_TRUE(differs);
    // No label box or dot may touch the 140 by 16 pixel corner.
    const QRectF corner(kW - 140, kH - 16, 140, 16);
    for (const PlaceLabels::Drawn& d : with.placeLabels().drawn())
        EXPECT_FALSE(d.box.intersects(corner) || d.dot.intersects(corner)) << d.name.toStdString();
}

TEST_F(PlaceNamesTest, BrokenOrMissingFilesGiveNoNamesAndNoCredit)
{
    // Two malformed byte strings and a well-formed file cut three bytes short. readPlaces must
    // return false for each one and leave the set empty.
    std::vector<QByteArray> bad = {QByteArray("\x05\x12\x09" "abc", 6), QByteArray("\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff", 11)};
    const QByteArray good = placeFile(kPlaces);
    bad.push_back(good.left(good.size() - 3));  // cut short
    for (const QByteArray& bytes : bad) {
        PlaceSet set;
        EXPECT_FALSE(readPlaces(bytes, set));
        EXPECT_EQ(set.count(), 0u);
    }
    PlaceSet set;
    ASSERT_TRUE(readPlaces(good, set));
    // Of the eight places, readPlaces keeps seven: the place that is gone, Oldtown, is left out.
    EXPECT_EQ(set.count(), kPlaces.size() - 1);  // the place that is gone is left out

    const QString path = folder.filePath(QStringLiteral("broken.pbf"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bad.back());
    f.close();
    // The cut-short file becomes the active data file. The render then shows no names and gives no
    // credit, just as it does with no file at all.
    PlaceNames::instance().setDataFile(path);
    map.setView(40.0, -100.0, 25);
    MapRenderer renderer;
    renderer.renderImage(map, QSize(kW, kH));
    EXPECT_TRUE(renderer.placeLabels().drawn().empty());
    EXPECT_TRUE(renderer.credits().isEmpty());
}

TEST_F(PlaceNamesTest, AFifoAFolderOrAnOversizedFileIsRefusedWithItsReason)
{
    // a FIFO would hold a plain read up for ever; a huge file would be read whole
    const QString fifo = folder.filePath(QStringLiteral("fifo.pbf"));
    // A FIFO at the path the singleton will be pointed at.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString huge = folder.filePath(QStringLiteral("huge.pbf"));
    QFile f(huge);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The size is set without writing any data.
    ASSERT_TRUE(f.resize(65LL * 1024 * 1024));  // sparse
    f.close();
    const QString sub = folder.filePath(QStringLiteral("sub"));
    // mkpath makes a directory named cities.pbf, so a folder sits where a data file is expected.
    ASSERT_TRUE(QDir().mkpath(sub + QStringLiteral("/cities.pbf")));

    // the warnings given meanwhile
    static QStringList warnings;
    // The previous handler is restored when caught goes out of scope, even if an ASSERT ends the
    // test early.
    struct Catch {
        QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& msg) { warnings << msg; });
        ~Catch() { qInstallMessageHandler(previous); }
    } caught;
    const struct {
        QString path;
        const char* reason;
    } rows[] = {{fifo, "not a regular file"}, {sub + QStringLiteral("/cities.pbf"), "not a regular file"}, {huge, "too large"}};
    for (const auto& row : rows) {
        warnings.clear();
        PlaceNames::instance().setDataFile(row.path);
        EXPECT_EQ(PlaceNames::instance().places(), nullptr) << row.path.toStdString();
        // Each refused path gives exactly one warning, which names the path and the reason.
        ASSERT_EQ(warnings.size(), 1) << row.path.toStdString();
        EXPECT_TRUE(warnings[0].contains(row.path)) << warnings[0].toStdString();
        EXPECT_TRUE(warnings[0].contains(QLatin1String(row.reason))) << warnings[0].toStdString();
    }
}

TEST_F(PlaceNamesTest, PlacesAskedForDuringABackgroundReadingAreThatReadingsAndReadyFollows)
{
    usePlaces(kPlaces);
    PlaceNames& names = PlaceNames::instance();
    QSignalSpy ready(&names, &PlaceNames::ready);
    // The first call returns null, since reading has only begun in the background.
    EXPECT_EQ(names.placesOrStartReading(), nullptr);
    // a picture or a print waits for the names meanwhile
    const PlaceSet* set = names.places();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->count(), kPlaces.size() - 1);
    // the window that started the reading still learns that the names are there
    EXPECT_TRUE(ready.wait(5000));
    EXPECT_EQ(ready.count(), 1);
    EXPECT_EQ(names.places(), set);
    EXPECT_EQ(names.placesOrStartReading(), set);
}

TEST_F(PlaceNamesTest, AnotherPlaceFileGivesItsOwnNamesInAFrameDrawnBefore)
{
    // the same places under other names of the same length
    std::vector<FixturePlace> renamed = kPlaces;
    // The names are kept in a vector so that the constData pointers in renamed stay valid.
    // Uppercasing keeps each name the same length.
    std::vector<QByteArray> names;
    for (const FixturePlace& p : renamed)
        names.push_back(QByteArray(p.name).toUpper());
    for (size_t i = 0; i < renamed.size(); ++i)
        renamed[i].name = names[i].constData();
    map.setView(40.0, -100.0, 150);
    MapRenderer renderer;
    // The files go original, renamed, then original again, so the switch back is tested as well.
    const std::vector<FixturePlace>* files[] = {&kPlaces, &renamed, &kPlaces};
    for (const std::vector<FixturePlace>* places : files) {
        usePlaces(*places);
        renderer.invalidateFrame();  // as on ready
        renderer.renderImage(map, QSize(kW, kH));
        const std::vector<PlaceLabels::Drawn>& drawn = renderer.placeLabels().drawn();
        ASSERT_FALSE(drawn.empty());
        for (const PlaceLabels::Drawn& d : drawn) {
            // Every drawn name must come from the file now in use; a name left over from the frame
            // drawn before would fail here.
            const bool inFile = std::any_of(places->begin(), places->end(), [&](const FixturePlace& p) { return d.name == QLatin1String(p.name); });
            EXPECT_TRUE(inFile) << d.name.toStdString();
        }
    }
}
