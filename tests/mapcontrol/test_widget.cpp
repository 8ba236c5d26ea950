// The map control as a widget: pointer events, pointers, toolbars, zoom and
// pan, selection by click, notes as tool tips, and the window operations.

#include "Basemap.h"
#include "MapControl.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace mapctl;

namespace {

class MapWidget : public ::testing::Test {
protected:
    // Each test starts with a 900 by 650 North America map that is shown and exposed. The canvas
    // and document pointers are cached for the test bodies.
    void SetUp() override
    {
        control.resize(900, 650);
        control.newMap(kRegionNorthAmerica);
        control.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&control));
        canvas = control.canvas();
        map = &control.map();
    }
    // Runs f on the next modal window that opens, in the event loop.
    static void onNextModal(std::function<void(QWidget*)> f)
    {
        // The zero-delay timer fires on the next turn of an event loop, which is the modal
        // window's own loop once it is running. If no modal window is open at that moment, f is
        // never called.
        QTimer::singleShot(0, [f] {
            QWidget* w = QApplication::activeModalWidget();
            if (w)
                f(w);
        });
    }
    MapControl control;
    QWidget* canvas = nullptr;
    MapDocument* map = nullptr;
};

}  // namespace

TEST_F(MapWidget, ButtonReleasedCarriesButtonShiftAndPosition)
{
    QSignalSpy spy(&control, &MapControl::mouseReleased);
    // button_ and shift hold the values the signal is expected to carry for this case.
    struct Case {
        Qt::MouseButton button;
        Qt::KeyboardModifiers mods;
        QPoint at;
        int button_, shift;
    };
    // The expected shift value 6 for Control plus Alt is 2 + 4, so Shift, Control and Alt are
    // taken as bits 1, 2 and 4. The buttons Left, Right and Middle give 1, 2 and 4.
    const Case cases[] = {
        {Qt::LeftButton, Qt::NoModifier, {100, 120}, 1, 0},
        {Qt::RightButton, Qt::ShiftModifier, {310, 44}, 2, 1},
        {Qt::MiddleButton, Qt::ControlModifier | Qt::AltModifier, {5, 600}, 4, 6},
    };
    for (const Case& c : cases) {
        spy.clear();
        QTest::mouseClick(canvas, c.button, c.mods, c.at);
        // A click must raise exactly one release signal, whose arguments are button, shift, x and
        // y.
        ASSERT_EQ(spy.count(), 1);
        const QList<QVariant> args = spy.takeFirst();
        EXPECT_EQ(args[0].toInt(), c.button_);
        EXPECT_EQ(args[1].toInt(), c.shift);
        EXPECT_EQ(args[2].toInt(), c.at.x());
        EXPECT_EQ(args[3].toInt(), c.at.y());
    }
}

TEST_F(MapWidget, PointerMovedCarriesPosition)
{
    QSignalSpy spy(&control, &MapControl::mouseMoved);
    QTest::mouseMove(canvas, QPoint(50, 60));
    ASSERT_GE(spy.count(), 1);
    const QList<QVariant> args = spy.last();
    // No button is held during the move, so the first argument is 0.
    EXPECT_EQ(args[0].toInt(), 0);
    EXPECT_EQ(args[2].toInt(), 50);
    EXPECT_EQ(args[3].toInt(), 60);
    // the window x, y of the event is what the map converts
    const Location l = map->xyToLocation(50, 60);
    // Converting the event's window x to a location and back must return the same pixel, 50.
    EXPECT_EQ(map->locationToX(l), 50);
}

