#pragma once

#include <QPixmap>

namespace mapctl {

// Size in pixels of a pushpin symbol picture.
inline constexpr int kSymbolSize = 18;

// The picture of a pushpin symbol number (0 .. 255), drawn once and kept.
const QImage& symbolImage(int symbol, qreal devicePixelRatio = 1.0);

// Whether the number has a picture of its own (the others share a numbered pin).
bool hasOwnSymbolPicture(int symbol);

}  // namespace mapctl
