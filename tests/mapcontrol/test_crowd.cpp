// Many pushpins: the index by area, thinning out crowded symbols and labels,
// the bounded label cache and the frame moved while the map is dragged.

#include "LabelCache.h"
#include "MapData.h"
#include "MapDocument.h"
#include "MapRenderer.h"
#include "PinIndex.h"
#include "PlaceNames.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

using namespace mapctl;

namespace {

// View size used by the tests below.
constexpr int kW = 800, kH = 600;

// Takes a latitude band and a longitude span running east from lon0. Sorts the ids so comparisons
// do not depend on the order the index returns them in.
std::vector<quint64> idsIn(const PinIndex& index, double lat0, double lat1, double lon0, double span)
{
    std::vector<quint64> ids;
    for (const PinIndex::Entry& e : index.query(lat0, lat1, lon0, span))
        ids.push_back(e.id);
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Pixel by pixel, both edges included. r must lie inside both images.
bool sameIn(const QImage& a, const QImage& b, const QRect& r)
{
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return false;
    return true;
}

// Pushpins only while it lives: place names make way for every pushpin a frame looks at.
struct NoPlaces {
    // Initialised before the constructor body clears the data file, so the old file is captured.
    // The destructor puts it back.
    QString saved = PlaceNames::instance().dataFile();
    NoPlaces() { PlaceNames::instance().setDataFile(QString()); }
    ~NoPlaces() { PlaceNames::instance().setDataFile(saved); }
};

}  // namespace

TEST(PinIndex, FindsPushpinsByAreaAcrossTheDateLine)
{
    MapDocument map;
    const quint64 denver = map.addPushpin(map.location(39.7, -105.0), QStringLiteral("A")).id();
    const quint64 fiji = map.addPushpin(map.location(-17.7, 178.1), QStringLiteral("B")).id();
    const quint64 samoa = map.addPushpin(map.location(-13.8, -172.1), QStringLiteral("C")).id();
    const PinIndex& index = map.data().index;
    EXPECT_EQ(index.size(), 3u);
    EXPECT_EQ(idsIn(index, 39, 40, -106, 2), std::vector<quint64>{denver});
    // from 175 E eastwards over the date line to 170 W
    EXPECT_EQ(idsIn(index, -20, -10, 175, 15), (std::vector<quint64>{fiji, samoa}));
    // Starting at -180 with a span of 360 covers the globe and finds all three.
    EXPECT_EQ(idsIn(index, -90, 90, -180, 360), (std::vector<quint64>{denver, fiji, samoa}));
    EXPECT_TRUE(idsIn(index, 0, 10, 0, 10).empty());
    EXPECT_EQ(index.countIn(-90, 90, -180, 360), 3u);

    // moved and removed pushpins follow
    Pushpin a = map.findPushpin(QStringLiteral("A"));
    // The index follows a move: the pushpin leaves its old box and is found in the new one.
    a.setLocation(map.location(51.5, -0.1));
    EXPECT_TRUE(idsIn(index, 39, 40, -106, 2).empty());
    EXPECT_EQ(idsIn(index, 51, 52, -1, 2), std::vector<quint64>{denver});
    // A removed pushpin leaves the index, and the size drops to 2.
    a.remove();
    EXPECT_TRUE(idsIn(index, 51, 52, -1, 2).empty());
    EXPECT_EQ(index.size(), 2u);

    // a map read from its file has its pushpins indexed
    auto copy = MapDocument::fromJson(map.toJson());
    EXPECT_EQ(copy->data().index.countIn(-20, -10, 175, 15), 2u);
}

TEST(PinIndex, ThePushpinUnderThePointIsTheTopmost)
{
    MapDocument map;
    map.setViewSize(kW, kH);
    map.setView(40, -95, 50);
    map.addPushpin(map.location(40, -95), QStringLiteral("under"));
    // Added after "under" on the same spot, so it lies on top and is the one found there.
    Pushpin top = map.addPushpin(map.location(40, -95), QStringLiteral("over"));
    map.addPushpin(map.location(30, -80), QStringLiteral("away"));
    const QPointF at = map.locationToPoint(top.location());
    EXPECT_EQ(map.pushpinAt(at).name(), QStringLiteral("over"));
    top.remove();
    EXPECT_EQ(map.pushpinAt(at).name(), QStringLiteral("under"));
    // 100 px right and down from the spot there is no pushpin, and "away" is elsewhere.
    EXPECT_TRUE(map.pushpinAt(at + QPointF(100, 100)).isNull());
}

TEST(Declutter, CrowdedSymbolsAndOverlappingLabelsAreLeftOut)
{
    MapDocument map;
    map.setViewSize(kW, kH);
    map.setView(40, -95, 12);
    MapRenderer renderer;
    // a thousand labelled pushpins on one spot: one symbol, one label
    for (int i = 0; i < 1000; ++i)
        map.addPushpin(map.location(40, -95), QStringLiteral("SAME-%1").arg(i)).setNameLabel(1);
    // The drawn counts always refer to the latest renderImage call.
    QImage img = renderer.renderImage(map, QSize(kW, kH));
    EXPECT_EQ(renderer.drawnSymbols(), 1);
    EXPECT_EQ(renderer.drawnLabels(), 1);
    // pushpins far enough apart keep their symbols and labels
    for (int i = 0; i < 5; ++i)
        map.addPushpin(map.location(30 + i * 3, -120), QStringLiteral("APART-%1").arg(i)).setNameLabel(1);
    img = renderer.renderImage(map, QSize(kW, kH));
    EXPECT_EQ(renderer.drawnSymbols(), 6);
    EXPECT_EQ(renderer.drawnLabels(), 6);
    // two labels side by side on one line: the later pushpin's label wins
    MapDocument pair;
    pair.setViewSize(kW, kH);
    pair.setView(40, -95, 12);
    Pushpin first = pair.addPushpin(pair.location(40, -95), QStringLiteral("FIRST-LONG-NAME"));
    Pushpin second = pair.addPushpin(pair.location(40, -93), QStringLiteral("SECOND"));  // some 18 px east
    first.setNameLabel(1);
    second.setNameLabel(1);
    const QImage both = renderer.renderImage(pair, QSize(kW, kH));
    EXPECT_EQ(renderer.drawnSymbols(), 2);
    // Both symbols are drawn, but the labels would overlap, so only SECOND's is shown.
    EXPECT_EQ(renderer.drawnLabels(), 1);
    second.setNameLabel(0);
    renderer.renderImage(pair, QSize(kW, kH));
    // With SECOND's label off, FIRST's label has room, so one label is still drawn.
    EXPECT_EQ(renderer.drawnLabels(), 1);
    // a selected pushpin is always drawn
    MapDocument stack;
    stack.setViewSize(kW, kH);
    Pushpin bottom = stack.addPushpin(stack.location(45, -100), QStringLiteral("bottom"));
    stack.addPushpin(stack.location(45, -100), QStringLiteral("top"));
    renderer.renderImage(stack, QSize(kW, kH));
    // Two pushpins on one spot: only the top symbol is drawn. Selecting the bottom one draws both.
    EXPECT_EQ(renderer.drawnSymbols(), 1);
    bottom.select();
    renderer.renderImage(stack, QSize(kW, kH));
    EXPECT_EQ(renderer.drawnSymbols(), 2);
}

TEST(Declutter, TheTopLayerIsDrawnOverEveryOtherAndTheLayerBelowGivesWay)
{
    struct Case {
        const char* what;
        int ownLayer;        // layer of the pushpin added first
        int othersLayer;     // layer of the ones added after it
        int others;          // how many, each some px further east
        double step;         // degrees between them
        bool ownOnTop;       // the first pushpin is drawn last
        bool ownLabelled;
    };
    const Case cases[] = {
        {"own station under a crowd", kLayerTop, kLayerNormal, 1000, 0.0, true, true},
        {"own station beside one station", kLayerTop, kLayerNormal, 1, 0.5, true, true},
        {"own station among labelled neighbours", kLayerTop, kLayerNormal, 40, 0.25, true, true},
        {"station under later breadcrumbs", kLayerNormal, kLayerBelow, 50, 0.0, true, true},
        {"station beside a breadcrumb", kLayerNormal, kLayerBelow, 1, 0.5, true, true},
        {"no layers: the latest wins", kLayerNormal, kLayerNormal, 1, 0.0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case is drawn by index and by full scan, and both must give the case's outcome.
        for (const bool full : {false, true}) {
            MapDocument map;
            map.setViewSize(kW, kH);
            map.setView(40, -95, 30);
            Pushpin own = map.addPushpin(map.location(40, -95), QStringLiteral("OWN-STATION-9"));
            own.setNameLabel(1);
            own.setLayer(c.ownLayer);
            for (int i = 0; i < c.others; ++i) {
                // i % 10 puts the others on at most ten spots, step degrees apart east of own.
                // With step 0 they all sit on own's spot.
                Pushpin p = map.addPushpin(map.location(40, -95 + c.step * (i % 10)), QStringLiteral("OTHER-%1").arg(i));
                p.setNameLabel(1);
                p.setLayer(c.othersLayer);
            }
            MapRenderer renderer;
            renderer.setFullScan(full);
            renderer.renderImage(map, QSize(kW, kH));
            const std::vector<quint64>& drawn = renderer.drawnPins();  // bottom first
            const std::vector<quint64>& labelled = renderer.labelledPins();
            ASSERT_FALSE(drawn.empty());
            // On top means drawn last. In the no-layers case, the later pushpin on the same spot
            // is drawn over own and takes the label.
            EXPECT_EQ(drawn.back() == own.id(), c.ownOnTop) << "full scan " << full;
            EXPECT_EQ(std::count(labelled.begin(), labelled.end(), own.id()) == 1, c.ownLabelled) << "full scan " << full;
            // the pushpin under the mouse is the one drawn on top
            if (c.step == 0.0) {
                // Only where all share one spot must the pushpin under the mouse be the top one.
                EXPECT_EQ(map.pushpinAt(map.locationToPoint(own.location())).id() == own.id(), c.ownOnTop);
            }
        }
    }
}

TEST(Declutter, AFrameIsKeptWhileOnlyPushpinsBeyondItsReachChange)
{
    MapDocument map;
    map.setViewSize(kW, kH);
    map.setView(40, -95, 30);
    for (int i = 0; i < 200; ++i)
        map.addPushpin(map.location(32 + i % 16, -108 + i / 8, 0), QStringLiteral("NEAR-%1").arg(i)).setNameLabel(1);
    Pushpin far = map.addPushpin(map.location(-30, 60), QStringLiteral("FAR-1"));
    far.setNameLabel(1);
    // The first pushpin added, one of the NEAR ones in view.
    Pushpin near = map.pushpins().first();
    MapRenderer().renderImage(map, QSize(kW, kH));  // reads the map data first
    MapRenderer renderer, fresh;
    QImage frame = renderer.renderImage(map, QSize(kW, kH));
    // Both renderers start from the same frame.
    EXPECT_TRUE(frame == fresh.renderImage(map, QSize(kW, kH))) << "initial";
    struct Step {
        const char* what;
        std::function<void()> change;
        bool composed;  // drawn anew rather than kept
    };
    // The steps build on each other. far enters the view at the fifth and near leaves it at the
    // sixth, so the seventh moves a pushpin that is already out of view.
    const Step steps[] = {
        {"a far pushpin moves", [&] { far.setLocation(map.location(-31, 61)); }, false},
        {"a far pushpin is added", [&] { map.addPushpin(map.location(60, 20), QStringLiteral("FAR-2")); }, false},
        {"a far pushpin changes symbol and name", [&] { far.setSymbol(12); far.setName(QStringLiteral("FAR-3")); }, false},
        {"nothing changes", [] {}, false},
        {"a far pushpin moves into the view", [&] { far.setLocation(map.location(40, -95)); }, true},
        {"a pushpin in view moves away", [&] { near.setLocation(map.location(-40, 100)); }, true},
        {"the moved-away pushpin moves again", [&] { near.setLocation(map.location(-41, 101)); }, false},
        {"a far line is added", [&] { map.addLine(map.location(-50, 100), map.location(-51, 101)); }, true},
        {"far changes beyond what is logged",
         [&] {
             Pushpin p = map.addPushpin(map.location(-60, 120), QStringLiteral("FAR-4"));
             // kMaxPinChanges + 1 moves, alternating between two latitudes, overflow the change
             // log, so the renderer can no longer tell what changed and composes anew.
             for (size_t i = 0; i <= MapData::kMaxPinChanges; ++i)
                 p.setLocation(map.location(i % 2 ? -61.0 : -60.0, 120));
         },
         true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const int before = renderer.composedFrames();
        step.change();
        frame = renderer.renderImage(map, QSize(kW, kH));
        // Exactly one composed frame where the step demands it, none otherwise.
        EXPECT_EQ(renderer.composedFrames() - before, step.composed ? 1 : 0);
        // what is shown is what a drawing anew shows
        fresh.invalidate();
        const QImage again = fresh.renderImage(map, QSize(kW, kH));
        EXPECT_TRUE(frame == again);
        EXPECT_EQ(renderer.drawnPins(), fresh.drawnPins());
        EXPECT_EQ(renderer.labelledPins(), fresh.labelledPins());
    }
    // By the end far is in view and drawn, and near has left.
    const std::vector<quint64>& drawn = renderer.drawnPins();
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), far.id()), drawn.end());
    EXPECT_EQ(std::find(drawn.begin(), drawn.end(), near.id()), drawn.end());
}

