#pragma once
// Picking a point on the map for a dialog: the dialog enters pick mode (it
// gets out of the way, the map pointer becomes the cross-hair), and the next
// button release over the map ends it and writes the point into the dialog.

#include <QString>
#include <functional>

class QWidget;
class MapDocumentState;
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

// Puts a shown dialog out of the way: it is hidden (minimising a dialog would
// take its owner along on many window managers) and the main window raised.
// It comes back where it stood, entries as they were, at the end of the next
// pick, on Escape in the main window, or by UnparkDialog(s).
void ParkDialog(QWidget* dialog);
// Whether the dialog is away by ParkDialog and not shown again since.
bool IsParked(const QWidget* dialog);
// Shown in the operator's sense: visible, or put away by ParkDialog.
bool DialogShown(const QWidget* dialog);
// Brings one dialog back (also restores it when minimised by hand), or all.
void UnparkDialog(QWidget* dialog);
void UnparkDialogs();

// Enters pick mode for the dialog: puts it out of the way (ParkDialog),
// keeps the map's pointer in the document's mousePtr unless it already is the
// cross-hair, sets the cross-hair and PinpointTarget.
void EnterPickMode(mapctl::MapControl& mpCtrl, MapDocumentState& doc, QWidget* dialog,
                   const QString& word);

// The map's button release. Only while the pointer is the cross-hair: the
// point is converted, the pointer restored and the point written into the
// target dialog when it is shown, which is then brought back with any other
// dialog put away. A point off the globe keeps pick mode on. Returns whether a point was taken.
bool mpCtrl_MouseUp(mapctl::MapControl& mpCtrl, const MapDocumentState& doc, int button, int shift,
                    int x, int y);
