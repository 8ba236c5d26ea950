#pragma once
// The window's shared state: its roles, owned here and handed by reference to
// the parts that use them, and the window's widgets that those parts take.
// The old names stay as references into the roles, for the window's own code
// and the tests.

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

  // ---- message lists ----
  StationTreeView*& tvMessageBoxes = lists.tvMessageBoxes;
  QTreeWidget*& lvMessageList = lists.lvMessageList;
  QTreeWidget*& lvSentList = lists.lvSentList;
  qint16& UnreadMessageCount = lists.UnreadMessageCount;
  MessageView* Messages = nullptr;
  MessageTraffic* Traffic = nullptr;

  // ---- the message menus and pop-ups the window builds ----
  QAction*& mnuSendMessage = lists.mnuSendMessage;
  QAction*& mnuPop1SendMsg = lists.mnuPop1SendMsg;
  QMenu*& mnuMsgPopup = lists.mnuMsgPopup;
  QMenu*& mnuMsgBoxPopup = lists.mnuMsgBoxPopup;
  QAction*& mnuMsgOpen = lists.mnuMsgOpen;
  QAction*& mnuMsgNew = lists.mnuMsgNew;
  QAction*& mnuMsgReply = lists.mnuMsgReply;
  QAction*& mnuMsgSendAgain = lists.mnuMsgSendAgain;
  QAction*& mnuMsgForward = lists.mnuMsgForward;
  QAction*& mnuMsgDelete = lists.mnuMsgDelete;
  QAction*& mnuMsgDeleteAll = lists.mnuMsgDeleteAll;
  QAction*& mnuMsgLocate = lists.mnuMsgLocate;
  QAction*& mnuMsgboxOptions = lists.mnuMsgboxOptions;
  QAction*& mnuMsgboxNewMsg = lists.mnuMsgboxNewMsg;
  QAction*& mnuMsgboxClear = lists.mnuMsgboxClear;

  // ---- own station and beacons ----
  bool& MyPositionComplete = beacons.MyPositionComplete;
  bool& MyWeatherComplete = beacons.MyWeatherComplete;
  qint32& PositionBeaconInterval = beacons.PositionBeaconInterval;
  qint32& WeatherBeaconInterval = beacons.WeatherBeaconInterval;
  qint32& PositionBeaconCount = beacons.PositionBeaconCount;
  qint32& WeatherBeaconCount = beacons.WeatherBeaconCount;
  BeaconTickGuard& beaconTick = beacons.beaconTick;

 protected:
  WindowRoles() = default;
  ~WindowRoles() = default;
  WindowRoles(const WindowRoles&) = delete;
  WindowRoles& operator=(const WindowRoles&) = delete;
};