TEST(Declutter, ALayerIsKeptInTheMapFileAndCanBeChanged)
{
    MapDocument map;
    Pushpin own = map.addPushpin(map.location(40, -95), QStringLiteral("OWN"));
    Pushpin crumb = map.addPushpin(map.location(40, -95), QStringLiteral("CRUMB"));
    // A new pushpin starts in the normal layer.
    EXPECT_EQ(own.layer(), kLayerNormal);
    own.setLayer(kLayerTop);
    crumb.setLayer(kLayerBelow);
    // Layer 3 is refused with MapError and leaves the layer unchanged.
    EXPECT_THROW(crumb.setLayer(3), MapError);
    EXPECT_EQ(crumb.layer(), kLayerBelow);
    auto copy = MapDocument::fromJson(map.toJson());
    EXPECT_EQ(copy->findPushpin(QStringLiteral("OWN")).layer(), kLayerTop);
    EXPECT_EQ(copy->findPushpin(QStringLiteral("CRUMB")).layer(), kLayerBelow);
    // The copy's index lists OWN as the one top-layer pushpin.
    ASSERT_EQ(copy->data().index.topLayer().size(), 1u);
    // back to the normal layer, and removed: no longer drawn first
    own.setLayer(kLayerNormal);
    // Leaving the top layer takes the pushpin out of that list.
    EXPECT_TRUE(map.data().index.topLayer().empty());
    copy->findPushpin(QStringLiteral("OWN")).remove();
    EXPECT_TRUE(copy->data().index.topLayer().empty());
}

