/*
 * Holds the message side of the main window: pointers to the message tree, the inbox and sent
 * lists, and the message menus and pop-up actions, together with the unread count. Each pointer is
 * set once through its setter and read back through the matching getter. The class stores only
 * what it is given; it never creates or deletes the widgets or actions.
 */
#pragma once
// The message side of the window: the message tree, the inbox and sent
// lists, their menus and pop-ups, and the count of unread messages (the
// inbox keeps it and shows it in the tree's node texts).

#include <QtGlobal>

class QAction;
class QMenu;
class QTreeWidget;
class StationTreeView;

// Every pointer is null until its setter is called, so a caller that reads one before the window
// has built it gets null.
class MessageLists {
 public:
  StationTreeView* tvMessageBoxes() const { return tvMessageBoxes_; }
  QTreeWidget* lvMessageList() const { return lvMessageList_; }
  QTreeWidget* lvSentList() const { return lvSentList_; }
  void SetMessageBoxes(StationTreeView* w) { tvMessageBoxes_ = w; }
  void SetMessageList(QTreeWidget* w) { lvMessageList_ = w; }
  void SetSentList(QTreeWidget* w) { lvSentList_ = w; }
  // The count is a 16-bit value that starts at 0; the inline setter stores it without any check.
  qint16 UnreadMessageCount() const { return UnreadMessageCount_; }
  void SetUnreadMessageCount(qint16 count) { UnreadMessageCount_ = count; }

  // The message menus and pop-ups the window builds.
  QAction* mnuSendMessage() const { return mnuSendMessage_; }
  QAction* mnuPop1SendMsg() const { return mnuPop1SendMsg_; }
  QMenu* mnuMsgPopup() const { return mnuMsgPopup_; }
  QMenu* mnuMsgBoxPopup() const { return mnuMsgBoxPopup_; }
  QAction* mnuMsgOpen() const { return mnuMsgOpen_; }
  QAction* mnuMsgNew() const { return mnuMsgNew_; }
  QAction* mnuMsgReply() const { return mnuMsgReply_; }
  QAction* mnuMsgSendAgain() const { return mnuMsgSendAgain_; }
  QAction* mnuMsgForward() const { return mnuMsgForward_; }
  QAction* mnuMsgDelete() const { return mnuMsgDelete_; }
  QAction* mnuMsgDeleteAll() const { return mnuMsgDeleteAll_; }
  QAction* mnuMsgLocate() const { return mnuMsgLocate_; }
  QAction* mnuMsgboxOptions() const { return mnuMsgboxOptions_; }
  QAction* mnuMsgboxNewMsg() const { return mnuMsgboxNewMsg_; }
  QAction* mnuMsgboxClear() const { return mnuMsgboxClear_; }
  void SetSendMessage(QAction* w) { mnuSendMessage_ = w; }
  void SetPop1SendMsg(QAction* w) { mnuPop1SendMsg_ = w; }
  void SetMsgPopup(QMenu* w) { mnuMsgPopup_ = w; }
  void SetMsgBoxPopup(QMenu* w) { mnuMsgBoxPopup_ = w; }
  void SetMsgOpen(QAction* w) { mnuMsgOpen_ = w; }
  void SetMsgNew(QAction* w) { mnuMsgNew_ = w; }
  void SetMsgReply(QAction* w) { mnuMsgReply_ = w; }
  void SetMsgSendAgain(QAction* w) { mnuMsgSendAgain_ = w; }
  void SetMsgForward(QAction* w) { mnuMsgForward_ = w; }
  void SetMsgDelete(QAction* w) { mnuMsgDelete_ = w; }
  void SetMsgDeleteAll(QAction* w) { mnuMsgDeleteAll_ = w; }
  void SetMsgLocate(QAction* w) { mnuMsgLocate_ = w; }
  void SetMsgboxOptions(QAction* w) { mnuMsgboxOptions_ = w; }
  void SetMsgboxNewMsg(QAction* w) { mnuMsgboxNewMsg_ = w; }
  void SetMsgboxClear(QAction* w) { mnuMsgboxClear_ = w; }

 private:
  // Not owned, as is every pointer below; no destructor here deletes them.
  StationTreeView* tvMessageBoxes_ = nullptr;
  QTreeWidget* lvMessageList_ = nullptr;
  QTreeWidget* lvSentList_ = nullptr;
  qint16 UnreadMessageCount_ = 0;
  QAction* mnuSendMessage_ = nullptr;
  QAction* mnuPop1SendMsg_ = nullptr;
  QMenu* mnuMsgPopup_ = nullptr;
  QMenu* mnuMsgBoxPopup_ = nullptr;
  QAction* mnuMsgOpen_ = nullptr;
  QAction* mnuMsgNew_ = nullptr;
  QAction* mnuMsgReply_ = nullptr;
  QAction* mnuMsgSendAgain_ = nullptr;
  QAction* mnuMsgForward_ = nullptr;
  QAction* mnuMsgDelete_ = nullptr;
  QAction* mnuMsgDeleteAll_ = nullptr;
  QAction* mnuMsgLocate_ = nullptr;
  QAction* mnuMsgboxOptions_ = nullptr;
  QAction* mnuMsgboxNewMsg_ = nullptr;
  QAction* mnuMsgboxClear_ = nullptr;
};
