#pragma once
// The message view of the main window: the folder tree "Messages" / "Inbox"
// / "Sent", the inbox and sent lists with their sorting, pop-up menus and
// commands, the unread count in the node texts, and the message files read
// at start-up and written at exit.

#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <functional>

#include "stations/StationStore.h"

class QTreeWidget;
class QTreeWidgetItem;
class LinkState;
class ListFollower;
class MessageLists;
class StatusBarPanels;
class WindowHooks;
namespace mapctl {
class MapControl;
}

class MessageView : public QObject {
  Q_OBJECT
 public:
  // On the window's message lists and menus; the links' state decides Send
  // Again, the map and the station store Locate Sender.
  MessageView(MessageLists& lists, const LinkState& links, mapctl::MapControl& mpCtrl,
              StationStore& stations, StatusBarPanels& sbStatusBar, WindowHooks& window);
  // Stops watching the window's lists (the window goes before they do).
  void StopWatching();

  // ---- rows ----
  // Adds a row at the end (then in sort order while the list is sorted).
  QTreeWidgetItem* AddInboxRow(const QStringList& cells, bool bold, const QString& icon);
  QTreeWidgetItem* AddSentRow(const QStringList& cells, bool bold, const QString& icon);
  // Keeps the inbox on its newest rows while the operator stays at its end.
  ListFollower& InboxFollower() { return *inboxFollower_; }
  // "Sent Items", or "Sent Items (n)" with n rows.
  void RefreshSentNode();
  // Opens the settings on their "Message" tab (the window sets it).
  std::function<void()> ShowMessageOptions;

  // The unread count is the number of bold inbox rows: "Inbox (n)", and
  // "Messages (n)" while the root is collapsed; without unread rows, and on
  // the open root, the plain texts.
  void RefreshUnreadCount();
  // The same after one new bold inbox row, without counting them all.
  void CountNewUnread();

  // ---- message files ----
  // Fills the inbox and the sent list from Inbox.txt and Sent.txt. Throws
  // nothing: a file that cannot be read leaves its list empty and is noted
  // (NoteUnreadableFile), any other failure is logged on stderr.
  void LoadInbox();
  // Writes the inbox and the sent list to Inbox.txt and Sent.txt. Throws
  // nothing: a file that cannot be written is noted for the close to tell
  // (NoteSaveFailure), any other failure is logged on stderr.
  void SaveInbox();

  // ---- handlers ----
  void lvMessageList_ColumnClick(int column);
  void lvSentList_ColumnClick(int column);
  void lvMessageList_DblClick();
  void lvSentList_DblClick();
  void lvMessageList_KeyUp(int keyCode);
  void lvMessageList_GotFocus();  // reads the inbox
  void lvMessageList_MouseUp(Qt::MouseButton button, const QPoint& pos);
  void lvSentList_MouseUp(Qt::MouseButton button, const QPoint& pos);
  void tvMessageBoxes_NodeClick(const QString& key);
  void tvMessageBoxes_MouseUp(Qt::MouseButton button, const QPoint& pos);
  void mnuMsgOpen_Click();
  void mnuMsgDelete_Click();
  void mnuMsgDeleteAll_Click();
  void mnuMsgboxClear_Click();
  void mnuMsgboxOptions_Click();
  void mnuMsgLocate_Click();

  // Sets the items of the lists' pop-up for a right click over `row` (or
  // empty space) of `list`; the pop-up then shows at the pointer.
  void PrepareMsgPopup(QTreeWidget* list, QTreeWidgetItem* row);
  // The same for the folder tree's pop-up over the node `key` ("" for none).
  void PrepareMsgBoxPopup(const QString& key);

  // Tests: the pop-ups are prepared but not shown.
  bool showPopups = true;

 signals:
  // The open message dialog's Reply: compose a reply to the open message.
  void composeAsked();
  // F9 in the inbox: reply to the selected message.
  void replyAsked();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowUnreadCount(int n);
  int countedRows_ = -1;  // inbox rows when the unread count was made
  struct SortState {
    bool sorted = false;
    int column = 0;
    Qt::SortOrder order = Qt::AscendingOrder;
  };
  void ColumnClick(QTreeWidget* list, SortState& state, int column);
  // The row at which a new row with these cells keeps the list in its sort
  // order; -1 (the end) while the list is not sorted.
  static int SortedPosition(const QTreeWidget* list, const SortState& state,
                            const QStringList& cells);
  void OpenRow(QTreeWidget* list, bool inbox);
  // A right click over a list selects the row under the pointer and opens
  // the pop-up.
  void ListMouseUp(QTreeWidget* list, Qt::MouseButton button, const QPoint& pos);
  void DeleteAllRows(bool inbox);
  QTreeWidget* ListOnScreen() const;
  void SetNodeText(const QString& key, const QString& text);

  MessageLists& lists_;
  const LinkState& links_;
  mapctl::MapControl& mpCtrl_;
  StationStore& stations_;
  StatusBarPanels& sbStatusBar_;
  WindowHooks& window_;
  ListFollower* inboxFollower_;
  SortState inboxSort_, sentSort_;
  QString clearTarget_;  // node under the last folder pop-up
};
