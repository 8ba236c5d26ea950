#pragma once

#include <QElapsedTimer>
#include <QPoint>
#include <QTimer>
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
    // A change of the map's content: repainted at once when the last paint
    // is a frame ago, else with the next frame. While changes stream in (a
    // busy feed of reports) the map is painted in steady frames, about
    // kFrameMs apart, longer only when a frame takes more than a third of
    // that, so that painting costs a bounded share of the time.
    void contentChanged();
    static constexpr int kFrameMs = 33;
    static constexpr int kLongestFrameMs = 1000;
    // The frame now in force (from the last paint's length), and the time
    // since the last paint ended (-1: none yet).
    int frameMs() const;
    qint64 msSincePaint() const { return m_sincePaint.isValid() ? m_sincePaint.elapsed() : -1; }
    // How long a change waits yet for its frame (0: its time has come; -1:
    // none waits, the next change is painted at once once a frame is over).
    int msToFrame() const { return m_contentRepaint.isActive() ? m_contentRepaint.remainingTime() : -1; }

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
    QTimer m_contentRepaint;
    QElapsedTimer m_sincePaint;
    qint64 m_paintNs = 0;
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
