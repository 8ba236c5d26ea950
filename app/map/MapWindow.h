#pragma once
// What the map's commands work on: the window's map, tree and status bar, the
// station stores, the own fix and the map document's state. The main window
// is one; it fills the widgets as it builds them and answers the few things
// only it can do.

#include <MapControl.h>

#include <QHash>
#include <QString>

#include "map/LinkState.h"
#include "map/MapDocumentState.h"
#include "map/OwnFix.h"
#include "map/StationRemoval.h"
#include "map/StationStores.h"
#include "map/Tracks.h"
#include "map/WindowHooks.h"
#include "stations/StationStore.h"

class QLineEdit;
class QWidget;
class StationTreeView;
class StatusBarPanels;
class frmGpsPanel;

class MapWindow : public WindowHooks {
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

  // ---- links and the own fix ----
  bool& bSerialConnected = links.bSerialConnected;
  bool& bSocketConnected = links.bSocketConnected;
  bool& bServerConnected = links.bServerConnected;
  bool& bGpsConnected = links.bGpsConnected;
  bool& bValidFix = fix.bValidFix;
  bool& bSameLatLon = fix.bSameLatLon;
  double& currentLat = fix.currentLat;
  double& currentLon = fix.currentLon;

  // ---- map document and pointer ----
  QString& sMainMapFile = mapDoc.sMainMapFile;
  qint32& lMapRegion = mapDoc.lMapRegion;
  qint32& mousePtr = mapDoc.mousePtr;
  qint32& TrackedLabelState = mapDoc.TrackedLabelState;
  double& PoleDistance = mapDoc.PoleDistance;
  double& HalfPoleDistance = mapDoc.HalfPoleDistance;
  double& PiValue = mapDoc.PiValue;
  mapctl::Location& NorthPoleLocation = mapDoc.NorthPoleLocation;
  mapctl::Location& EquatorWestLocation = mapDoc.EquatorWestLocation;
  double& MyPhgRange = mapDoc.MyPhgRange;
  mapctl::Shape& MyRangeCircle = mapDoc.MyRangeCircle;

  StationStore& Stations = stores.Stations;
  QHash<QString, QHash<QString, double>>& PhgRanges = stores.PhgRanges;
  QHash<QString, QHash<QString, mapctl::Shape>>& RangeCircles = stores.RangeCircles;
  TrackPinTables& TrackPins = stores.TrackPins;
  TrackLineTables& TrackLines = stores.TrackLines;

 protected:
  MapWindow() = default;
  ~MapWindow() = default;
  MapWindow(const MapWindow&) = delete;
  MapWindow& operator=(const MapWindow&) = delete;
};
