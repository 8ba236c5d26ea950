/*
 * Widget that paints the active map document through its own MapRenderer and turns mouse, wheel
 * and key input into document calls: selecting, panning by dragging a grabbed point, zooming, and
 * drawing lines or circles with the draw tool. Content changes are throttled: contentChanged waits
 * for a frame whose length follows the last paint's duration, while view changes, basemap layers
 * and tiles repaint through plain update(). Mouse moves and releases are also passed to the
 * control as signals carrying bit codes for buttons and modifiers. A left press records its pixel
 * and its latitude and longitude, and the later move, release and finishDrawing calls read that
 * state.
 */
#include "MapCanvas.h"

#include "Basemap.h"
#include "MapControl.h"
#include "MapData.h"
#include "PlaceNames.h"
#include "TileCache.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cmath>

namespace mapctl {

namespace {

// Bits: 1 left, 2 right, 4 middle. For example, left and middle held gives 5.
int buttonsOf(Qt::MouseButtons b)
{
    int v = 0;
    if (b & Qt::LeftButton)
        v |= 1;
    if (b & Qt::RightButton)
        v |= 2;
    if (b & Qt::MiddleButton)
        v |= 4;
    return v;
}

int shiftOf(Qt::KeyboardModifiers m)
{
    int v = 0;
    if (m & Qt::ShiftModifier)
        v |= 1;
    if (m & Qt::ControlModifier)
        v |= 2;
    if (m & Qt::AltModifier)
        v |= 4;
    return v;
}

// Pixels the pointer must move from the press, in either axis, before a drag pans. It is also the
// largest Manhattan length of a release that draws no shape.
constexpr int kDragThreshold = 4;

}  // namespace

MapCanvas::MapCanvas(MapControl* control) : QWidget(control), m_control(control)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::WheelFocus);
    setMinimumSize(32, 32);
    m_renderer.setWaitForData(false);
    connect(&Basemap::instance(), &Basemap::layerReady, this, qOverload<>(&QWidget::update));
    // the names go over the kept basemap
    connect(&PlaceNames::instance(), &PlaceNames::ready, this, [this] {
        m_renderer.invalidateFrame();
        update();
    });
    // street-level tiles come from the tile server in the background
    m_renderer.setFetchTiles(true);
    connect(&TileCache::instance(), &TileCache::tileReady, this, qOverload<>(&QWidget::update));
    m_contentRepaint.setSingleShot(true);
    connect(&m_contentRepaint, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

int MapCanvas::frameMs() const
{
    // Three times the last paint, in whole milliseconds, kept within [kFrameMs, kLongestFrameMs].
    // A 20 ms paint gives 60, a 5 ms paint gives 15 raised to 33, and a 2 s paint gives 1000.
    return int(std::clamp<qint64>(3 * m_paintNs / 1000000, kFrameMs, kLongestFrameMs));
}

void MapCanvas::contentChanged()
{
    // A repaint is already pending, and it will show this change too.
    if (m_contentRepaint.isActive())
        return;
    // With no paint yet, since is INT_MAX, so the change is painted at once.
    const qint64 since = m_sincePaint.isValid() ? m_sincePaint.elapsed() : INT_MAX;
    const int frame = frameMs();
    // Example: with a 33 ms frame and 10 ms since the last paint, the timer is started for 23 ms.
    if (since >= frame)
        update();
    else
        m_contentRepaint.start(int(frame - since));
}

void MapCanvas::paintEvent(QPaintEvent* e)
{
    QElapsedTimer clock;
    clock.start();
    // A paint of the whole canvas shows every change so far: the next one
    // waits for a frame from this paint, not for one an earlier paint set.
    struct Timed {
        MapCanvas* canvas;
        QElapsedTimer& clock;
        bool whole;
        // Runs on every exit, including the early return with no map, so the paint length and the
        // since-paint clock always follow the latest paint.
        ~Timed()
        {
            canvas->m_paintNs = clock.nsecsElapsed();
            canvas->m_sincePaint.start();
            if (whole)
                canvas->m_contentRepaint.stop();
        }
    } timed{this, clock, e->region().contains(rect())};
    QPainter p(this);
    MapDocument* doc = m_control->activeMap();
    // The widget is marked opaque-painted, so even with no map every pixel is filled here.
    if (!doc) {
        p.fillRect(rect(), palette().window());
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(rect(), Qt::AlignCenter, tr("No map"));
        return;
    }
    doc->setViewSize(width(), height());
    m_renderer.render(*doc, p, devicePixelRatioF(), size());
    // Preview of the shape being drawn, in widget pixels from the press point to the pointer. A
    // circle's radius is the distance between them.
    if (m_drawing) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0x1f, 0x4f, 0xbf), 2, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        if (m_control->drawTool() == MapControl::DrawTool::Line) {
            p.drawLine(m_pressPos, m_drawEnd);
        } else {
            const double r = std::hypot(m_drawEnd.x() - m_pressPos.x(), m_drawEnd.y() - m_pressPos.y());
            p.drawEllipse(QPointF(m_pressPos), r, r);
        }
    }
}

