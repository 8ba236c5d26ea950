#pragma once

#include <QFont>
#include <QHash>
#include <QImage>
#include <QString>

#include "RecentCache.h"

namespace mapctl {

// Name label pictures, drawn once and kept up to a byte budget; when full,
// the label used longest ago goes first.
class LabelCache {
public:
    explicit LabelCache(qint64 maxBytes = 12LL * 1024 * 1024) : m_maxBytes(maxBytes) {}
    // A new budget (for pictures at a pixel ratio of 1); takes effect with the next label made.
    void setMaxBytes(qint64 maxBytes) { m_maxBytes = maxBytes; }

    // The label of a name in a font; a new font or pixel ratio empties the cache.
    QImage label(const QString& text, const QFont& font, qreal dpr);
    // The width in logical pixels of that label, found without drawing it.
    qreal width(const QString& text, const QFont& font, qreal dpr);
    // Height in logical pixels of every label of the font.
    static int height(const QFont& font);
    // Widest label in logical pixels: a longer name is cut short.
    static constexpr int kMaxWidth = 604;

    int count() const { return m_items.count(); }
    qint64 bytes() const { return m_items.cost(); }
    void clear();

private:
    void use(const QFont& font, qreal dpr);
    // The name as the label shows it, and the label's width in logical pixels.
    QString shown(const QString& text) const;
    qreal logicalWidth(const QString& shown) const;
    QImage draw(const QString& text) const;
    RecentCache<QString, QImage> m_items;  // costs in bytes
    QHash<QString, float> m_widths;        // of labels looked at, drawn or not
    QFont m_font;
    qreal m_dpr = 1.0;
    qint64 m_maxBytes;
};

}  // namespace mapctl