TEST_F(MapWidget, MousePointerValues)
{
    const std::pair<int, Qt::CursorShape> cases[] = {
        {kPointerCross, Qt::CrossCursor}, {kPointerHourglass, Qt::WaitCursor}, {kPointerDefault, Qt::ArrowCursor}};
    for (const auto& [value, shape] : cases) {
        control.setMousePointer(value);
        EXPECT_EQ(control.mousePointer(), value);
        EXPECT_EQ(canvas->cursor().shape(), shape);
    }
    // Both 16 and -1 are refused, and the pointer keeps the last accepted value.
    EXPECT_THROW(control.setMousePointer(16), MapError);
    EXPECT_THROW(control.setMousePointer(-1), MapError);
    EXPECT_EQ(control.mousePointer(), kPointerDefault);
}

TEST_F(MapWidget, ToolbarsShowAndHideAndOutliveANewMap)
{
    EXPECT_TRUE(control.toolbarVisible(kToolbarStandard));
    EXPECT_TRUE(control.toolbarVisible(kToolbarNavigation));
    EXPECT_FALSE(control.toolbarVisible(kToolbarDrawing));
    EXPECT_FALSE(control.toolbarVisible(kToolbarLocationScale));
    control.setToolbarVisible(kToolbarStandard, false);
    control.setToolbarVisible(kToolbarLocationScale, true);
    // The toolbar settings made before newMap must still hold afterwards.
    control.newMap(kRegionEurope);
    EXPECT_FALSE(control.toolbarVisible(kToolbarStandard));
    EXPECT_TRUE(control.toolbarVisible(kToolbarLocationScale));
    // Toolbar numbers 0 and 5 lie outside the accepted range, for reading as well as for setting.
    EXPECT_THROW(control.toolbarVisible(0), MapError);
    EXPECT_THROW(control.setToolbarVisible(5, true), MapError);
    EXPECT_FALSE(control.directionsPaneVisible());
    control.setDirectionsPaneVisible(true);
    EXPECT_TRUE(control.directionsPaneVisible());
}

TEST_F(MapWidget, WheelZoomsAboutThePointer)
{
    const QPointF at(200, 150);
    const Location under = map->pointToLocation(at);
    const double scale = map->scale();
    // An angle delta of (0, 120) is one notch forward. It must multiply the scale by 1.25 while
    // the location under (200, 150) stays at that pixel.
    QWheelEvent wheel(at, canvas->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(canvas, &wheel);
    EXPECT_NEAR(map->scale(), scale * 1.25, 1e-9);
    const QPointF now = map->locationToPoint(under);
    EXPECT_NEAR(now.x(), at.x(), 1e-6);
    EXPECT_NEAR(now.y(), at.y(), 1e-6);
}

TEST_F(MapWidget, DraggingPansWithThePointAttached)
{
    const QPoint from(400, 300), to(470, 340);
    const Location grabbed = map->xyToLocation(from.x(), from.y());
    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, from);
    // The event is built by hand so that its held-buttons field carries LeftButton, as it does
    // during a real drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(to), canvas->mapToGlobal(QPointF(to)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas, &move);
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, to);
    // Panning is pixel-exact: the grabbed location must end up under the release point (470, 340).
    EXPECT_EQ(map->locationToX(grabbed), to.x());
    EXPECT_EQ(map->locationToY(grabbed), to.y());
}

TEST_F(MapWidget, AClickSelectsThePushpinUnderIt)
{
    Pushpin p = map->addPushpin(map->xyToLocation(250, 200), QStringLiteral("N0CALL(r)"));
    // The click lands 8 pixels above and 1 pixel right of the pin's location, so the hit area must
    // cover the drawn pin above its tip.
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(251, 192));  // on the pin above its tip
    EXPECT_EQ(map->selectionKind(), SelectionKind::Pushpin);
    EXPECT_EQ(map->selectedPushpin(), p);
    // A click on empty map clears the selection.
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(600, 500));
    EXPECT_EQ(map->selectionKind(), SelectionKind::None);
    // in pick mode a click selects nothing
    control.setMousePointer(kPointerCross);
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(250, 200));
    EXPECT_EQ(map->selectionKind(), SelectionKind::None);
}

