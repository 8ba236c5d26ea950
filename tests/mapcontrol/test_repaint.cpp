// A stream of content changes (a busy feed of reports) is painted in a few
// coalesced paints, and the last change is always painted.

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

}  // namespace

TEST(MapRepaint, AStreamOfChangesIsPaintedInFewPaintsEndingWithTheLast)
{
    MapControl control;
    control.resize(900, 650);
    control.newMap(kRegionNorthAmerica);
    control.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&control));
    MapDocument& map = control.map();
    QCoreApplication::processEvents();
    PaintCounter counter;
    control.canvas()->installEventFilter(&counter);

    // One change at a time, the event loop served after each, as reports come.
    constexpr int kChanges = 400;
    for (int i = 0; i < kChanges; ++i) {
        map.addPushpin(map.location(30 + i % 20, -120 + i % 50, 0), QStringLiteral("P%1").arg(i));
        QCoreApplication::processEvents();
    }
    EXPECT_LT(counter.paints, kChanges / 4);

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