void MapCanvas::resizeEvent(QResizeEvent*) { m_control->canvasResized(); }

void MapCanvas::showEvent(QShowEvent*) { m_control->canvasResized(); }

void MapCanvas::keyPressEvent(QKeyEvent* e)
{
    MapDocument* doc = m_control->activeMap();
    if (!doc) {
        QWidget::keyPressEvent(e);
        return;
    }
    const QPointF middle(width() / 2.0, height() / 2.0);
    switch (e->key()) {
    case Qt::Key_Delete:
        doc->deleteSelection();
        break;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        doc->zoomAt(2.0, middle);
        break;
    case Qt::Key_Minus:
        doc->zoomAt(0.5, middle);
        break;
    case Qt::Key_Left:
        doc->panBy(width() / 4.0, 0);
        break;
    case Qt::Key_Right:
        doc->panBy(-width() / 4.0, 0);
        break;
    case Qt::Key_Up:
        doc->panBy(0, height() / 4.0);
        break;
    case Qt::Key_Down:
        doc->panBy(0, -height() / 4.0);
        break;
    case Qt::Key_Escape:
        doc->clearSelection();
        break;
    default:
        QWidget::keyPressEvent(e);
    }
}

void MapCanvas::mousePressEvent(QMouseEvent* e)
{
    MapDocument* doc = m_control->activeMap();
    if (e->button() == Qt::LeftButton) {
        m_leftDown = true;
        m_panning = false;
        m_pressPos = e->position().toPoint();
        // This is false when there is no map or the press is off the globe. Later moves then never
        // anchor, and no drawing starts.
        m_pressOnGlobe = doc && doc->unproject(e->position(), m_pressLat, m_pressLon);
    }
    // A press of any button ends a drawing in progress without creating its shape.
    m_drawing = false;
    // Drawing needs the default pointer, a tool other than Select, and a press on the globe.
    // Otherwise a left press with the default pointer selects what lies under it, pushpins before
    // shapes, or clears the selection.
    if (doc && e->button() == Qt::LeftButton && m_control->mousePointer() == kPointerDefault &&
        m_control->drawTool() != MapControl::DrawTool::Select && m_pressOnGlobe) {
        m_drawing = true;
        m_drawEnd = e->position().toPoint();
    } else if (doc && e->button() == Qt::LeftButton && m_control->mousePointer() == kPointerDefault) {
        if (Pushpin pin = doc->pushpinAt(e->position()))
            pin.select();
        else if (Shape shape = doc->shapeAt(e->position()))
            shape.select();
        else
            doc->clearSelection();
    }
    e->accept();
}