TEST(Declutter, PushpinsDrawnFromTheIndexAreThoseOfAFullScan)
{
    // pushpins only: place names make way for every pushpin a frame looks at
    NoPlaces noPlaces;

    // crowded spots, a spread over a continent and pushpins on both sides of
    // the 180th meridian, some labelled, some in the layers above and below,
    // one selected
    MapDocument map;
    map.setViewSize(kW, kH);
    // A fixed seed, so the same 32,000 pushpins are made on every run.
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> unit(0, 1);
    const auto add = [&](double lat, double lon, int i) {
        Pushpin p = map.addPushpin(map.location(lat, lon), QStringLiteral("P%1").arg(i));
        // Every seventh gets 169, otherwise every fifth gets 82, otherwise one of forty numbers.
        // Every third is labelled.
        p.setSymbol(i % 7 == 0 ? 169 : (i % 5 == 0 ? 82 : 1 + i % 40));
        p.setNameLabel(i % 3 == 0 ? 1 : 0);
        // % 11 is checked first: i = 0 goes below, while i = 997 (997 % 11 = 7) goes to the top.
        p.setLayer(i % 11 == 0 ? kLayerBelow : i % 997 == 0 ? kLayerTop : kLayerNormal);
    };
    int n = 0;
    for (; n < 20000; ++n)
        add(25 + 24 * unit(rng), -124 + 54 * unit(rng), n);
    for (; n < 26000; ++n)
        add(40.7 + 0.3 * unit(rng), -74.0 + 0.4 * unit(rng), n);
    for (; n < 32000; ++n) {
        // 170 to 190 E. Those past 180 wrap to -180 to -170, so pushpins lie on both sides of the
        // meridian.
        const double lon = 170 + 20 * unit(rng);
        add(-25 + 20 * unit(rng), lon >= 180 ? lon - 360 : lon, n);
    }
    // A selected pushpin is drawn whatever covers it, so this checks that both ways agree on that
    // too.
    map.pushpins()[123].select();

    struct View {
        double lat, lon, scale;
    };
    const View views[] = {
        {40, -96, 12},    // the continent, all of it in view
        {40, -96, 40},    // a part of it
        {40.8, -74, 400}, // a crowded city
        {40.8, -74, 3000},
        {-15, 180, 20},   // on the 180th meridian
        {-15, -179, 150},
        {-15, 179.5, 600},
        {0, 0, 2},        // the whole world, wider than the window
        {0, 175, 3},
        {20, -60, 25},    // pushpins only at the edge
        {89.5, 0, 50},    // at the pole
    };
    MapRenderer kept;  // draws every view in turn, with what earlier frames left behind
    for (const View& v : views) {
        map.setView(v.lat, v.lon, v.scale);
        // New renderers per view, so neither carries kept state from an earlier view.
        MapRenderer indexed, full;
        full.setFullScan(true);
        const QImage a = indexed.renderImage(map, QSize(kW, kH));
        const QImage b = full.renderImage(map, QSize(kW, kH));
        SCOPED_TRACE(QStringLiteral("view %1 %2 at %3").arg(v.lat).arg(v.lon).arg(v.scale).toStdString());
        EXPECT_EQ(indexed.drawnPins(), full.drawnPins());
        EXPECT_EQ(indexed.labelledPins(), full.labelledPins());
        EXPECT_TRUE(a == b);
        // Using the index must never visit more pushpins than the full scan.
        EXPECT_LE(indexed.visitedPins(), full.visitedPins());
        kept.renderImage(map, QSize(kW, kH));
        // The renderer reused across views must still draw what the full scan draws.
        EXPECT_EQ(kept.drawnPins(), full.drawnPins());
    }
    // where symbols hide the ones under them, older pushpins are left aside
    // unseen: of the 26,000 in this view, a good part
    map.setView(40, -96, 12);
    MapRenderer renderer;
    renderer.renderImage(map, QSize(kW, kH));
    // Fewer than 19,500 of the 20,000 spread plus the 6,000 in the city may be visited.
    EXPECT_LT(renderer.visitedPins(), 26000 * 3 / 4);
}

