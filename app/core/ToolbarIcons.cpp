/*
 * Builds toolbar icons in code, with no image files. DrawnIcon runs a caller's drawing routine on
 * transparent 16- and 24-pixel pixmaps and gathers both into one QIcon. GlyphIcon and PageIcon
 * supply such routines: GlyphIcon draws a bold character sized to the tile, and PageIcon draws one
 * of ten shapes on a 24-unit grid scaled to each pixmap.
 */
#include "ToolbarIcons.h"

#include <QApplication>
#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>

namespace {

// A picture drawn by `draw` at 16 and 24 pixels, antialiased.
QIcon DrawnIcon(const std::function<void(QPainter&, int size)>& draw) {
  QIcon icon;
  for (int size : {16, 24}) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    {
      QPainter p(&pm);
      p.setRenderHint(QPainter::Antialiasing);
      draw(p, size);
    }
    // With no size given, QIcon files each pixmap under its own size and later picks the one
    // closest to the size asked for.
    icon.addPixmap(pm);
  }
  return icon;
}

}  // namespace

// A small toolbar picture drawn from a glyph on a tinted tile.
QIcon GlyphIcon(const QString& glyph, const QColor& colour) {
  // DrawnIcon calls the routine before returning, so capturing `glyph` and `colour` by reference
  // is enough.
  return DrawnIcon([&](QPainter& p, int size) {
    QFont f = QApplication::font();
    // The font is four pixels less than the tile: 12 at 16 and 20 at 24, which leaves a margin
    // around the centred glyph.
    f.setPixelSize(size - 4);
    f.setBold(true);
    p.setFont(f);
    p.setPen(colour);
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, glyph);
  });
}

QIcon PageIcon(const QColor& colour, int kind) {
  // kind 0: blank page, 1: printer, 2: map, 3: envelope, 4: pane, 5: plug, 6: pin,
  // 7: two pages, 8: clipboard, 9: help
  return DrawnIcon([&](QPainter& p, int size) {
    // The shapes below use a 24-unit grid. At 16 pixels the scale is 2/3, so (15, 2) lands at (10,
    // 1.33) and the 1.5-wide pen becomes 1 pixel.
    p.scale(size / 24.0, size / 24.0);
    p.setPen(QPen(colour.darker(140), 1.5));
    // A kind outside 0 to 9 matches no case and leaves the icon fully transparent.
    switch (kind) {
      case 0:
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF(
            {QPointF(5, 2), QPointF(15, 2), QPointF(20, 7), QPointF(20, 22), QPointF(5, 22)}));
        // These two lines mark the folded top-right corner cut off by the polygon.
        p.drawLine(QPointF(15, 2), QPointF(15, 7));
        p.drawLine(QPointF(15, 7), QPointF(20, 7));
        break;
      case 1:
        p.setBrush(Qt::white);
        p.drawRect(QRectF(7, 2, 10, 7));
        p.setBrush(colour);
        p.drawRoundedRect(QRectF(2, 9, 20, 9), 2, 2);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(7, 15, 10, 7));
        break;
      case 2:
        p.setBrush(QColor(0xCF, 0xE8, 0xC8));
        p.drawPolygon(
            QPolygonF({QPointF(2, 5), QPointF(8, 3), QPointF(16, 5), QPointF(22, 3),
                       QPointF(22, 19), QPointF(16, 21), QPointF(8, 19), QPointF(2, 21)}));
        // The fold lines of the map use their own blue pen instead of the darkened tint.
        p.setPen(QPen(QColor(0x1E, 0x63, 0xB5), 1.5));
        p.drawLine(QPointF(8, 3), QPointF(8, 19));
        p.drawLine(QPointF(16, 5), QPointF(16, 21));
        break;
      case 3:
        p.setBrush(QColor(0xFF, 0xF6, 0xD5));
        p.drawRect(QRectF(2, 5, 20, 14));
        p.drawLine(QPointF(2, 5), QPointF(12, 13));
        p.drawLine(QPointF(22, 5), QPointF(12, 13));
        break;
      case 4:
        p.setBrush(Qt::white);
        p.drawRect(QRectF(2, 3, 20, 18));
        // The lighter strip on the left stands for the pane beside the white area.
        p.setBrush(colour.lighter(150));
        p.drawRect(QRectF(2, 3, 7, 18));
        break;
      case 5:
        p.setBrush(colour);
        p.drawRoundedRect(QRectF(6, 8, 12, 9), 2, 2);
        p.drawLine(QPointF(9, 3), QPointF(9, 8));
        p.drawLine(QPointF(15, 3), QPointF(15, 8));
        p.drawLine(QPointF(12, 17), QPointF(12, 22));
        break;
      case 6:
        p.setBrush(colour);
        p.drawEllipse(QRectF(6, 2, 12, 12));
        p.drawLine(QPointF(12, 14), QPointF(12, 22));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(10, 6, 4, 4));
        break;
      case 7:
        p.setBrush(Qt::white);
        p.drawRect(QRectF(3, 3, 11, 14));
        p.drawRect(QRectF(9, 7, 11, 14));
        break;
      case 8:
        p.setBrush(QColor(0xC8, 0x9B, 0x5E));
        p.drawRoundedRect(QRectF(4, 4, 16, 18), 2, 2);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(7, 7, 10, 12));
        p.setBrush(colour);
        // The clip is drawn last so that it overlaps the top of the board.
        p.drawRoundedRect(QRectF(8, 2, 8, 4), 1, 1);
        break;
      case 9: {
        p.setBrush(colour);
        p.drawEllipse(QRectF(2, 2, 20, 20));
        QFont f = QApplication::font();
        // The size is given in grid units, so the question mark is 15 pixels high at 24 and 10 at
        // 16.
        f.setPixelSize(15);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRectF(2, 2, 20, 20), Qt::AlignCenter, QStringLiteral("?"));
        break;
      }
    }
  });
}
