#pragma once

#include <QImage>
#include <QPointF>
#include <QString>

namespace mapctl {

// Size in pixels of a pushpin symbol picture.
inline constexpr int kSymbolSize = 18;

// The picture of a pushpin symbol number (0 .. 255), drawn once and kept
// (the reference stays valid while other pictures are drawn).
const QImage& symbolImage(int symbol, qreal devicePixelRatio = 1.0);

// The point of the picture (logical pixels from its top left) that stands on
// the pushpin's location: the tip of a pin or of a flag pole, else the middle.
QPointF symbolHotSpot(int symbol);

// The icon file (a CC0 cartographic icon from a package) that the symbol's
// picture shows, or empty when it is drawn without one.
QString symbolIconFile(int symbol);

// Whether the number has a picture of its own (the others share a numbered pin).
bool hasOwnSymbolPicture(int symbol);

}  // namespace mapctl
