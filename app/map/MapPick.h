#pragma once
// Picking a point on the map for a dialog: the dialog enters pick mode (it
// minimises itself, the map pointer becomes the cross-hair), and the next
// button release over the map ends it and writes the point into the dialog.

#include <QString>
#include <functional>

class QWidget;
class frmMain;
namespace mapctl {
class MapControl;
}

// Which dialog receives the next picked point: "Settings", "Position",
// "Object", "Filter" or "GPSPanel". Never cleared.
extern QString PinpointTarget;

// How a dialog takes a picked point (latitude and longitude rounded to 5
// decimals). A dialog registers itself once it exists; the entry lapses with
// the dialog.
using PickWriter = std::function<void(double latitude, double longitude)>;
void RegisterPickTarget(const QString& word, QWidget* dialog, PickWriter write);

// Enters pick mode for the dialog: minimises it, keeps the map's pointer in
// mousePtr unless it already is the cross-hair, sets the cross-hair and
// PinpointTarget.
void EnterPickMode(mapctl::MapControl& mpCtrl, qint32& mousePtr, QWidget* dialog,
                   const QString& word);

// The map's button release. Only while the pointer is the cross-hair: the
// point is converted, the pointer restored and the point written into the
// target dialog when it is shown, which is then restored. A point off the
// globe keeps pick mode on. Returns whether a point was taken.
bool mpCtrl_MouseUp(frmMain& form, int button, int shift, int x, int y);
