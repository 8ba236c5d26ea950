#include "MapCanvas.h"

#include "Basemap.h"
#include "MapControl.h"
#include "MapData.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>

#include <cmath>

namespace mapctl {

namespace {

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
}

void MapCanvas::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    MapDocument* doc = m_control->activeMap();
    if (!doc) {
        p.fillRect(rect(), palette().window());
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(rect(), Qt::AlignCenter, tr("No map"));
        return;
    }
    doc->setViewSize(width(), height());
    m_renderer.render(*doc, p, devicePixelRatioF(), size());
}

void MapCanvas::resizeEvent(QResizeEvent*)
{
    if (MapDocument* doc = m_control->activeMap())
        doc->setViewSize(width(), height());
}

void MapCanvas::mousePressEvent(QMouseEvent* e)
{
    MapDocument* doc = m_control->activeMap();
    if (e->button() == Qt::LeftButton) {
        m_leftDown = true;
        m_panning = false;
        m_pressPos = e->position().toPoint();
        m_pressOnGlobe = doc && doc->unproject(e->position(), m_pressLat, m_pressLon);
    }
    if (doc && e->button() == Qt::LeftButton && m_control->mousePointer() == kPointerDefault) {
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
    if (doc && m_leftDown && (e->buttons() & Qt::LeftButton)) {
        const QPoint delta = e->position().toPoint() - m_pressPos;
        if (!m_panning && (std::abs(delta.x()) > kDragThreshold || std::abs(delta.y()) > kDragThreshold))
            m_panning = true;
        if (m_panning && m_pressOnGlobe) {
            // keep the grabbed point under the pointer
            doc->anchorAt(m_pressLat, m_pressLon, e->position());
        }
    }
    const QPoint pos = e->position().toPoint();
    emit m_control->mouseMoved(buttonsOf(e->buttons()), shiftOf(e->modifiers()), pos.x(), pos.y());
}

void MapCanvas::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        m_leftDown = false;
        m_panning = false;
    }
    const QPoint pos = e->position().toPoint();
    emit m_control->mouseReleased(buttonsOf(e->button()), shiftOf(e->modifiers()), pos.x(), pos.y());
}

void MapCanvas::mouseDoubleClickEvent(QMouseEvent* e)
{
    MapDocument* doc = m_control->activeMap();
    if (doc && e->button() == Qt::LeftButton && m_control->mousePointer() == kPointerDefault)
        doc->zoomAt(2.0, e->position());
    mousePressEvent(e);
}

void MapCanvas::wheelEvent(QWheelEvent* e)
{
    MapDocument* doc = m_control->activeMap();
    const int steps = e->angleDelta().y();
    if (doc && steps != 0)
        doc->zoomAt(std::pow(1.25, steps / 120.0), e->position());
    e->accept();
}

bool MapCanvas::event(QEvent* e)
{
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        MapDocument* doc = m_control->activeMap();
        Pushpin pin = doc ? doc->pushpinAt(help->pos()) : Pushpin();
        if (pin) {
            const QString note = pin.note();
            QToolTip::showText(help->globalPos(), note.isEmpty() ? pin.name() : note, this);
        } else {
            QToolTip::hideText();
            e->ignore();
        }
        return true;
    }
    return QWidget::event(e);
}

}  // namespace mapctl
