/*
 * Keeps top-level windows inside the screen and converts lengths between twips and pixels.
 * PlaceInsideScreen takes the frame margins from FrameOf, shrinks the client size so the framed
 * window fits the available area, then clamps its position. The twips conversions follow the
 * primary screen's logical DPI.
 */
#include "core/WindowPlacement.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QMargins>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

// The frame a window manager adds, until the real one is known.
constexpr QMargins kGuessedFrame(6, 32, 6, 6);

QMargins FrameOf(const QWidget* window) {
  // Before the window is shown, its frame geometry equals its geometry, so a measured frame would
  // come out as zero.
  if (!window->isVisible()) return kGuessedFrame;
  const QRect outer = window->frameGeometry(), inner = window->geometry();
  const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(),
                       outer.right() - inner.right(), outer.bottom() - inner.bottom());
  return frame.isNull() ? kGuessedFrame : frame;
}

}  // namespace

void PlaceInsideScreen(QWidget* window, const QWidget* owner, QPoint cascade) {
  if (!window) return;
  QScreen* screen = owner ? owner->screen() : window->screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  const QMargins frame = FrameOf(window);
  const int frameW = frame.left() + frame.right(), frameH = frame.top() + frame.bottom();

  QSize size = window->size().boundedTo(QSize(area.width() - frameW, area.height() - frameH));
  // The minimum size wins, so the window may still be larger than the area.
  size = size.expandedTo(window->minimumSize());
  if (size != window->size()) window->resize(size);

  // WA_Moved marks a window that has already been given a position.
  QPoint at = window->testAttribute(Qt::WA_Moved) ? window->pos()
              : owner ? owner->frameGeometry().topLeft() + cascade
                      : area.topLeft() + cascade;
  const int outerW = size.width() + frameW, outerH = size.height() + frameH;
  // The max keeps the clamp range valid when the window is wider than the area; the left edge then
  // sits at the area's left. For example, with an area of 0 to 1919 and an outer width of 812, x
  // is limited to 0 to 1108.
  at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - outerW)));
  at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - outerH)));
  // move() also sets WA_Moved, so later calls keep this place instead of cascading again.
  if (at != window->pos() || !window->testAttribute(Qt::WA_Moved)) window->move(at);
}

int CaptionWidth(const QWidget* window) {
  return window->fontMetrics().horizontalAdvance(window->windowTitle()) + 180;
}

double TwipsPerPixel() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double dpi = screen ? screen->logicalDotsPerInchX() : 96.0;
  // At 96 dpi this gives 15 twips per pixel, and at 144 dpi it gives 10.
  return dpi > 0 ? 1440.0 / dpi : 15.0;
}

// At 15 twips per pixel, 1000 twips is 66.67 pixels, which rounds to 67.
int TwipsToPixels(double twips) { return int(std::lround(twips / TwipsPerPixel())); }

double PixelsToTwips(int pixels) { return pixels * TwipsPerPixel(); }
