#pragma once

#include <QPoint>
#include <QWidget>

#include "MapRenderer.h"

namespace mapctl {

class MapControl;

// The drawing area of the map control.
class MapCanvas : public QWidget {
    Q_OBJECT
public:
    explicit MapCanvas(MapControl* control);
    MapRenderer& renderer() { return m_renderer; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    bool event(QEvent*) override;

private:
    MapControl* m_control;
    MapRenderer m_renderer;
    QPoint m_pressPos;
    double m_pressLat = 0, m_pressLon = 0;
    bool m_pressOnGlobe = false;
    bool m_panning = false;
    bool m_leftDown = false;
    bool m_drawing = false;
    QPoint m_drawEnd;
    void finishDrawing(QPointF end);
};

}  // namespace mapctl