TEST(Declutter, PlacingOnlyWhatChangedPlacesAsPlacingAllDoes)
{
    NoPlaces noPlaces;

    // a crowded view some 100 by 75 km: symbols hide each other and labels
    // push each other out, so one change can reach others far along
    MapDocument map;
    map.setViewSize(kW, kH);
    const double lat0 = 40, lon0 = -96, scale = 1200;
    map.setView(lat0, lon0, scale);
    // Half the view in degrees: 600 / 1200 / 2 = 0.25 of latitude, and 800 / 1200 / 2 × 1.3 ≈ 0.43
    // of longitude.
    const double dLat = kH / scale / 2, dLon = kW / scale / 2 * 1.3;
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> unit(0, 1);
    // A uniform point in the view box scaled by beyond. 1.0 stays inside, 1.6 reaches past the
    // edges, and 3.0 mostly lands outside.
    const auto somewhere = [&](double beyond) {
        return map.location(lat0 + (2 * unit(rng) - 1) * dLat * beyond, lon0 + (2 * unit(rng) - 1) * dLon * beyond);
    };
    // K, the number, then 0 to 8 X, so the labels vary in width.
    const auto name = [&](int i) { return QStringLiteral("K%1%2").arg(i).arg(QString(int(unit(rng) * 9), QChar('X'))); };
    const auto add = [&](int i) {
        Pushpin p = map.addPushpin(somewhere(1.6), name(i));
        p.setSymbol(1 + static_cast<int>(unit(rng) * 200));
        p.setNameLabel(unit(rng) < 0.8 ? 1 : 0);
        // About 2% go to the top. Of the rest, a fresh draw sends about a tenth below.
        p.setLayer(unit(rng) < 0.02 ? kLayerTop : unit(rng) < 0.1 ? kLayerBelow : kLayerNormal);
        return p;
    };
    int n = 0;
    for (; n < 1500; ++n)
        add(n);

    MapRenderer kept, full;
    full.setFullScan(true);  // places every pushpin anew each frame
    // A first frame before the loop, so every step is placed against a kept frame.
    kept.renderImage(map, QSize(kW, kH));
    int keptFrames = 0, frames = 0;
    for (int step = 0; step < 400; ++step) {
        QList<Pushpin> pins = map.pushpins();
        // Picks from this local list of handles, which the adds and removes below keep current.
        const auto any = [&] { return pins[static_cast<int>(unit(rng) * pins.size())]; };
        // 1 + floor(u × u × 6) gives 1 to 6 changes, mostly 1, since the product of two uniforms
        // leans towards 0.
        const int changes = 1 + static_cast<int>(unit(rng) * unit(rng) * 6);
        QString what;
        for (int c = 0; c < changes; ++c) {
            Pushpin p = any();
            // floor(u × 11) gives 0 to 10. 9 falls to the default, moving a pushpin out of the
            // view or back in.
            switch (static_cast<int>(unit(rng) * 11)) {
            case 10:
                map.addLine(somewhere(1.0), somewhere(1.0)).setLineWeight(2);  // a track grows
                what += " line";
                break;
            case 0:
                p.setLocation(somewhere(1.0));
                what += " jump";
                break;
            case 1: {
                const Location at = p.location();
                p.setLocation(map.location(at.latitude() + (unit(rng) - 0.5) * 0.004, at.longitude() + (unit(rng) - 0.5) * 0.004));
                what += " nudge";
                break;
            }
            case 2:
                p.setLocation(any().location());  // onto another
                what += " onto";
                break;
            case 3:
                // p goes unused here. The new pushpin joins the list so later picks can reach it.
                pins.append(add(n++));
                what += " add";
                break;
            case 4:
                // Keeps at least one pushpin, so any() always has one to pick.
                if (pins.size() > 1) {
                    pins.removeOne(p);
                    p.remove();
                    what += " remove";
                }
                break;
            case 5:
                p.setSymbol(1 + static_cast<int>(unit(rng) * 200));
                what += " symbol";
                break;
            case 6:
                p.setName(name(n++));
                what += " name";
                break;
            case 7:
                p.setNameLabel(1 - p.nameLabel());
                what += " label";
                break;
            case 8:
                // A layer number from 0 to 2.
                p.setLayer(static_cast<int>(unit(rng) * 3));
                what += " layer";
                break;
            default:
                p.setLocation(somewhere(3.0));  // out of the view, or from out of it
                what += " away";
                break;
            }
        }
        // Steps 50, 147, 244 and 341 also select a pushpin.
        if (step % 97 == 50)
            any().select();
        SCOPED_TRACE(QStringLiteral("step %1:%2").arg(step).arg(what).toStdString());
        const QImage a = kept.renderImage(map, QSize(kW, kH));
        const QImage b = full.renderImage(map, QSize(kW, kH));
        // ASSERT stops at the first step where the two differ, and its trace names that step's
        // changes.
        ASSERT_EQ(kept.drawnPins(), full.drawnPins());
        ASSERT_EQ(kept.labelledPins(), full.labelledPins());
        ASSERT_TRUE(a == b);
        ++frames;
        keptFrames += kept.keptPlacement() ? 1 : 0;
    }
    // most frames placed only what their changes reached
    EXPECT_GT(keptFrames, frames * 3 / 4);
    // With over 300 of the 400 frames kept, the kept renderer must visit fewer pushpins overall
    // than placing all each frame.
    EXPECT_LT(kept.visitedPins(), full.visitedPins());
}

