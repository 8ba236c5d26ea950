// Probes into drawn pictures of the map.

#include "Basemap.h"
#include "MapDocument.h"
#include "MapRenderer.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace mapctl;

namespace {

// The picture size used by every render in this file.
constexpr int kW = 800, kH = 600;

QRgb pixelAt(const QImage& img, const MapDocument& map, double lat, double lon)
{
    // The point is rounded to the nearest pixel and is assumed to lie inside the picture.
    const QPointF p = map.locationToPoint(map.location(lat, lon));
    return img.pixel(qRound(p.x()), qRound(p.y()));
}

// Whether a rectangle of the two pictures differs anywhere.
bool differsIn(const QImage& a, const QImage& b, const QRect& r)
{
    // Both bounds are inclusive, to match QRect's right() and bottom().
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return true;
    return false;
}

class MapRender : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without basemap data the land and sea checks mean nothing, so the whole fixture is
        // skipped.
        if (!Basemap::instance().available())
            GTEST_SKIP() << "no basemap data (run scripts/install-deps)";
        map.setViewSize(kW, kH);
        // Centre 40 N, 95 W at scale 12.
        map.setView(40, -95, 12);  // North America
    }
    MapDocument map;
    MapRenderer renderer;
};

}  // namespace

TEST_F(MapRender, LandAndSeaWhereTheyBelong)
{
    // Every style must draw sea at three open-water points in the same colour, and land
    // differently.
    for (int style = 0; style < 5; ++style) {
        map.setStyle(style);
        const QImage img = renderer.renderImage(map, QSize(kW, kH));
        const QRgb pacific = pixelAt(img, map, 31.3, -131.7);  // off the 10-degree grid lines
        const QRgb atlantic = pixelAt(img, map, 35.3, -55.7);
        const QRgb gulf = pixelAt(img, map, 25.6, -89.3);
        const QRgb kansas = pixelAt(img, map, 38.5, -98.5);
        const QRgb quebec = pixelAt(img, map, 50.5, -72.5);
        EXPECT_EQ(pacific, atlantic) << "style " << style;
        EXPECT_EQ(pacific, gulf) << "style " << style;
        EXPECT_NE(pacific, kansas) << "style " << style;
        EXPECT_NE(pacific, quebec) << "style " << style;
        // The political style may colour Kansas and Quebec differently, so only the other styles
        // require land to be one colour.
        if (style != kStylePolitical) {
            EXPECT_EQ(kansas, quebec) << "style " << style;
        }
    }
}

TEST_F(MapRender, StylesLookDifferent)
{
    QList<QRgb> land, sea;
    for (int style = 0; style < 5; ++style) {
        map.setStyle(style);
        const QImage img = renderer.renderImage(map, QSize(kW, kH));
        land << pixelAt(img, map, 38.5, -98.5);
        sea << pixelAt(img, map, 31.3, -131.7);
    }
    // Every pair of styles must differ in its land colour or its sea colour.
    for (int i = 0; i < 5; ++i)
        for (int j = i + 1; j < 5; ++j)
            EXPECT_TRUE(land[i] != land[j] || sea[i] != sea[j]) << i << " and " << j;
}

TEST_F(MapRender, ASymbolIsDrawnAtItsLocation)
{
    const QImage before = renderer.renderImage(map, QSize(kW, kH));
    Pushpin p = map.addPushpin(map.location(41.0, -100.0), QStringLiteral("K0ABC(r)"));
    p.setSymbol(169);
    const QImage after = renderer.renderImage(map, QSize(kW, kH));
    const QPointF at = map.locationToPoint(p.location());
    // An 11 by 11 square centred on the pushpin.
    const QRect around(qRound(at.x()) - 5, qRound(at.y()) - 5, 11, 11);
    EXPECT_TRUE(differsIn(before, after, around));
    // A square 60 pixels to the right of the pushpin and below it must be untouched.
    const QRect elsewhere(qRound(at.x()) + 60, qRound(at.y()) + 60, 20, 20);
    EXPECT_FALSE(differsIn(before, after, elsewhere));
    // every symbol number has a picture
    for (int n = 0; n <= kMaxSymbol; ++n) {
        p.setSymbol(n);
        const QImage img = renderer.renderImage(map, QSize(kW, kH));
        EXPECT_TRUE(differsIn(before, img, around)) << "symbol " << n;
    }
}