TEST_F(MapWidget, ThePushpinNoteShowsWhenThePointerRestsOnIt)
{
    Pushpin p = map->addPushpin(map->xyToLocation(300, 250), QStringLiteral("W1AW(t)"));
    // The note holds CRLF and HTML characters. The expected tip has a plain newline and escaped <,
    // > and &, so the note shows as text, not markup.
    p.setNote(QStringLiteral("TCP\r\nW1AW <img src='x'> & co"));
    // Sending the help event directly shows the tip at once, without waiting for the pointer to
    // rest.
    QHelpEvent help(QEvent::ToolTip, QPoint(301, 249), canvas->mapToGlobal(QPoint(301, 249)));
    QApplication::sendEvent(canvas, &help);
    const QString tip = QToolTip::text();
    EXPECT_TRUE(tip.contains(QStringLiteral("TCP\nW1AW &lt;img src='x'&gt; &amp; co"))) << tip.toStdString();
    // Hiding the tip keeps it from lingering into later tests.
    QToolTip::hideText();
}

TEST_F(MapWidget, WizardsSayTheyAreNotAvailableAndChangeNothing)
{
    map->addPushpin(map->location(1, 1), QStringLiteral("a"));
    // The document is marked saved so the test can check that no wizard marks it changed.
    map->setSaved(true);
    QStringList texts;
    const std::function<void()> wizards[] = {
        [&] { control.showDataMappingWizard(); },   [&] { control.showImportDataWizard(); },
        [&] { control.showImportTerritoriesWizard(); }, [&] { control.showLinkDataWizard(); },
        [&] { control.showLinkTerritoriesWizard(); },
    };
    for (const auto& w : wizards) {
        // The message box label is found by its Qt object name and read. Closing the box ends its
        // modal loop, so w() returns.
        onNextModal([&texts](QWidget* box) {
            texts << box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->text();
            box->close();
        });
        w();
    }
    // A wizard that opened no modal box leaves the list short, and this check fails.
    ASSERT_EQ(texts.size(), 5);
    for (const QString& t : texts)
        EXPECT_TRUE(t.contains(QStringLiteral("not available"))) << t.toStdString();
    EXPECT_EQ(map->pushpinCount(), 1);
    EXPECT_TRUE(map->saved());
}

TEST_F(MapWidget, FindGoesToPushpinsAndTypedCoordinates)
{
    Pushpin p = map->addPushpin(map->location(35.5, -97.5), QStringLiteral("KC5ABC-7(r)"));
    EXPECT_TRUE(control.findAndShow(QStringLiteral("45.25, -93.5")));
    EXPECT_DOUBLE_EQ(map->center().latitude(), 45.25);
    EXPECT_DOUBLE_EQ(map->center().longitude(), -93.5);
    // A lower-case part of the name, "kc5abc", still finds "KC5ABC-7(r)", centres on it and
    // selects it.
    EXPECT_TRUE(control.findAndShow(QStringLiteral("kc5abc")));
    EXPECT_DOUBLE_EQ(map->center().latitude(), 35.5);
    EXPECT_EQ(map->selectedPushpin(), p);
    EXPECT_FALSE(control.findAndShow(QStringLiteral("nobody")));
    // A latitude of 95 lies beyond 90 and is refused.
    EXPECT_FALSE(control.findAndShow(QStringLiteral("95, 10")));

    // The view first moves away from the pin, so the dialog's search must bring it back.
    map->goTo(map->location(0, 0));
    onNextModal([](QWidget* dlg) {
        // Filling the dialog's findText field and accepting it must search as findAndShow does.
        dlg->findChild<QLineEdit*>(QStringLiteral("findText"))->setText(QStringLiteral("KC5ABC-7(r)"));
        static_cast<QDialog*>(dlg)->accept();
    });
    control.showFindDialog();
    EXPECT_DOUBLE_EQ(map->center().latitude(), 35.5);
}

