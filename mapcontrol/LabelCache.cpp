/*
 * Draws boxed name labels into opaque images and keeps them in a recency cache under a byte
 * budget. A separate table of label widths lets layout measure names without drawing them. Every
 * public call first passes through use(), which empties both stores when the font or pixel ratio
 * changes, because sizes and pictures depend on both. Names are elided so that no label is wider
 * than kMaxWidth.
 */
#include "LabelCache.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace mapctl {

int LabelCache::height(const QFont& font) { return static_cast<int>(std::ceil(QFontMetricsF(font).height())); }

void LabelCache::clear()
{
    m_items.clear();
    m_widths.clear();
}

void LabelCache::use(const QFont& font, qreal dpr)
{
    if (font != m_font || dpr != m_dpr) {
        clear();
        m_font = font;
        m_dpr = dpr;
    }
}

QString LabelCache::shown(const QString& text) const
{
    // a name of any length gets a label of bounded width
    return QFontMetricsF(m_font).elidedText(text, Qt::ElideRight, kMaxWidth - 4);
}

qreal LabelCache::logicalWidth(const QString& shown) const
{
    // Two logical pixels of margin on each side. The elided text is at most kMaxWidth - 4 wide,
    // and its ceiling is too, so the label is at most kMaxWidth.
    return std::ceil(QFontMetricsF(m_font).horizontalAdvance(shown)) + 4;
}

qreal LabelCache::width(const QString& text, const QFont& font, qreal dpr)
{
    use(font, dpr);
    if (const QImage* known = m_items.peek(text))
        return known->width() / m_dpr;
    auto it = m_widths.constFind(text);
    if (it == m_widths.constEnd()) {
        // Once the width table passes 250000 names it is simply emptied, which bounds its memory.
        if (m_widths.size() > 250000)
            m_widths.clear();
        // as wide as the picture drawn for it
        it = m_widths.insert(text, static_cast<float>(std::ceil(logicalWidth(shown(text)) * m_dpr)));
    }
    // Widths are stored in device pixels, rounded up as the image would be. Example: a 51-pixel
    // label at ratio 1.5 is ceil(76.5) = 77, read back as 51.33.
    return *it / m_dpr;
}

QImage LabelCache::label(const QString& text, const QFont& font, qreal dpr)
{
    use(font, dpr);
    if (const QImage* known = m_items.use(text))
        return *known;
    QImage image = draw(text);
    // At ratio 2 each label has four times the pixels, so the default 12 MiB budget becomes 48
    // MiB.
    const qint64 bytes = image.sizeInBytes();
    // the budget is for pictures at a pixel ratio of 1
    return m_items.insert(text, std::move(image), bytes, static_cast<qint64>(m_maxBytes * m_dpr * m_dpr));
}

QImage LabelCache::draw(const QString& text) const
{
    const QString shown = this->shown(text);
    const QSizeF size(logicalWidth(shown), height(m_font));
    // opaque, so that drawing it is a plain copy
    QImage img(static_cast<int>(std::ceil(size.width() * m_dpr)), static_cast<int>(std::ceil(size.height() * m_dpr)),
               QImage::Format_RGB32);
    img.setDevicePixelRatio(m_dpr);
    img.fill(QColor(0xfa, 0xfa, 0xf6));
    QPainter p(&img);
    p.setPen(QColor(0xb8, 0xb8, 0xb0));
    // The frame stops one device pixel short of the size, so its right and bottom lines fall
    // inside the image.
    p.drawRect(QRectF(0, 0, size.width() - 1 / m_dpr, size.height() - 1 / m_dpr));
    p.setFont(m_font);
    p.setPen(QColor(0x20, 0x20, 0x20));
    p.drawText(QRectF(QPointF(0, 0), size), Qt::AlignCenter, shown);
    p.end();
    return img;
}

}  // namespace mapctl