TEST_F(MapRender, TheNameShowsOnlyWhenItsLabelStateIsOne)
{
    Pushpin p = map.addPushpin(map.location(41.0, -100.0), QStringLiteral("WIDE-LABEL(r)"));
    const QPointF at = map.locationToPoint(p.location());
    // A strip to the right of the symbol, where the label is expected.
    const QRect labelArea(qRound(at.x()) + 12, qRound(at.y()) - 4, 60, 9);
    p.setNameLabel(0);
    const QImage hidden = renderer.renderImage(map, QSize(kW, kH));
    p.setNameLabel(1);
    const QImage shown = renderer.renderImage(map, QSize(kW, kH));
    EXPECT_TRUE(differsIn(hidden, shown, labelArea));
    map.setLabelFont(0);
    const QImage largest = renderer.renderImage(map, QSize(kW, kH));
    // The area is widened by 40 pixels to the right and 4 pixels up and down, to take in a bigger
    // text.
    EXPECT_TRUE(differsIn(shown, largest, labelArea.adjusted(0, -4, 40, 4)));
}

TEST_F(MapRender, InvisibleLinesAreNotDrawn)
{
    const QImage before = renderer.renderImage(map, QSize(kW, kH));
    // A line along 35 N; the check probes a square around its midpoint.
    Shape line = map.addLine(map.location(35, -110), map.location(35, -90));
    const QPointF mid = map.locationToPoint(map.location(35, -100));
    const QRect around(qRound(mid.x()) - 3, qRound(mid.y()) - 3, 7, 7);
    EXPECT_TRUE(differsIn(before, renderer.renderImage(map, QSize(kW, kH)), around));
    line.setLineVisible(false);
    EXPECT_FALSE(differsIn(before, renderer.renderImage(map, QSize(kW, kH)), around));
}

TEST(MapRenderNoData, OnlySeaWithoutTheBasemapFiles)
{
    Basemap& bm = Basemap::instance();
    const QString folder = bm.dataFolder();
    bm.setDataFolder(QStringLiteral("/nonexistent-map-data"));
    EXPECT_FALSE(bm.available());
    MapDocument map;
    map.setViewSize(kW, kH);
    map.setView(40, -95, 12);
    map.addPushpin(map.location(10, -130), QStringLiteral("still drawn"));
    MapRenderer renderer;
    const QImage img = renderer.renderImage(map, QSize(kW, kH));
    // Kansas shows the same colour as open sea at 30 N, 130 W, while the pushpin at 10 N is still
    // drawn.
    EXPECT_EQ(pixelAt(img, map, 38.5, -98.5), pixelAt(img, map, 30, -130));
    EXPECT_NE(pixelAt(img, map, 10, -130), pixelAt(img, map, 30, -130));
    bm.setDataFolder(folder);
}

TEST(MapRenderNoData, ForeignDataFilesAreNotTopology)
{
    TopoPolygons out;
    // Decoding is refused for text that is not JSON, for a topology without the requested object
    // and for an arc index past the end of arcs.
    EXPECT_FALSE(decodeTopoJson("not json", QStringLiteral("land"), out));
    EXPECT_FALSE(decodeTopoJson("{\"type\":\"Topology\",\"objects\":{}}", QStringLiteral("land"), out));
    EXPECT_FALSE(decodeTopoJson(
        "{\"type\":\"Topology\",\"objects\":{\"land\":{\"type\":\"Polygon\",\"arcs\":[[5]]}},\"arcs\":[]}",
        QStringLiteral("land"), out));
    // a small valid topology: one square ring, delta-encoded with a transform
    const QByteArray square =
        "{\"type\":\"Topology\",\"transform\":{\"scale\":[0.5,0.5],\"translate\":[-10,-10]},"
        "\"objects\":{\"land\":{\"type\":\"GeometryCollection\",\"geometries\":["
        "{\"type\":\"Polygon\",\"arcs\":[[0,1]]}]}},"
        "\"arcs\":[[[0,0],[40,0],[0,40]],[[40,40],[-40,0],[0,-40]]]}";
    ASSERT_TRUE(decodeTopoJson(square, QStringLiteral("land"), out));
    ASSERT_EQ(out.rings.size(), 1);
    // Arc 0 delta-decodes to (0,0), (40,0), (40,40), and arc 1 to (40,40), (0,40), (0,0). Joining
    // them without the shared point gives a ring of five points. The transform x·0.5 − 10 then
    // turns (40,0) into (10,−10).
    const QVector<QPointF> expected = {{-10, -10}, {10, -10}, {10, 10}, {-10, 10}, {-10, -10}};
    EXPECT_EQ(out.rings[0], expected);
}