TEST_F(MapWidget, CopyMapPutsThePictureOnTheClipboard)
{
    // The clipboard is cleared first, so the image read afterwards can only come from copyMap.
    QGuiApplication::clipboard()->clear();
    control.copyMap();
    const QImage img = QGuiApplication::clipboard()->image();
    EXPECT_EQ(img.size(), canvas->size());
}

TEST_F(MapWidget, PrintsToAPrinter)
{
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("map.pdf")));
    map->addPushpin(map->location(40, -100), QStringLiteral("a")).setNameLabel(1);
    // The expectations tie the first argument to the copy count and the second, 1, to landscape. A
    // zero copy count is refused.
    control.printOut(2, 1, &printer);
    EXPECT_EQ(printer.copyCount(), 2);
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
    EXPECT_GT(QFileInfo(dir.filePath(QStringLiteral("map.pdf"))).size(), 1000);
    EXPECT_THROW(control.printOut(0, 0, &printer), MapError);
}

TEST_F(MapWidget, DrawingToolsAddALineAndACircle)
{
    // Same press, hand-built move and release as in the panning test.
    const auto drag = [this](QPoint from, QPoint to) {
        QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, from);
        QMouseEvent move(QEvent::MouseMove, QPointF(to), canvas->mapToGlobal(QPointF(to)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas, &move);
        QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, to);
    };
    const double scale = map->scale();
    const Location centre = map->center();
    control.setDrawTool(MapControl::DrawTool::Line);
    drag(QPoint(100, 100), QPoint(300, 200));
    ASSERT_EQ(map->shapeCount(), 1);
    Shape line = map->shapes().first();
    EXPECT_EQ(line.type(), kShapeLine);
    EXPECT_EQ(map->locationToX(line.from()), 100);
    EXPECT_EQ(map->locationToY(line.to()), 200);
    EXPECT_EQ(map->selectedShape(), line);
    // Drawing one shape switches the tool back to Select.
    EXPECT_EQ(control.drawTool(), MapControl::DrawTool::Select);  // one shape per choice of tool
    EXPECT_DOUBLE_EQ(map->scale(), scale);                        // drawing does not pan
    EXPECT_DOUBLE_EQ(map->center().latitude(), centre.latitude());

    control.setDrawTool(MapControl::DrawTool::Circle);
    drag(QPoint(400, 300), QPoint(400, 350));
    ASSERT_EQ(map->shapeCount(), 2);
    Shape circle = map->shapes().last();
    EXPECT_EQ(circle.type(), kShapeRadius);
    const double radius = map->distance(map->xyToLocation(400, 300), map->xyToLocation(400, 350));
    // The circle's width is twice the distance from the pressed point to the point 50 pixels below
    // it.
    EXPECT_NEAR(circle.width(), 2 * radius, 1e-9);

    // the Delete key deletes the selection
    canvas->setFocus();
    // The circle, drawn last, is the one deleted, so one shape remains and the line stays alive.
    QTest::keyClick(canvas, Qt::Key_Delete);
    EXPECT_EQ(map->shapeCount(), 1);
    EXPECT_TRUE(line.isAlive());
}

TEST_F(MapWidget, AFinerBasemapIsReadInTheBackgroundAndThenShown)
{
    Basemap& bm = Basemap::instance();
    if (!bm.available())
        GTEST_SKIP() << "no basemap data";
    bm.setDataFolder(bm.dataFolder());  // forget what was read
    const int before = bm.generation();
    QSignalSpy ready(&bm, &Basemap::layerReady);
    map->setView(51, 6, 300);  // close up: the finest level
    canvas->repaint();         // draws a coarser level at once and starts reading
    // The layer may already be ready during the repaint, so either one signal has been seen or the
    // test waits up to 60 s for it.
    EXPECT_TRUE(ready.count() == 1 || ready.wait(60000));
    // The generation count rises once the finer layer is read.
    EXPECT_GT(bm.generation(), before);
    const QImage img = canvas->grab().toImage();
    EXPECT_FALSE(img.isNull());
}
