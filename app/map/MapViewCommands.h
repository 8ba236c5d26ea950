#pragma once
// The coordinates box under the map pointer and the two "View Position"
// commands of the station tree's pop-up menus.

class MapWindow;

// The coordinates box text for a pointer move over the map at window x, y.
void ShowPointerCoordinates(MapWindow& form, int x, int y);
// "View Position" of a station node: shows its pushpin and centres on it, or
// says "No position report available for station " and the call.
void ViewStationPosition(MapWindow& form);
// "View Position" of the own station node.
void ViewMyPosition(MapWindow& form);
