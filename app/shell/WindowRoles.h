#pragma once
// The window's shared state: its roles, owned here and handed by reference to
// the parts that use them, and the window's widgets that those parts take.

#include <MapControl.h>

#include <QHash>
#include <QString>

#include "map/LinkState.h"
#include "map/MapDocumentState.h"
#include "map/OwnFix.h"
#include "map/StationStores.h"
#include "map/Tracks.h"
#include "messaging/Beacons.h"
#include "messaging/MessageLists.h"
#include "stations/StationStore.h"

class QAction;
class QLineEdit;
class QMenu;
class QTreeWidget;
class MessageTraffic;
class MessageView;
class StationTreeView;
class StatusBarPanels;
class frmGpsPanel;

class WindowRoles {
 public:
  // ---- widgets ----
  mapctl::MapControl* mpCtrl = nullptr;
  StationTreeView* tvStationList = nullptr;
  StatusBarPanels* sbStatusBar = nullptr;
  QLineEdit* txtTbCoordinates = nullptr;
  frmGpsPanel* gpsPanel = nullptr;  // created hidden by its first refresh

  // ---- the roles ----
  LinkState links;
  OwnFix fix;
  MapDocumentState mapDoc;
  StationStores stores;
  MessageLists lists;
  BeaconState beacons;

  // ---- message lists ----
  MessageView* Messages = nullptr;
  MessageTraffic* Traffic = nullptr;

 protected:
  WindowRoles() = default;
  ~WindowRoles() = default;
  WindowRoles(const WindowRoles&) = delete;
  WindowRoles& operator=(const WindowRoles&) = delete;
};
