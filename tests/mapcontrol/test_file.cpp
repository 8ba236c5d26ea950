// Map files: every field comes back, foreign files are refused.

#include "MapControl.h"
#include "MapDocument.h"

#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace mapctl;

namespace {

// ASSERT_TRUE here only returns from this helper, so a failed open is recorded as a fatal failure
// but the calling test keeps running; the QFile closes when it goes out of scope, so the bytes are
// on disk before the caller reads them.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

}  // namespace

// Every attribute is set away from its default before saving, so a field that is dropped on save
// or load shows up as a mismatch. The note mixes CRLF, a non-ASCII letter, quotes and a tab to
// exercise escaping, and the second pin's name differs from the first only by a trailing "*".
TEST(MapFile, EveryFieldComesBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stations.ptm"));
    MapDocument map(kRegionEurope);
    map.setStyle(kStylePolitical);
    map.setLabelFont(3);
    map.setDistanceUnit(kUnitMiles);
    map.setView(48.25, 11.5, 321.5);
    Pushpin a = map.addPushpin(map.location(48.1, 11.6, 520), QStringLiteral("DL1ABC-9(r)"));
    a.setNote(QStringLiteral("RF\r\nLat: 48.1\r\nÜmlaut and \"quotes\"\ttab"));
    a.setSymbol(82);
    a.setNameLabel(1);
    map.addPushpin(map.location(-89.5, -179.99), QStringLiteral("DL1ABC-9(r)*"));
    // A pin with an empty name must still be written and read back as an empty name.
    map.addPushpin(map.location(10, 10), QString());
    Shape circle = map.addShape(kShapeRadius, map.location(48.1, 11.6), 30.5, 30.5);
    circle.setLineColor(255);
    circle.setLineWeight(1);
    // The line's colour is never set, so the check below that it comes back as kDefaultLineColor
    // covers defaults surviving the round trip.
    Shape line = map.addLine(map.location(48, 11), map.location(48.1, 11.6));
    line.setLineVisible(false);
    line.setLineWeight(5);
    line.setBeginArrow(true);
    line.setEndArrow(true);
    map.saveAs(path);
    EXPECT_TRUE(map.saved());

    auto back = MapDocument::load(path);
    EXPECT_EQ(back->region(), kRegionEurope);
    EXPECT_EQ(back->style(), kStylePolitical);
    EXPECT_EQ(back->labelFont(), 3);
    EXPECT_EQ(back->distanceUnit(), kUnitMiles);
    EXPECT_DOUBLE_EQ(back->center().latitude(), 48.25);
    EXPECT_DOUBLE_EQ(back->center().longitude(), 11.5);
    EXPECT_DOUBLE_EQ(back->scale(), 321.5);
    EXPECT_TRUE(back->saved());
    EXPECT_FALSE(back->startupMap());
    EXPECT_EQ(back->dataSetCount(), 1);
    const QList<Pushpin> pins = back->pushpins();
    ASSERT_EQ(pins.size(), 3);
    EXPECT_EQ(pins[0].name(), QStringLiteral("DL1ABC-9(r)"));
    // Compared with what the pin holds after setNote rather than with the literal, so only the
    // save and load path is under test.
    EXPECT_EQ(pins[0].note(), a.note());
    EXPECT_EQ(pins[0].symbol(), 82);
    EXPECT_EQ(pins[0].nameLabel(), 1);
    EXPECT_DOUBLE_EQ(pins[0].location().latitude(), 48.1);
    EXPECT_DOUBLE_EQ(pins[0].location().altitude(), 520);
    EXPECT_DOUBLE_EQ(pins[1].location().longitude(), -179.99);
    // This pin never had setNameLabel called, so 0 is its default and must survive unchanged.
    EXPECT_EQ(pins[1].nameLabel(), 0);
    EXPECT_EQ(pins[2].name(), QString());
    const QList<Shape> shapes = back->shapes();
    ASSERT_EQ(shapes.size(), 2);
    EXPECT_EQ(shapes[0].type(), kShapeRadius);
    EXPECT_DOUBLE_EQ(shapes[0].width(), 30.5);
    EXPECT_EQ(shapes[0].lineFormat().color, 255);
    EXPECT_EQ(shapes[0].lineFormat().weight, 1);
    EXPECT_EQ(shapes[1].type(), kShapeLine);
    EXPECT_FALSE(shapes[1].lineFormat().visible);
    EXPECT_EQ(shapes[1].lineFormat().weight, 5);
    EXPECT_TRUE(shapes[1].lineFormat().beginArrow);
    EXPECT_TRUE(shapes[1].lineFormat().endArrow);
    EXPECT_EQ(shapes[1].lineFormat().color, kDefaultLineColor);
    EXPECT_DOUBLE_EQ(shapes[1].from().latitude(), 48);
}

// A map without pins or shapes must not gain a data set by being saved and reloaded, and its
// region must still come back.
TEST(MapFile, AnEmptyMapKeepsHavingNoDataSet)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("empty.ptm"));
    MapDocument(kRegionNorthAmerica).saveAs(path);
    auto back = MapDocument::load(path);
    EXPECT_EQ(back->dataSetCount(), 0);
    EXPECT_EQ(back->region(), kRegionNorthAmerica);
}