TEST(LabelCacheTest, KeepsTheRecentlyUsedWithinItsBudget)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    // The byte size of one label, from a throwaway cache, sets a budget of ten such labels. All
    // names have the same length.
    const qint64 one = LabelCache().label(QStringLiteral("K0ABC-00(r)"), font, 1.0).sizeInBytes();
    LabelCache cache(one * 10);
    for (int i = 0; i < 10; ++i)
        cache.label(QStringLiteral("K0ABC-%1(r)").arg(i, 2, 10, QLatin1Char('0')), font, 1.0);
    EXPECT_EQ(cache.count(), 10);
    // the first is used again, so the second is the oldest when an eleventh comes
    const QImage first = cache.label(QStringLiteral("K0ABC-00(r)"), font, 1.0);
    // An eleventh label overflows the budget. 01 is now the least recently used, so it goes.
    cache.label(QStringLiteral("K0ABC-10(r)"), font, 1.0);
    EXPECT_EQ(cache.count(), 10);
    EXPECT_LE(cache.bytes(), one * 10);
    // The same cacheKey means the 00 image is still cached, not drawn again.
    EXPECT_EQ(cache.label(QStringLiteral("K0ABC-00(r)"), font, 1.0).cacheKey(), first.cacheKey());
    // 01 was pushed out, so it is drawn anew and pushes out another. Asking again returns that new
    // image.
    const qint64 before = cache.label(QStringLiteral("K0ABC-01(r)"), font, 1.0).cacheKey();
    EXPECT_EQ(cache.count(), 10);  // drawn again, pushing out another
    EXPECT_EQ(cache.label(QStringLiteral("K0ABC-01(r)"), font, 1.0).cacheKey(), before);
    // a very long name gets a label of bounded width
    const QImage longest = cache.label(QString(5000, QLatin1Char('W')), font, 1.0);
    EXPECT_LE(longest.width(), LabelCache::kMaxWidth);
}

