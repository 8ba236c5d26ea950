#pragma once
// The coordinates box under the map pointer and the two "View Position"
// commands of the station tree's pop-up menus.

class frmMain;

// The coordinates box text for a pointer move over the map at window x, y.
void ShowPointerCoordinates(frmMain& form, int x, int y);
// "View Position" of a station node: shows its pushpin and centres on it, or
// says "No position report available for station " and the call.
void ViewStationPosition(frmMain& form);
// "View Position" of the own station node.
void ViewMyPosition(frmMain& form);

// Connects the map's pointer-moved event and the two menu items.
void ConnectMapViewCommands(frmMain& form);
