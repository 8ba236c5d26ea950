/*
 * Backs the coordinates box under the map pointer and the station tree's two "View Position"
 * commands. Both commands act only on a node accepted by SelectedStationNode. The station command
 * takes the source from the node's grandparent and the call from its text, then leaves the map
 * work to MapPushpins. A failure thrown by the map is logged, and the command ends without
 * bringing the map view up.
 */
#include "map/MapViewCommands.h"

#include <MapControl.h>

#include <QAction>
#include <QLineEdit>

#include "core/MessageBox.h"
#include "core/Settings.h"
#include "map/MapCoordinates.h"
#include "map/MapPushpins.h"
#include "map/MapDocumentState.h"
#include "map/StationStores.h"
#include "map/WindowHooks.h"
#include "stations/StationTree.h"
#include "CaughtFailure.h"

namespace {

// A station node: one with a parent and a grandparent.
StationTreeItem SelectedStationNode(StationTreeView& tree) {
  const StationTreeItem node = tree.currentItem();
  // Source roots and their folders lack a grandparent, so they give an empty item and the command
  // does nothing.
  if (!node || !node.parent() || !node.parent().parent()) return {};
  return node;
}

}  // namespace

void ShowPointerCoordinates(mapctl::MapControl& mpCtrl, const MapDocumentState& doc,
                            QLineEdit& txtTbCoordinates, int x, int y) {
  txtTbCoordinates.setText(MapCoordinatesText(mpCtrl, doc.Reference(), x, y));
}

void ViewStationPosition(mapctl::MapControl& mpCtrl, StationTreeView& tree, StationStores& stores,
                         WindowHooks& window) {
  const StationTreeItem node = SelectedStationNode(tree);
  if (!node) return;
  const QString source = node.parent().parent().Key();
  const QString call = node.text(0);
  try {
    if (!ShowStationPosition(mpCtrl, stores.Stations(), source, call)) {
      ShowMessage(window.WindowWidget(), QStringLiteral("No position report available for station ") + call);
      return;
    }
    // The bold mark is cleared only when the same node is still current after the map calls.
    if (const StationTreeItem still = tree.currentItem(); still == node)
      tree.SetNodeBold(node, false);
    window.ShowMapView();
  } catch (...) {
    kcommon::LogCaughtFailure("showing a station on the map");
  }
}

void ViewMyPosition(mapctl::MapControl& mpCtrl, StationTreeView& tree, WindowHooks& window) {
  // The node only gates the command; the position and call come from the settings.
  if (!SelectedStationNode(tree)) return;
  try {
    ShowMyPosition(mpCtrl, AppSettings.Item(QStringLiteral("Lat")),
                   AppSettings.Item(QStringLiteral("Lon")), AppSettings.Item(QStringLiteral("Call")));
    window.ShowMapView();
  } catch (...) {
    kcommon::LogCaughtFailure("showing the own position");
  }
}

