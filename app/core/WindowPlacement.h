#pragma once
// Placing a top-level window fully inside the available area of a screen.

#include <QPoint>

class QWidget;

// Window lengths are kept in twips (1440 per inch) and converted to pixels
// at the screen's logical resolution.
double TwipsPerPixel();
int TwipsToPixels(double twips);
double PixelsToTwips(int pixels);

// Before the window is shown: sizes it to fit and moves it so that, frame
// included, it lies inside the available area of the owner's screen. A window
// not moved yet goes `cascade` from the owner's top-left corner; one already
// placed keeps its place as far as the screen allows.
void PlaceInsideScreen(QWidget* window, const QWidget* owner, QPoint cascade);

// The width a dialog needs to show its whole caption beside the title bar's
// icon and buttons.
int CaptionWidth(const QWidget* window);
