// A stream of content changes (a busy feed of reports) is painted in a few
// coalesced paints, and the last change is always painted.

#include "MapCanvas.h"
#include "MapControl.h"
#include "../common/WaitFor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTest>

#include <gtest/gtest.h>

using namespace mapctl;

namespace {

// Counts the paints and times the spell since the last one ended.
class PaintCounter : public QObject {
public:
    int paints = 0;
    QElapsedTimer sincePaint;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() != QEvent::Paint)
            return QObject::eventFilter(watched, e);
        ++paints;
        watched->event(e);
        sincePaint.start();
        return true;
    }
};

// A map of North America on screen.
class MapRepaint : public ::testing::Test {
protected:
    void SetUp() override
    {
        control.resize(900, 650);
        control.newMap(kRegionNorthAmerica);
        control.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&control));
    }
    MapControl control;
};

}  // namespace

TEST_F(MapRepaint, AStreamOfChangesIsPaintedInFewPaintsEndingWithTheLast)
{
    MapDocument& map = control.map();
    QCoreApplication::processEvents();
    PaintCounter counter;
    control.canvas()->installEventFilter(&counter);

    // One change at a time, the event loop served after each, as reports come:
    // at most a paint a frame, however long the machine takes over them.
    constexpr int kChanges = 400;
    QElapsedTimer stream;
    stream.start();
    for (int i = 0; i < kChanges; ++i) {
        map.addPushpin(map.location(30 + i % 20, -120 + i % 50, 0), QStringLiteral("P%1").arg(i));
        QCoreApplication::processEvents();
    }
    EXPECT_LE(counter.paints, int(stream.elapsed() / MapCanvas::kFrameMs) + 2)
        << "over " << stream.elapsed() << " ms";

    // The pause ends with a paint of the whole content.
    const int before = counter.paints;
    ktest::WaitFor([&] { return counter.paints > before; }, 5000);
    EXPECT_GT(counter.paints, before);

    // A single change after a quiet spell is painted at once. The spell is a
    // time by its nature: longer than the longest frame (1 s), counted from
    // the end of the last paint, whatever else painted meanwhile.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return counter.sincePaint.isValid() && counter.sincePaint.elapsed() > 1000;
    }, 20000));
    const int quiet = counter.paints;
    map.addPushpin(map.location(40, -100, 0), QStringLiteral("Alone"));
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, quiet + 1);
}

// A paint of the whole canvas shows every change so far: a change that was
// waiting for its frame waits no longer, and the next one is timed from this
// paint.
TEST_F(MapRepaint, AWholePaintEndsTheWaitOfAnEarlierChange)
{
    auto* canvas = qobject_cast<MapCanvas*>(control.canvas());
    ASSERT_NE(canvas, nullptr);
    MapDocument& map = control.map();
    // A change right after a paint waits for its frame (a machine held
    // between the two may let the frame pass first: then try again).
    bool waiting = false;
    for (int i = 0; i < 50 && !waiting; ++i) {
        canvas->repaint();
        map.addPushpin(map.location(40, -100 + i, 0), QStringLiteral("W%1").arg(i));
        waiting = canvas->msToFrame() >= 0;
    }
    ASSERT_TRUE(waiting);
    canvas->repaint();
    EXPECT_EQ(canvas->msToFrame(), -1);
}
