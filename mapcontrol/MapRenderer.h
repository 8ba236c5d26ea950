#pragma once

#include <QFont>
#include <QHash>
#include <QImage>

#include <cstdint>

class QPainter;

namespace mapctl {

class MapDocument;

// Draws a map document at its view. Keeps the drawn basemap between frames
// while the view and the style stay the same.
class MapRenderer {
public:
    // Draws the view of the document into an area of the given size (the
    // document's window size when empty), centred as the document's view.
    void render(const MapDocument& doc, QPainter& painter, qreal devicePixelRatio = 1.0, QSize size = QSize());
    QImage renderImage(const MapDocument& doc, QSize size);
    void invalidate() { m_baseKey = 0; }
    // When false, a finer basemap not yet read is read in the background and
    // a coarser one is drawn meanwhile (for the window); when true (pictures,
    // printing) the frame waits for it.
    void setWaitForData(bool wait) { m_waitForData = wait; }

private:
    const QImage& base(const MapDocument& doc, QSize size, qreal dpr);
    QImage m_base;
    std::uint64_t m_baseKey = 0;
    const QImage& labelImage(const QString& text, const QFont& font, qreal dpr);
    bool m_waitForData = true;
    QFont m_labelFont;
    qreal m_labelDpr = 1.0;
    QHash<QString, QImage> m_labels;  // name labels drawn once
    qint64 m_labelBytes = 0;
};

}  // namespace mapctl
