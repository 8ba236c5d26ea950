#include "map/MapViewCommands.h"

#include <MapControl.h>

#include <QAction>
#include <QLineEdit>

#include "core/MessageBox.h"
#include "core/Settings.h"
#include "map/MapCoordinates.h"
#include "map/MapPushpins.h"
#include "shell/frmMain.h"

namespace {

// A station node: one with a parent and a grandparent.
StationTreeItem SelectedStationNode(frmMain& form) {
  const StationTreeItem node = form.tvStationList->currentItem();
  if (!node || !node.parent() || !node.parent().parent()) return {};
  return node;
}

}  // namespace

void ShowPointerCoordinates(frmMain& form, int x, int y) {
  MapReference ref;
  ref.dPoleDistance = form.PoleDistance;
  ref.dHalfPoleDistance = form.HalfPoleDistance;
  ref.dPi = form.PiValue;
  form.txtTbCoordinates->setText(MapCoordinatesText(*form.mpCtrl, ref, x, y));
}

void ViewStationPosition(frmMain& form) {
  const StationTreeItem node = SelectedStationNode(form);
  if (!node) return;
  const QString source = node.parent().parent().Key();
  const QString call = node.text(0);
  try {
    if (!ShowStationPosition(*form.mpCtrl, form.Stations, source, call)) {
      ShowMessage(&form, QStringLiteral("No position report available for station ") + call);
      return;
    }
    if (const StationTreeItem still = form.tvStationList->currentItem(); still == node)
      form.tvStationList->SetNodeBold(node, false);
    form.ShowMapView();
  } catch (...) {
  }
}

void ViewMyPosition(frmMain& form) {
  if (!SelectedStationNode(form)) return;
  try {
    ShowMyPosition(*form.mpCtrl, AppSettings.Item(QStringLiteral("Lat")),
                   AppSettings.Item(QStringLiteral("Lon")), AppSettings.Item(QStringLiteral("Call")));
    form.ShowMapView();
  } catch (...) {
  }
}

void ConnectMapViewCommands(frmMain& form) {
  frmMain* f = &form;
  QObject::connect(form.mpCtrl, &mapctl::MapControl::mouseMoved, f,
                   [f](int, int, int x, int y) { ShowPointerCoordinates(*f, x, y); });
  QObject::connect(form.mnuViewPosition, &QAction::triggered, f, [f] { ViewStationPosition(*f); });
  QObject::connect(form.mnuViewMyPosition, &QAction::triggered, f, [f] { ViewMyPosition(*f); });
}
