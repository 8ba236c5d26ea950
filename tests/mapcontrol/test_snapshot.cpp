// Writes pictures of the map to a folder named by KESTROVA_MAP_SNAPSHOT_DIR
// for a look by eye; does nothing without it.

#include "MapControl.h"
#include "MapRenderer.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace mapctl;

TEST(MapSnapshot, WritesPicturesWhenAsked)
{
    // Without the variable the test skips, so ordinary runs write no files.
    const QString dir = qEnvironmentVariable("KESTROVA_MAP_SNAPSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "KESTROVA_MAP_SNAPSHOT_DIR not set";
    QDir().mkpath(dir);
    for (int region : {1, 2}) {
        MapDocument doc(region);
        doc.setViewSize(1000, 700);
        // The two regions get different scales: 700 / 50.0 is 14 and 700 / 32.0 is 21.875.
        doc.setScale(region == 1 ? 700 / 50.0 : 700 / 32.0);
        const char* names[] = {"Digi", "Car", "House", "Weather", "Plane"};
        const int symbols[] = {169, 82, 79, 250, 89};
        // The 40 pins form a grid around the centre. i % 8 gives eight latitude offsets from -10
        // to 7.5 in steps of 2.5, and i / 8 gives five longitude offsets from -10 to 10 in steps
        // of 5.
        for (int i = 0; i < 40; ++i) {
            const double lat = doc.center().latitude() + (i % 8 - 4) * 2.5;
            const double lon = doc.center().longitude() + (i / 8 - 2) * 5.0;
            // A name and its symbol share the index i % 5, so every "Car" pin gets symbol 82.
            Pushpin p = doc.addPushpin(doc.location(lat, lon), QStringLiteral("%1-%2(r)").arg(names[i % 5]).arg(i));
            p.setSymbol(symbols[i % 5]);
            // Every third pin (i % 3 == 0) gets name label 0, the others 1.
            p.setNameLabel(i % 3 == 0 ? 0 : 1);
        }
        // "Digi-0(r)" and "Car-1(r)" are the pins made at i = 0 and i = 1.
        Pushpin a = doc.findPushpin(QStringLiteral("Digi-0(r)"));
        Pushpin b = doc.findPushpin(QStringLiteral("Car-1(r)"));
        Shape line = doc.addLine(a.location(), b.location());
        line.setEndArrow(true);
        line.setLineWeight(3);
        Shape circle = doc.addShape(kShapeRadius, doc.center(), 400, 400);
        circle.setLineColor(255);
        circle.setLineWeight(1);
        for (int style = 0; style < 5; ++style) {
            doc.setStyle(style);
            MapRenderer r;
            // One picture is saved per region and style, named map-r<region>-s<style>.png.
            r.renderImage(doc, QSize(1000, 700))
                .save(QStringLiteral("%1/map-r%2-s%3.png").arg(dir).arg(region).arg(style));
        }
    }
    // a close view and the whole world
    MapDocument doc(1);
    doc.setViewSize(1000, 700);
    MapRenderer r;
    // setView takes latitude, longitude and scale. Scale 400 gives a close view, while 2.5 centred
    // on longitude 170 shows the whole world.
    doc.setView(47.6, -122.3, 400);
    r.renderImage(doc, QSize(1000, 700)).save(dir + QStringLiteral("/map-close.png"));
    doc.setView(0, 170, 2.5);
    r.renderImage(doc, QSize(1000, 700)).save(dir + QStringLiteral("/map-world.png"));
    MapControl ctl;
    ctl.resize(1000, 700);
    ctl.newMap(2);
    ctl.setToolbarVisible(4, true);
    ctl.show();
    ctl.grab().save(dir + QStringLiteral("/control.png"));
}