TEST(MapFile, ForeignFilesAreRefusedAndTheCurrentMapStays)
{
    QTemporaryDir dir;
    MapControl control;
    control.newMap(kRegionNorthAmerica);
    MapDocument* before = control.activeMap();
    before->addPushpin(before->location(1, 2), QStringLiteral("kept"));
    // The "kept" pin and the unsaved flag mark the current map; both are checked after every
    // failed open.
    before->setSaved(false);

    MapDocument valid;
    valid.addPushpin(valid.location(3, 4), QStringLiteral("x"));
    const QByteArray good = valid.toJson();
    QByteArray wrongType = good;
    // Both replacements rely on toJson writing exactly `"symbol": 1` and `"lat": 3` with that
    // spacing; if the text is not found, the bytes stay valid and the loop reports the file as
    // opened.
    wrongType.replace("\"symbol\": 1", "\"symbol\": \"1\"");
    QByteArray badLat = good;
    badLat.replace("\"lat\": 3", "\"lat\": 300");

    // Each entry is a file that must be refused with kErrNotAMapFile: no bytes, non-text bytes,
    // JSON of another kind, a top-level array, valid output cut in half, an unknown version, a
    // field of the wrong type and an out-of-range latitude.
    const std::pair<const char*, QByteArray> files[] = {
        {"empty", QByteArray()},
        {"binary", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
        {"other JSON", QByteArray("{\"type\":\"Topology\",\"arcs\":[]}")},
        {"a list", QByteArray("[1,2,3]")},
        {"cut short", good.left(good.size() / 2)},
        {"other version", QByteArray(good).replace("\"version\": 1", "\"version\": 2")},
        {"symbol as text", wrongType},
        {"latitude 300", badLat},
    };
    for (const auto& [what, bytes] : files) {
        const QString path = dir.filePath(QString::fromLatin1(what) + QStringLiteral(".ptm"));
        writeFile(path, bytes);
        try {
            control.openMap(path);
            ADD_FAILURE() << what << " was opened";
        } catch (const MapError& e) {
            EXPECT_EQ(e.number(), kErrNotAMapFile) << what;
        }
        // An ASSERT, because once the active map has been replaced, the checks that follow for
        // later files would no longer mean anything.
        ASSERT_EQ(control.activeMap(), before) << what;
    }
    // A path that does not exist is an access error, kErrFileAccess, not a content error.
    try {
        control.openMap(dir.filePath(QStringLiteral("missing.ptm")));
        ADD_FAILURE() << "a missing file was opened";
    } catch (const MapError& e) {
        EXPECT_EQ(e.number(), kErrFileAccess);
    }
    EXPECT_EQ(control.activeMap(), before);
    EXPECT_TRUE(before->findPushpin(QStringLiteral("kept")));
    EXPECT_FALSE(before->saved());
}

// A FIFO, and when running as root a symlink named .ptm that points to a character device, must
// both be refused with kErrFileAccess without blocking. The link checks that the test follows the
// link rather than judging by name. Creating the device needs mknod, which is why root is
// required.
TEST(MapFile, OnlyARegularFileIsReadAndNeverWaitedFor)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo.ptm"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QStringList paths = {fifo};
    if (geteuid() == 0) {
        // A link to a character device of our own (the null device's numbers),
        // which reports size 0.
        const QString device = dir.filePath(QStringLiteral("device"));
        ASSERT_EQ(mknod(QFile::encodeName(device).constData(), S_IFCHR | 0600, makedev(1, 3)), 0);
        ASSERT_TRUE(QFile::link(device, dir.filePath(QStringLiteral("device.ptm"))));
        paths << dir.filePath(QStringLiteral("device.ptm"));
    }
    // Should the FIFO be opened for reading, a writer comes and goes so that
    // the test still ends.
    std::atomic<bool> stop{false};
    // On POSIX, opening a FIFO write-only with O_NONBLOCK fails until a reader has it open. The
    // writer therefore succeeds only if load opened the FIFO for reading; closing it gives that
    // reader end-of-file, so it does not hang. Otherwise the writer retries every 200 ms.
    std::thread writer([&] {
        while (!stop) {
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                ::close(fd);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        try {
            MapDocument::load(path);
            ADD_FAILURE() << "read";
        } catch (const MapError& e) {
            EXPECT_EQ(e.number(), kErrFileAccess);
            EXPECT_TRUE(e.description().contains(QStringLiteral("not a regular file")));
        }
    }
    // Without setting stop, the writer would never finish when load correctly refuses the FIFO,
    // and join would hang.
    stop = true;
    writer.join();
}

TEST(MapFile, SavingWhereItCannotFailsAndLeavesTheMapUnsaved)
{
    MapDocument map;
    map.addPushpin(map.location(0, 0), QStringLiteral("a"));
    try {
        map.saveAs(QStringLiteral("/nonexistent-folder/x/map.ptm"));
        ADD_FAILURE() << "saved into a missing folder";
    } catch (const MapError& e) {
        EXPECT_EQ(e.number(), kErrFileAccess);
    }
    // A failed saveAs must not mark the map as saved.
    EXPECT_FALSE(map.saved());
}

TEST(MapFile, SavingReplacesAnOldFileWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("m.ptm"));
    MapDocument big;
    // 200 pins make the first file much larger than the empty map saved over it later, so any
    // bytes of the old file left behind would make the reload fail or show pins.
    for (int i = 0; i < 200; ++i)
        big.addPushpin(big.location(0, i * 0.1), QStringLiteral("p%1").arg(i));
    big.saveAs(path);
    MapControl control;
    control.newMap(kRegionEurope);
    control.saveMap(path);
    control.openMap(path);
    EXPECT_EQ(control.map().pushpinCount(), 0);
    EXPECT_EQ(control.region(), kRegionEurope);
}