void MapCanvas::mouseMoveEvent(QMouseEvent* e)
{
    MapDocument* doc = m_control->activeMap();
    if (doc && m_drawing && (e->buttons() & Qt::LeftButton)) {
        m_drawEnd = e->position().toPoint();
        update();
    } else if (doc && m_leftDown && (e->buttons() & Qt::LeftButton)) {
        const QPoint delta = e->position().toPoint() - m_pressPos;
        // Example: moving 3 px right and 5 px down starts panning, because 5 > 4.
        if (!m_panning && (std::abs(delta.x()) > kDragThreshold || std::abs(delta.y()) > kDragThreshold)) {
            m_panning = true;
            // The renderer enters its panning mode only when the press was on the globe, and only
            // then does the view follow the pointer.
            m_renderer.setPanning(m_pressOnGlobe);
        }
        if (m_panning && m_pressOnGlobe) {
            // keep the grabbed point under the pointer
            doc->anchorAt(m_pressLat, m_pressLon, e->position());
        }
    }
    // Reported on every move, with or without a button held, so the scale bar's pointer readout
    // stays current.
    m_control->pointerMovedTo(e->position(), true);
    const QPoint pos = e->position().toPoint();
    emit m_control->mouseMoved(buttonsOf(e->buttons()), shiftOf(e->modifiers()), pos.x(), pos.y());
}

void MapCanvas::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        m_leftDown = false;
        m_panning = false;
        if (m_renderer.panning()) {
            // the view as it is now, with what changed during the drag
            m_renderer.setPanning(false);
            update();
        }
        if (m_drawing)
            finishDrawing(e->position());
    }
    const QPoint pos = e->position().toPoint();
    // Reports the button that was released, not the buttons still held.
    emit m_control->mouseReleased(buttonsOf(e->button()), shiftOf(e->modifiers()), pos.x(), pos.y());
}

void MapCanvas::finishDrawing(QPointF end)
{
    m_drawing = false;
    update();
    MapDocument* doc = m_control->activeMap();
    double lat = 0, lon = 0;
    // No shape is made when the release is off the globe or within 4 px Manhattan length of the
    // press, as with a plain click.
    if (!doc || !doc->unproject(end, lat, lon) || (end.toPoint() - m_pressPos).manhattanLength() <= kDragThreshold)
        return;
    const Location from = doc->location(m_pressLat, m_pressLon);
    const Location to = doc->location(lat, lon);
    // A circle is given by its size: twice the distance from the centre (the press) to the release
    // point, used for both width and height.
    Shape shape = m_control->drawTool() == MapControl::DrawTool::Line
                      ? doc->addLine(from, to)
                      : doc->addShape(kShapeRadius, from, 2 * doc->distance(from, to), 2 * doc->distance(from, to));
    shape.select();
    // Each drawing tool makes one shape, and then the control returns to Select.
    m_control->setDrawTool(MapControl::DrawTool::Select);
}

void MapCanvas::mouseDoubleClickEvent(QMouseEvent* e)
{
    MapDocument* doc = m_control->activeMap();
    // A double click zooms 2× about the pointer and is then handled as a press, so it also selects
    // or starts a drawing.
    if (doc && e->button() == Qt::LeftButton && m_control->mousePointer() == kPointerDefault)
        doc->zoomAt(2.0, e->position());
    mousePressEvent(e);
}

void MapCanvas::wheelEvent(QWheelEvent* e)
{
    MapDocument* doc = m_control->activeMap();
    const int steps = e->angleDelta().y();
    // One wheel notch is 120 units, so a notch zooms by 1.25 and -240 zooms by 1.25^-2 = 0.64. A
    // purely horizontal scroll gives 0 and is ignored.
    if (doc && steps != 0)
        doc->zoomAt(std::pow(1.25, steps / 120.0), e->position());
    e->accept();
}

bool MapCanvas::event(QEvent* e)
{
    // Leaving the widget clears the pointer position, so the scale bar drops its pointer readout.
    if (e->type() == QEvent::Leave)
        m_control->pointerMovedTo(QPointF(), false);
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        MapDocument* doc = m_control->activeMap();
        Pushpin pin = doc ? doc->pushpinAt(help->pos()) : Pushpin();
        if (pin) {
            // notes carry text received from the air: always shown as plain text
            QString text = pin.note().isEmpty() ? pin.name() : pin.note();
            // CR LF and lone CR both become LF, so that with white-space:pre each line break shows
            // once.
            text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
            QToolTip::showText(help->globalPos(),
                               QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() +
                                   QStringLiteral("</p>"),
                               this);
        } else {
            QToolTip::hideText();
            // Tool tip events are always consumed. Without a pin, any shown tip is hidden and the
            // event is marked ignored.
            e->ignore();
        }
        return true;
    }
    return QWidget::event(e);
}

}  // namespace mapctl
