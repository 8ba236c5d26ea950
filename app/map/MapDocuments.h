#pragma once
// The map as a document and as a view: new, open, save and print of map
// files with the prompt to save changes, the Edit menu's map commands, style,
// label font, the control's toolbars, the directions pane, the wizards and
// the map region. Map files are the control's own JSON format, named ".ptm".

#include <QString>

class MapWindow;

// The file dialogs' filter.
inline const QString kMapFileFilter = QStringLiteral("Map Files (*.ptm)");

// The prompt to save changes: when the active map has unsaved changes asks
// "Do you want to save the current map?" (Yes, No, Cancel). Yes saves to
// sMainMapFile or through Save As; No marks the map saved. Returns false when
// the caller must stop: Cancel, Cancel in Save As, or a failing save (after a
// message). True at once when nothing is unsaved or there is no map.
bool SaveMapIfChanged(MapWindow& form);

// Replaces the map by a new empty map of the region, after the prompt; the
// control's toolbars stay as they were. False when the prompt stopped it.
bool NewMap(MapWindow& form, qint32 region);

void OpenMapFile(MapWindow& form);        // File > Open Map...
bool SaveMapFile(MapWindow& form);        // File > Save Map: Save As without a name
bool SaveMapFileAs(MapWindow& form);      // File > Save Map As...; false when cancelled or failed
void PrintMap(MapWindow& form);           // File > Print...

// Edit menu: the map commands.
void EditCut(MapWindow& form);
void EditCopy(MapWindow& form);
void EditDelete(MapWindow& form);

// Region command: stores "Region" for the next start and makes a new map of
// that region when the map has another.
void ChangeMapRegion(MapWindow& form, qint32 region);

// After the map was replaced (New, Open): forgets the range circles, track
// pushpins and lines of the old map, and takes up the range circles of the
// new one, each by the station or own pushpin at its centre.
void RelinkMapObjects(MapWindow& form);
