#pragma once
// The message side of the window: the message tree, the inbox and sent
// lists, their menus and pop-ups, and the count of unread messages. The
// inbox sets the count; whoever shows it hears `unreadChanged`.

#include <QObject>
#include <QtGlobal>

class QAction;
class QMenu;
class QTreeWidget;
class StationTreeView;

class MessageLists : public QObject {
  Q_OBJECT
 public:
  MessageLists() = default;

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

  void SetUnreadMessageCount(qint16 n);

 signals:
  void unreadChanged(int n);
};
