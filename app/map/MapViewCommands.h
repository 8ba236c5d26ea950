#pragma once
// The coordinates box under the map pointer and the two "View Position"
// commands of the station tree's pop-up menus.

class MapDocumentState;
class QLineEdit;
class StationStores;
class StationTreeView;
class WindowHooks;
namespace mapctl {
class MapControl;
}

// The coordinates box text for a pointer move over the map at window x, y.
void ShowPointerCoordinates(mapctl::MapControl& mpCtrl, const MapDocumentState& doc,
                            QLineEdit& txtTbCoordinates, int x, int y);
// "View Position" of a station node: shows its pushpin and centres on it, or
// says "No position report available for station " and the call.
void ViewStationPosition(mapctl::MapControl& mpCtrl, StationTreeView& tree, StationStores& stores,
                         WindowHooks& window);
// "View Position" of the own station node.
void ViewMyPosition(mapctl::MapControl& mpCtrl, StationTreeView& tree, WindowHooks& window);