TEST(LabelCacheTest, TheWidthFoundWithoutDrawingIsThatOfTheLabel)
{
    // labels are placed by width before any is drawn
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    // A long name and a name written as Unicode escapes.
    const QString names[] = {QStringLiteral("K0ABC-9"), QString(300, QLatin1Char('W')) + QStringLiteral("-1"),
                             QStringLiteral("\u0421\u0430\u043d\u043a\u0442-\u041f\u0435\u0442\u0435\u0440\u0431\u0443\u0440\u0433")};
    // Ratios including non-integer ones, where rounding could make width and image disagree.
    for (const qreal dpr : {1.0, 1.25, 1.5}) {
        LabelCache cache;
        for (const QString& name : names) {
            const qreal before = cache.width(name, font, dpr);
            const QImage label = cache.label(name, font, dpr);
            // The width found before drawing must equal the drawn image's width in
            // device-independent pixels, and must stay so once the label is cached.
            EXPECT_EQ(before, label.width() / dpr) << name.left(20).toStdString() << " at " << dpr;
            EXPECT_EQ(cache.width(name, font, dpr), label.width() / dpr) << name.left(20).toStdString() << " at " << dpr;
        }
    }
}

TEST(Panning, TheDrawnFrameMovesWithTheViewAndChangesWaitForTheEnd)
{
    MapDocument map;
    map.setViewSize(kW, kH);
    map.setView(30, -140, 12);  // Pacific
    Pushpin pin = map.addPushpin(map.location(30, -140), QStringLiteral("AT-SEA"));
    pin.setSymbol(169);
    MapRenderer dragged;
    // While panning, the renderer moves its kept frame rather than drawing anew.
    dragged.setPanning(true);
    QImage frame(kW, kH, QImage::Format_RGB32);
    // Paints into the shared frame and returns a copy, so each result survives the next draw.
    const auto draw = [&](MapRenderer& r) {
        QPainter p(&frame);
        r.render(map, p, 1.0, QSize(kW, kH));
        p.end();
        return frame.copy();
    };
    draw(dragged);
    map.panBy(37, -21);
    const QImage moved = draw(dragged);
    MapRenderer fresh;
    const QImage exact = draw(fresh);
    const QPointF at = map.locationToPoint(pin.location());
    // A 24 px square around the pin's point, reaching further up than down.
    const QRect around(qRound(at.x()) - 12, qRound(at.y()) - 20, 24, 24);
    EXPECT_TRUE(sameIn(moved, exact, around));

    // a pushpin added during the drag shows once it ends
    Pushpin late = map.addPushpin(map.location(25, -130), QStringLiteral("LATE"));
    late.setSymbol(250);
    const QPointF lateAt = map.locationToPoint(late.location());
    const QRect lateArea(qRound(lateAt.x()) - 5, qRound(lateAt.y()) - 5, 10, 10);
    const QImage during = draw(dragged);
    // During the drag, the late pushpin's area looks as it did before the pushpin was added.
    EXPECT_TRUE(sameIn(during, moved, lateArea));
    dragged.setPanning(false);
    const QImage after = draw(dragged);
    // Once panning ends, the frame is drawn anew and the late pushpin appears.
    EXPECT_FALSE(sameIn(after, moved, lateArea));

    // far beyond the drawn margin, the frame is drawn anew
    dragged.setPanning(true);
    draw(dragged);
    // 300 px is beyond what the kept frame covers, so the frame is drawn anew even while panning.
    map.panBy(-300, 0);
    const QImage far = draw(dragged);
    const QImage farExact = draw(fresh);
    const QPointF farAt = map.locationToPoint(late.location());
    // Keeps the late pushpin at least 10 px inside the view, so its 10 px area lies within both
    // images.
    ASSERT_TRUE(QRectF(10, 10, kW - 20, kH - 20).contains(farAt));
    const QRect farArea(qRound(farAt.x()) - 5, qRound(farAt.y()) - 5, 10, 10);
    EXPECT_FALSE(sameIn(far, moved, farArea));
    EXPECT_TRUE(sameIn(far, farExact, farArea));
}
