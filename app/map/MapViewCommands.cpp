#include "map/MapViewCommands.h"

#include <MapControl.h>

#include <QAction>
#include <QLineEdit>

#include "core/MessageBox.h"
#include "core/Settings.h"
#include "map/MapCoordinates.h"
#include "map/MapPushpins.h"
#include "map/MapWindow.h"
#include "stations/StationTree.h"
#include "CaughtFailure.h"

namespace {

// A station node: one with a parent and a grandparent.
StationTreeItem SelectedStationNode(MapWindow& form) {
  const StationTreeItem node = form.tvStationList->currentItem();
  if (!node || !node.parent() || !node.parent().parent()) return {};
  return node;
}

}  // namespace

void ShowPointerCoordinates(MapWindow& form, int x, int y) {
  MapReference ref;
  ref.dPoleDistance = form.PoleDistance;
  ref.dHalfPoleDistance = form.HalfPoleDistance;
  ref.dPi = form.PiValue;
  form.txtTbCoordinates->setText(MapCoordinatesText(*form.mpCtrl, ref, x, y));
}

void ViewStationPosition(MapWindow& form) {
  const StationTreeItem node = SelectedStationNode(form);
  if (!node) return;
  const QString source = node.parent().parent().Key();
  const QString call = node.text(0);
  try {
    if (!ShowStationPosition(*form.mpCtrl, form.Stations, source, call)) {
      ShowMessage(form.WindowWidget(), QStringLiteral("No position report available for station ") + call);
      return;
    }
    if (const StationTreeItem still = form.tvStationList->currentItem(); still == node)
      form.tvStationList->SetNodeBold(node, false);
    form.ShowMapView();
  } catch (...) {
    kcommon::LogCaughtFailure("showing a station on the map");
  }
}

void ViewMyPosition(MapWindow& form) {
  if (!SelectedStationNode(form)) return;
  try {
    ShowMyPosition(*form.mpCtrl, AppSettings.Item(QStringLiteral("Lat")),
                   AppSettings.Item(QStringLiteral("Lon")), AppSettings.Item(QStringLiteral("Call")));
    form.ShowMapView();
  } catch (...) {
    kcommon::LogCaughtFailure("showing the own position");
  }
}

