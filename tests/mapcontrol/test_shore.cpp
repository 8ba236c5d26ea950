// Lakes, rivers and state lines from the GSHHG binned files, read and drawn.

#include "Basemap.h"
#include "MapDocument.h"
#include "MapRenderer.h"
#include "ShoreData.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace mapctl;

namespace {

// A point counts only when a piece's bounding rectangle and its path both contain it; `&&` tests
// the cheaper rectangle first and skips the path when it fails. An empty list gives false.
bool anyContains(const QVector<Basemap::Piece>& pieces, QPointF p)
{
    for (const Basemap::Piece& piece : pieces)
        if (piece.bounds.contains(p) && piece.path.contains(p))
            return true;
    return false;
}

// Every test in this fixture is skipped, not failed, when the netCDF reader is missing or no data
// folder is found.
class Shore : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!shoreReaderAvailable() || shoreDataFolder().isEmpty())
            GTEST_SKIP() << "no GSHHG data or netCDF reader (run scripts/install-deps)";
    }
};

}  // namespace

TEST_F(Shore, ReadsEachResolution)
{
    // All three letters must read and give lakes, lake shores, rivers and state lines that are not
    // empty.
    for (char r : {'c', 'l', 'i'}) {
        SCOPED_TRACE(r);
        ShoreLines s;
        ASSERT_TRUE(readShoreLines(shoreDataFolder(), r, s));
        EXPECT_FALSE(s.lakes.isEmpty());
        EXPECT_FALSE(s.lakeShores.isEmpty());
        EXPECT_FALSE(s.rivers.isEmpty());
        EXPECT_FALSE(s.provinces.isEmpty());
        // Bounds use x as longitude, so each river must lie within -180 to 180.
        for (const Basemap::Piece& p : s.rivers) {
            EXPECT_GE(p.bounds.left(), -180.0);
            EXPECT_LE(p.bounds.right(), 180.0);
        }
    }
    // Lake Winnipeg, Baikal and Lake Michigan (whose water crosses the bins'
    // edges) are water; Kansas and the land between the lakes are not.
    for (char r : {'l', 'i'}) {
        SCOPED_TRACE(r);
        ShoreLines s;
        ASSERT_TRUE(readShoreLines(shoreDataFolder(), r, s));
        // Points are given as (longitude, latitude), matching the x-as-longitude bounds checked
        // above.
        EXPECT_TRUE(anyContains(s.lakes, QPointF(-98.0, 53.0)));
        EXPECT_TRUE(anyContains(s.lakes, QPointF(108.0, 53.5)));
        EXPECT_TRUE(anyContains(s.lakes, QPointF(-87.0, 43.5)));
        EXPECT_TRUE(anyContains(s.lakes, QPointF(-87.5, 47.6)));  // Superior
        EXPECT_FALSE(anyContains(s.lakes, QPointF(-98.5, 38.5)));
        EXPECT_FALSE(anyContains(s.lakes, QPointF(-85.0, 44.0)));  // Michigan's lower peninsula
    }
}

TEST_F(Shore, MissingOrForeignFilesReadNothing)
{
    ShoreLines s;
    // A failed read leaves the output empty. The letter 'x' is none of the three read above, and
    // it fails even with the real folder.
    EXPECT_FALSE(readShoreLines(QStringLiteral("/nonexistent"), 'l', s));
    EXPECT_TRUE(s.rivers.isEmpty());
    EXPECT_FALSE(readShoreLines(shoreDataFolder(), 'x', s));
}

TEST_F(Shore, LakesDrawnAsWaterInEveryStyle)
{
    if (!Basemap::instance().available())
        GTEST_SKIP() << "no basemap data";
    MapDocument map;
    map.setViewSize(800, 600);
    map.setView(44.0, -87.0, 60);  // Lake Michigan, Medium detail
    MapRenderer renderer;
    renderer.setWaitForData(true);
    for (int style = 0; style < 5; ++style) {
        map.setStyle(style);
        const QImage img = renderer.renderImage(map, QSize(800, 600));
        // Turns a latitude and longitude into a view point, then rounds it to the nearest pixel of
        // the 800 by 600 picture.
        const auto at = [&](double lat, double lon) {
            const QPointF p = map.locationToPoint(map.location(lat, lon));
            return img.pixel(qRound(p.x()), qRound(p.y()));
        };
        const QRgb lake = at(43.55, -87.05), land = at(42.05, -89.55);
        // Only a difference is required, so each style may choose any colours, as long as water
        // and land differ at these two points.
        EXPECT_NE(lake, land) << "style " << style;
    }
}
