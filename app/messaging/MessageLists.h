#pragma once
// The message side of the window: the message tree, the inbox and sent
// lists, their menus and pop-ups, and the count of unread messages (the
// inbox keeps it and shows it in the tree's node texts).

#include <QtGlobal>

class QAction;
class QMenu;
class QTreeWidget;
class StationTreeView;

struct MessageLists {
  StationTreeView* tvMessageBoxes = nullptr;
  QTreeWidget* lvMessageList = nullptr;
  QTreeWidget* lvSentList = nullptr;
  qint16 UnreadMessageCount = 0;

  // The message menus and pop-ups the window builds.
  QAction* mnuSendMessage = nullptr;
  QAction* mnuPop1SendMsg = nullptr;
  QMenu *mnuMsgPopup = nullptr, *mnuMsgBoxPopup = nullptr;
  QAction *mnuMsgOpen = nullptr, *mnuMsgNew = nullptr, *mnuMsgReply = nullptr,
          *mnuMsgSendAgain = nullptr, *mnuMsgForward = nullptr, *mnuMsgDelete = nullptr,
          *mnuMsgDeleteAll = nullptr, *mnuMsgLocate = nullptr;
  QAction *mnuMsgboxOptions = nullptr, *mnuMsgboxNewMsg = nullptr, *mnuMsgboxClear = nullptr;
};
