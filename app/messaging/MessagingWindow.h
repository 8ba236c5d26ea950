#pragma once
// What messages, beacons and the report dialogs work on: the map side of the
// window, its message lists and menus, the beacon state and the transmitter.
// The main window is one.

#include <QtGlobal>

#include "map/MapWindow.h"
#include "messaging/Beacons.h"
#include "messaging/TransmitPacket.h"

class QAction;
class QMenu;
class QTreeWidget;
class MessageTraffic;
class MessageView;

class MessagingWindow : public MapWindow {
 public:
  // ---- message lists ----
  StationTreeView* tvMessageBoxes = nullptr;
  QTreeWidget* lvMessageList = nullptr;
  QTreeWidget* lvSentList = nullptr;
  qint16 UnreadMessageCount = 0;
  MessageView* Messages = nullptr;
  MessageTraffic* Traffic = nullptr;

  // ---- the message menus and pop-ups the window builds ----
  QAction* mnuSendMessage = nullptr;
  QAction* mnuPop1SendMsg = nullptr;
  QMenu *mnuMsgPopup = nullptr, *mnuMsgBoxPopup = nullptr;
  QAction *mnuMsgOpen = nullptr, *mnuMsgNew = nullptr, *mnuMsgReply = nullptr,
          *mnuMsgSendAgain = nullptr, *mnuMsgForward = nullptr, *mnuMsgDelete = nullptr,
          *mnuMsgDeleteAll = nullptr, *mnuMsgLocate = nullptr;
  QAction *mnuMsgboxOptions = nullptr, *mnuMsgboxNewMsg = nullptr, *mnuMsgboxClear = nullptr;

  // ---- own station and beacons ----
  bool MyPositionComplete = false;
  bool MyWeatherComplete = false;
  qint32 PositionBeaconInterval = 0, WeatherBeaconInterval = 0;  // 15-second ticks
  qint32 PositionBeaconCount = 0, WeatherBeaconCount = 0;
  BeaconTickGuard beaconTick;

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
