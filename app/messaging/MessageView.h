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

class QTreeWidget;
class QTreeWidgetItem;
class MessagingWindow;
class MessageTraffic;
class ListFollower;

class MessageView : public QObject {
  Q_OBJECT
 public:
  explicit MessageView(MessagingWindow* form);
  // Stops watching the window's lists (the window goes before they do).
  void StopWatching();

  void SetTraffic(MessageTraffic* traffic) { traffic_ = traffic; }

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
  void LoadInbox();   // never fails
  void SaveInbox();   // never fails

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

  MessagingWindow* form_;
  MessageTraffic* traffic_ = nullptr;
  ListFollower* inboxFollower_;
  SortState inboxSort_, sentSort_;
  QString clearTarget_;  // node under the last folder pop-up
};

// Shutdown's save of both message lists ("Inbox.txt", "Sent.txt"); never
// fails.
void SaveInbox(MessagingWindow& form);
