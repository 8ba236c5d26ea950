#pragma once

#include <QFont>
#include <QHash>
#include <QImage>
#include <QStaticText>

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

private:
    const QImage& base(const MapDocument& doc, QSize size, qreal dpr);
    QImage m_base;
    std::uint64_t m_baseKey = 0;
    QFont m_labelFont;
    QHash<QString, QStaticText> m_labels;
};

}  // namespace mapctl
