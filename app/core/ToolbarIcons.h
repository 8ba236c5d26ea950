#pragma once
// Small pictures for toolbar buttons and status panels, drawn at 16 and 24
// pixels so they need no image files.

#include <QColor>
#include <QIcon>
#include <QString>

// A glyph (a character) in `colour` on a clear tile.
QIcon GlyphIcon(const QString& glyph, const QColor& colour);

// A drawn picture tinted `colour`. `kind` 0: blank page, 1: printer, 2: map,
// 3: envelope, 4: pane, 5: plug, 6: pin, 7: two pages, 8: clipboard, 9: help.
QIcon PageIcon(const QColor& colour, int kind);
