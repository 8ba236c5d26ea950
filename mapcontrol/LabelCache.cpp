#include "LabelCache.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace mapctl {

int LabelCache::height(const QFont& font) { return static_cast<int>(std::ceil(QFontMetricsF(font).height())); }

void LabelCache::clear()
{
    m_items.clear();
    m_byText.clear();
    m_bytes = 0;
}

QImage LabelCache::label(const QString& text, const QFont& font, qreal dpr)
{
    if (font != m_font || dpr != m_dpr) {
        clear();
        m_font = font;
        m_dpr = dpr;
    }
    auto it = m_byText.constFind(text);
    if (it != m_byText.constEnd()) {
        m_items.splice(m_items.begin(), m_items, *it);
        return m_items.front().image;
    }
    m_items.push_front({text, draw(text)});
    m_byText.insert(text, m_items.begin());
    m_bytes += m_items.front().image.sizeInBytes();
    // the budget is for pictures at a pixel ratio of 1
    while (m_bytes > m_maxBytes * m_dpr * m_dpr && m_items.size() > 1) {
        m_bytes -= m_items.back().image.sizeInBytes();
        m_byText.remove(m_items.back().text);
        m_items.pop_back();
    }
    return m_items.front().image;
}

QImage LabelCache::draw(const QString& text) const
{
    const QFontMetricsF fm(m_font);
    // a name of any length gets a label of bounded width
    const QString shown = fm.elidedText(text, Qt::ElideRight, kMaxWidth - 4);
    const QSizeF size(std::ceil(fm.horizontalAdvance(shown)) + 4, height(m_font));
    // opaque, so that drawing it is a plain copy
    QImage img(static_cast<int>(std::ceil(size.width() * m_dpr)), static_cast<int>(std::ceil(size.height() * m_dpr)),
               QImage::Format_RGB32);
    img.setDevicePixelRatio(m_dpr);
    img.fill(QColor(0xfa, 0xfa, 0xf6));
    QPainter p(&img);
    p.setPen(QColor(0xb8, 0xb8, 0xb0));
    p.drawRect(QRectF(0, 0, size.width() - 1 / m_dpr, size.height() - 1 / m_dpr));
    p.setFont(m_font);
    p.setPen(QColor(0x20, 0x20, 0x20));
    p.drawText(QRectF(QPointF(0, 0), size), Qt::AlignCenter, shown);
    p.end();
    return img;
}

}  // namespace mapctl
