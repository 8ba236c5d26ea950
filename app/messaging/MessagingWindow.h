#pragma once
// What messages, beacons and the report dialogs work on: the map side of the
// window, its message lists and menus, the beacon state and the transmitter.
// The main window is one.

#include <QtGlobal>

#include "map/MapWindow.h"
#include "messaging/Beacons.h"
#include "messaging/MessageLists.h"
#include "messaging/TransmitPacket.h"

class QAction;
class QMenu;
class QTreeWidget;
class MessageTraffic;
class MessageView;

class MessagingWindow : public MapWindow {
 public:
  // ---- the roles ----
  MessageLists lists;
  BeaconState beacons;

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

  // ---- transmission ----
  virtual Transmitter& transmitter() = 0;
  // Sends a packet on the chosen links that are up, one transmission at a
  // time (a send asked for during another runs after it); `done` gets the
  // outcome.
  void TransmitPacket(const OutgoingPacket& packet, const LinkChoice& links,
                      TransmitDone done = {}) {
    transmitter().TransmitPacket(packet, links, std::move(done));
  }

 protected:
  MessagingWindow() = default;
  ~MessagingWindow() = default;
};

// The program's main window as the report dialogs see it: none before the
// window sets the lookup, or while the lookup finds none.
MessagingWindow* MainMessagingWindow();
void SetMainWindowLookup(MessagingWindow* (*lookup)());
