#pragma once
// What the map's commands work on: the window's map, tree and status bar, the
// station stores, the own fix and the map document's state. The main window
// is one; it fills the widgets as it builds them and answers the few things
// only it can do.

#include <MapControl.h>

#include <QHash>
#include <QString>

#include "map/StationRemoval.h"
#include "map/Tracks.h"
#include "stations/StationStore.h"

class QLineEdit;
class QWidget;
class StationTreeView;
class StatusBarPanels;
class frmGpsPanel;

class MapWindow {
 public:
  // ---- widgets ----
  mapctl::MapControl* mpCtrl = nullptr;
  StationTreeView* tvStationList = nullptr;
  StatusBarPanels* sbStatusBar = nullptr;
  QLineEdit* txtTbCoordinates = nullptr;
  frmGpsPanel* gpsPanel = nullptr;  // created hidden by its first refresh

  // ---- links and the own fix ----
  bool bSerialConnected = false;
  bool bSocketConnected = false;
  bool bServerConnected = false;
  bool bGpsConnected = false;
  bool bValidFix = false;
  bool bSameLatLon = false;  // the last fix repeated the position before it
  double currentLat = -1.0;
  double currentLon = -1.0;

  // ---- map document and pointer ----
  QString sMainMapFile;
  qint32 lMapRegion = 0;
  qint32 mousePtr = 0;
  qint32 TrackedLabelState = 1;
  double PoleDistance = 0, HalfPoleDistance = 0, PiValue = 0;
  mapctl::Location NorthPoleLocation, EquatorWestLocation;
  double MyPhgRange = 0;  // own PHG range, miles
  mapctl::Shape MyRangeCircle;

  // Per-source stores: source -> call as received -> value.
  StationStore Stations;
  QHash<QString, QHash<QString, double>> PhgRanges;
  QHash<QString, QHash<QString, mapctl::Shape>> RangeCircles;
  // Per source: call upper-cased and trimmed -> breadcrumbs / track lines,
  // oldest first.
  TrackPinTables TrackPins;
  TrackLineTables TrackLines;

  // ---- what the window does ----
  // The window itself: owner of dialogs and tool windows, holder of the caption.
  virtual QWidget* WindowWidget() = 0;
  virtual void ShowMapView() = 0;
  // What taking reports away works on.
  virtual const RemovalParts& Removal() = 0;
  // Rewrites the own position's tree nodes after a new fix.
  virtual void UpdateMyPositionNodes() = 0;
  // The GPS panel was closed: its View menu item follows.
  virtual void UncheckViewGpsPanelMenu() = 0;

 protected:
  MapWindow() = default;
  ~MapWindow() = default;
  MapWindow(const MapWindow&) = delete;
  MapWindow& operator=(const MapWindow&) = delete;
};
