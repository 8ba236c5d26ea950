/*
 * Drives the inbox and sent lists and the message-box tree on screen. Event filters on the lists
 * and their viewports route focus, key, double-click and right-click events to handlers, and menu
 * actions become the open, delete, clear, locate and options commands. Rows enter through
 * AddInboxRow and AddSentRow, which keep a header-sorted list in order via SortedPosition. The
 * unread count is stored in lists_ and shown on the Inbox and Messages nodes; countedRows_ records
 * the row count at the last count so that CountNewUnread can add one without a recount. LoadInbox
 * and SaveInbox move both lists to and from files in the program folder, noting failures instead
 * of passing them on, and compose and reply requests leave as signals.
 */
#include "messaging/MessageView.h"

#include <MapControl.h>

#include <algorithm>

#include <QAction>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QTreeWidget>

#include "core/MessageBox.h"
#include "core/RuntimeError.h"
#include "core/SaveFailures.h"
#include "core/StatusBarPanels.h"
#include "core/TextFile.h"
#include "map/MapPushpins.h"
#include "messaging/ListFollower.h"
#include "messaging/MessageFiles.h"
#include "messaging/MessageRows.h"
#include "map/LinkState.h"
#include "map/WindowHooks.h"
#include "messaging/MessageLists.h"
#include "messaging/frmOpenMessage.h"
#include "stations/StationTree.h"
#include "CaughtFailure.h"

namespace {

constexpr int kMessageColumn = 4;
constexpr int kMaxUnread = 32767;  // the count is 16 bits

// E.g. ("Inbox", 3) gives "Inbox (3)".
QString Counted(const QString& text, int n) { return QStringLiteral("%1 (%2)").arg(text).arg(n); }

}  // namespace

// Parented to the main window widget.
MessageView::MessageView(MessageLists& lists, const LinkState& links, mapctl::MapControl& mpCtrl,
                         StationStore& stations, StatusBarPanels& sbStatusBar, WindowHooks& window)
    : QObject(window.WindowWidget()),
      lists_(lists),
      links_(links),
      mpCtrl_(mpCtrl),
      stations_(stations),
      sbStatusBar_(sbStatusBar),
      window_(window),
      inboxFollower_(new ListFollower(lists.lvMessageList())) {
  for (QTreeWidget* list : {lists_.lvMessageList(), lists_.lvSentList()}) {
    // The widget's own sorting is off; rows are sorted only by header clicks through ColumnClick
    // and placed by SortedPosition, so a new row does not jump by itself.
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setSortingEnabled(false);
    // The message text takes the room that is left, not the short ID column.
    list->header()->setStretchLastSection(false);
    list->header()->setSectionResizeMode(kMessageColumn, QHeaderView::Stretch);
    // Filters both the list, which gets focus and key events, and its viewport, which gets the
    // mouse events.
    list->installEventFilter(this);
    list->viewport()->installEventFilter(this);
  }
  connect(lists_.lvMessageList()->header(), &QHeaderView::sectionClicked, this,
          [this](int column) { lvMessageList_ColumnClick(column); });
  connect(lists_.lvSentList()->header(), &QHeaderView::sectionClicked, this,
          [this](int column) { lvSentList_ColumnClick(column); });
  connect(lists_.tvMessageBoxes(), &StationTreeView::itemClicked, this,
          [this](const StationTreeItem& item) { tvMessageBoxes_NodeClick(item.Key()); });
  // The tree's viewport is watched for right-clicks that open the box popup.
  lists_.tvMessageBoxes()->viewport()->installEventFilter(this);
  // Expanding or collapsing the root changes whether the root itself shows the unread count.
  for (auto signal : {&StationTreeView::itemExpanded, &StationTreeView::itemCollapsed})
    connect(lists_.tvMessageBoxes(), signal, this, [this](const StationTreeItem& node) {
      if (node.Key() == QLatin1String("Messages")) RefreshUnreadCount();
    });
  connect(lists_.mnuMsgOpen(), &QAction::triggered, this, [this] { mnuMsgOpen_Click(); });
  connect(lists_.mnuMsgDelete(), &QAction::triggered, this, [this] { mnuMsgDelete_Click(); });
  connect(lists_.mnuMsgDeleteAll(), &QAction::triggered, this, [this] { mnuMsgDeleteAll_Click(); });
  connect(lists_.mnuMsgboxClear(), &QAction::triggered, this, [this] { mnuMsgboxClear_Click(); });
  connect(lists_.mnuMsgboxOptions(), &QAction::triggered, this,
          [this] { mnuMsgboxOptions_Click(); });
  connect(lists_.mnuMsgLocate(), &QAction::triggered, this, [this] { mnuMsgLocate_Click(); });
}

void MessageView::StopWatching() {
  for (QTreeWidget* list : {lists_.lvMessageList(), lists_.lvSentList()}) {
    list->removeEventFilter(this);
    list->viewport()->removeEventFilter(this);
  }
  lists_.tvMessageBoxes()->viewport()->removeEventFilter(this);
}

// Only observes: the base class result lets every event go on to the widget.
bool MessageView::eventFilter(QObject* watched, QEvent* event) {
  QTreeWidget* inbox = lists_.lvMessageList();
  QTreeWidget* sent = lists_.lvSentList();
  const QEvent::Type type = event->type();
  // Focus on the inbox marks all its rows read.
  if (watched == inbox && type == QEvent::FocusIn) {
    lvMessageList_GotFocus();
  } else if (watched == inbox && type == QEvent::KeyRelease) {
    lvMessageList_KeyUp(static_cast<QKeyEvent*>(event)->key());
  } else if (watched == inbox->viewport() || watched == sent->viewport()) {
    const bool isInbox = watched == inbox->viewport();
    if (type == QEvent::MouseButtonDblClick) {
      // Let the list select the row under the pointer first.
      QTimer::singleShot(0, this, [this, isInbox] {
        isInbox ? lvMessageList_DblClick() : lvSentList_DblClick();
      });
    } else if (type == QEvent::MouseButtonRelease) {
      auto* me = static_cast<QMouseEvent*>(event);
      const QPoint pos = me->position().toPoint();
      isInbox ? lvMessageList_MouseUp(me->button(), pos) : lvSentList_MouseUp(me->button(), pos);
    }
  } else if (watched == lists_.tvMessageBoxes()->viewport() && type == QEvent::MouseButtonRelease) {
    auto* me = static_cast<QMouseEvent*>(event);
    tvMessageBoxes_MouseUp(me->button(), me->position().toPoint());
  }
  return QObject::eventFilter(watched, event);
}

// ---------------------------------------------------------------- rows

QTreeWidgetItem* MessageView::AddInboxRow(const QStringList& cells, bool bold,
                                           const QString& icon) {
  // Position -1 appends, as long as the list was never sorted by a header click.
  return AppendMessageRow(lists_.lvMessageList(), cells, bold, icon,
                          SortedPosition(lists_.lvMessageList(), inboxSort_, cells));
}

QTreeWidgetItem* MessageView::AddSentRow(const QStringList& cells, bool bold, const QString& icon) {
  return AppendMessageRow(lists_.lvSentList(), cells, bold, icon,
                          SortedPosition(lists_.lvSentList(), sentSort_, cells));
}

// A node that is not in the tree is skipped.
void MessageView::SetNodeText(const QString& key, const QString& text) {
  if (const StationTreeItem node = lists_.tvMessageBoxes()->Node(key))
    lists_.tvMessageBoxes()->SetNodeText(node, text);
}

void MessageView::RefreshSentNode() {
  // E.g. 3 rows give "Sent Items (3)"; an empty list gives the plain caption.
  const int n = lists_.lvSentList()->topLevelItemCount();
  SetNodeText(QStringLiteral("Sent"), n > 0 ? Counted(QStringLiteral("Sent Items"), n)
                                            : QStringLiteral("Sent Items"));
}

void MessageView::RefreshUnreadCount() {
  int n = 0;
  // Stops at kMaxUnread, so the 16-bit stored count cannot overflow.
  for (const QTreeWidgetItem* row : MessageRows(lists_.lvMessageList()))
    if (IsMessageRowBold(row) && n < kMaxUnread) ++n;
  ShowUnreadCount(n);
}

void MessageView::CountNewUnread() {
  // Counted in full when other rows came meanwhile.
  if (lists_.lvMessageList()->topLevelItemCount() != countedRows_ + 1) {
    RefreshUnreadCount();
    return;
  }
  // E.g. a stored count of 4 and a list grown from 10 to 11 rows shows 5.
  ShowUnreadCount(std::min<int>(lists_.UnreadMessageCount() + 1, kMaxUnread));
}

void MessageView::ShowUnreadCount(int n) {
  // Recorded on every shown count, so each path resets the baseline that CountNewUnread compares
  // against.
  countedRows_ = lists_.lvMessageList()->topLevelItemCount();
  // Both callers keep n at most kMaxUnread, so the cast keeps its value.
  lists_.SetUnreadMessageCount(qint16(n));
  auto text = [n](const QString& plain) { return n > 0 ? Counted(plain, n) : plain; };
  SetNodeText(QStringLiteral("Inbox"), text(QStringLiteral("Inbox")));
  // An open root leaves the count to its children.
  const StationTreeItem root = lists_.tvMessageBoxes()->Node(QStringLiteral("Messages"));
  if (root)
    lists_.tvMessageBoxes()->SetNodeText(
        root, root.isExpanded() ? QStringLiteral("Messages") : text(QStringLiteral("Messages")));
}

// ---------------------------------------------------------------- files

void MessageView::LoadInbox() {
  // A file that is there but cannot be read is noted; its list starts empty
  // and the file is left as it is at exit.
  auto read = [](const QString& name, bool withBold) {
    const QString path = ProgramFolderPath(name);
    try {
      // Other failures are only logged, and that list starts empty.
      return ReadOrNote(path, [&] { return ReadMessageFile(path, withBold); });
    } catch (...) {
      kcommon::LogCaughtFailure("reading a message file");
    }
    return QList<StoredMessage>();
  };
  for (const StoredMessage& row : read(kInboxFile, false)) {
    // Loaded inbox rows are never bold and get no icon; sent rows keep their stored bold state.
    QTreeWidgetItem* item = AddInboxRow(row.cells, false, QString());
    if (!item) continue;
    // The stored line marks the row as coming from the file, which lets a failed save name only
    // the rows of this run.
    SetMessageRowLine(item, row.line);
    // A message sent again after a restart is still a repeat.
    const QDateTime arrived = MessageTimeFromText(row.cells.value(3));
    if (arrived.isValid()) SetMessageRowArrival(item, arrived.toUTC());
  }
  for (const StoredMessage& row : read(kSentFile, true))
    if (QTreeWidgetItem* item = AddSentRow(row.cells, row.bold, QString())) SetMessageRowLine(item, row.line);
}

namespace {

// The rows of this run (no line of the file behind them), for the close to
// name when their file could not be written.
QString NewRowsText(const QList<StoredMessage>& rows, const QString& kind, const QString& party) {
  // At most five rows are named; e.g. 7 new rows give five named and "; and 2 more".
  constexpr int kNamed = 5;
  QStringList named;
  int count = 0;
  for (const StoredMessage& row : rows) {
    // Rows with a file line were loaded, not made this run, and are skipped.
    if (!row.line.isEmpty()) continue;
    if (++count <= kNamed)
      named << QStringLiteral("%1 %2: \"%3\"").arg(party, row.cells.value(0), row.cells.value(4));
  }
  // Empty when every row came from the file, so the note names no rows.
  if (count == 0) return {};
  QString text = QStringLiteral("Not saved: the %1 this run (%2): ").arg(kind).arg(count) +
                 named.join(QStringLiteral("; "));
  if (count > kNamed) text += QStringLiteral("; and %1 more").arg(count - kNamed);
  return text;
}

}  // namespace

void MessageView::SaveInbox() {
  auto save = [](const QTreeWidget* list, const QString& name, bool withBold) {
    const QString path = ProgramFolderPath(name);
    QList<StoredMessage> rows;
    try {
      for (const QTreeWidgetItem* item : MessageRows(list))
        rows.append({MessageRowCells(item), IsMessageRowBold(item), MessageRowLine(item)});
      WriteMessageFile(rows, path, withBold);
    } catch (const RuntimeError& e) {
      // An empty list whose file is not there has nothing to delete.
      if (e.Number() == kErrFileNotFound) return;
      // Each list gets its own note, and the sent list is still tried after the inbox fails.
      NoteSaveFailure({(withBold ? QStringLiteral("The sent list could not be saved to ")
                                 : QStringLiteral("The inbox could not be saved to ")) +
                           path + QStringLiteral("."),
                       QString::fromStdString(e.Description()),
                       withBold ? NewRowsText(rows, QStringLiteral("messages sent"), QStringLiteral("to"))
                                : NewRowsText(rows, QStringLiteral("messages received"), QStringLiteral("from"))});
    } catch (...) {
      // Any other failure is only logged; no save note is made.
      kcommon::LogCaughtFailure("saving a message file");
    }
  };
  save(lists_.lvMessageList(), kInboxFile, false);
  save(lists_.lvSentList(), kSentFile, true);
}

// ---------------------------------------------------------------- sorting

void MessageView::ColumnClick(QTreeWidget* list, SortState& state, int column) {
  // The order flips on every click, also when the column changes, and the list is sorted at once.
  state.sorted = true;
  state.column = column;
  state.order = state.order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
  list->sortItems(column, state.order);
  // All headers are cleared first, so only the sorted column shows an arrow.
  for (int i = 0; i < kMessageCells; ++i) SetHeaderIcon(list, i, QString());
  SetHeaderIcon(list, column,
                state.order == Qt::DescendingOrder ? QStringLiteral("Down") : QStringLiteral("Up"));
}

int MessageView::SortedPosition(const QTreeWidget* list, const SortState& state,
                                const QStringList& cells) {
  // -1 tells AppendMessageRow to add at the end.
  if (!state.sorted) return -1;
  // Where a stable sort puts a row added last: after every row it ties with.
  // The list is in order (sorted on the click, kept so by every row since).
  const QString key = cells.value(state.column);
  const bool up = state.order == Qt::AscendingOrder;
  int lo = 0, hi = list->topLevelItemCount();
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    const QString cell = list->topLevelItem(mid)->text(state.column);
    // Ascending stops at the first cell greater than the key, descending at the first smaller one,
    // and ties move right; e.g. ascending cells A, B, B, C with key B gives 3, after both B rows.
    if (up ? key < cell : cell < key)
      hi = mid;
    else
      lo = mid + 1;
  }
  return lo;
}

void MessageView::lvMessageList_ColumnClick(int column) {
  ColumnClick(lists_.lvMessageList(), inboxSort_, column);
}

void MessageView::lvSentList_ColumnClick(int column) {
  ColumnClick(lists_.lvSentList(), sentSort_, column);
}

// ---------------------------------------------------------------- opening

void MessageView::OpenRow(QTreeWidget* list, bool inbox) {
  const QList<QTreeWidgetItem*> selected = SelectedMessageRows(list);
  // The current row when it is selected, else the first selected row.
  QTreeWidgetItem* row = list->currentItem() && list->currentItem()->isSelected()
                             ? list->currentItem()
                             : selected.value(0);
  if (!row) return;
  const QStringList cells = MessageRowCells(row);
  // Inbox cells hold the sender first and sent cells the addressee first, so the two swap for the
  // dialog.
  const QString from = inbox ? cells[0] : cells[1];
  const QString to = inbox ? cells[1] : cells[0];
  bool reply = false;
  const bool stayed = RunModal<frmOpenMessage>(
      window_.WindowWidget(),
      [&](frmOpenMessage& dialog) {
        dialog.lblFrom->setText(from);
        dialog.lblTo->setText(to);
        dialog.lblDate->setText(cells[3]);
        dialog.txtMessageText->setPlainText(cells[4]);
        // Matches "BLN" in any letter case, e.g. "bln1".
        const bool bulletin = to.left(3).toUpper() == QLatin1String("BLN");
        dialog.setWindowTitle(
            (bulletin ? QStringLiteral("Bulletin ") : QStringLiteral("Message ")) + cells[5]);
        // Sent rows cannot be answered from the dialog.
        if (!inbox) dialog.SetReplyEnabled(false);
      },
      [&](const frmOpenMessage& dialog) { reply = dialog.ReplyChosen(); });
  if (!stayed) return;  // this went with the window
  // A reply only emits composeAsked; the compose dialog is opened elsewhere.
  if (reply) emit composeAsked();
}

void MessageView::lvMessageList_DblClick() { OpenRow(lists_.lvMessageList(), true); }
void MessageView::lvSentList_DblClick() { OpenRow(lists_.lvSentList(), false); }

void MessageView::mnuMsgOpen_Click() {
  // When both lists are visible, the inbox is opened.
  if (!lists_.lvMessageList()->isHidden())
    lvMessageList_DblClick();
  else if (!lists_.lvSentList()->isHidden())
    lvSentList_DblClick();
}

void MessageView::lvMessageList_KeyUp(int keyCode) {
  // F9 counts only while the inbox is on screen and asks for a reply through replyAsked.
  if (keyCode == Qt::Key_F9 && !lists_.lvMessageList()->isHidden()) emit replyAsked();
}

void MessageView::lvMessageList_GotFocus() {
  // Every row turns plain, so the recount below shows zero unread.
  for (QTreeWidgetItem* item : MessageRows(lists_.lvMessageList())) SetMessageRowBold(item, false);
  lists_.lvMessageList()->viewport()->update();
  RefreshUnreadCount();
}

// ---------------------------------------------------------------- pop-ups

void MessageView::PrepareMsgPopup(QTreeWidget* list, QTreeWidgetItem* row) {
  const bool inbox = list == lists_.lvMessageList();
  // over is whether the click hit a row: Open shows over a row, New in empty space.
  const bool over = row != nullptr;
  const bool linked = links_.AnyTransmitUp();
  const bool hasRows = list->topLevelItemCount() > 0;
  lists_.mnuMsgOpen()->setVisible(over);
  lists_.mnuMsgNew()->setVisible(!over);
  lists_.mnuMsgReply()->setVisible(inbox);
  lists_.mnuMsgReply()->setEnabled(inbox && over);
  lists_.mnuMsgSendAgain()->setVisible(!inbox);
  // Send Again needs a row and a link that can transmit.
  lists_.mnuMsgSendAgain()->setEnabled(!inbox && over && linked);
  lists_.mnuMsgForward()->setVisible(inbox);
  lists_.mnuMsgForward()->setEnabled(inbox && over);
  lists_.mnuMsgDelete()->setEnabled(over);
  lists_.mnuMsgDeleteAll()->setEnabled(hasRows);
  lists_.mnuMsgLocate()->setText(inbox ? QStringLiteral("Locate Sender")
                                       : QStringLiteral("Locate Recipient"));
  lists_.mnuMsgLocate()->setEnabled(over);
}

void MessageView::ListMouseUp(QTreeWidget* list, Qt::MouseButton button, const QPoint& pos) {
  if (button != Qt::RightButton) return;
  QTreeWidgetItem* row = list->itemAt(pos);
  // A right-click on an unselected row makes it the only selection so the commands act on it; on a
  // selected row the selection stays as it is.
  if (row && !row->isSelected()) {
    list->clearSelection();
    list->setCurrentItem(row);
    row->setSelected(true);
  }
  PrepareMsgPopup(list, row);
  // With showPopups off the menu state is still prepared, but the menu is not shown.
  if (showPopups) lists_.mnuMsgPopup()->popup(list->viewport()->mapToGlobal(pos));
}

void MessageView::lvMessageList_MouseUp(Qt::MouseButton button, const QPoint& pos) {
  ListMouseUp(lists_.lvMessageList(), button, pos);
}

void MessageView::lvSentList_MouseUp(Qt::MouseButton button, const QPoint& pos) {
  ListMouseUp(lists_.lvSentList(), button, pos);
}

void MessageView::PrepareMsgBoxPopup(const QString& key) {
  lists_.mnuMsgboxOptions()->setVisible(true);
  lists_.mnuMsgboxNewMsg()->setVisible(true);
  // Emptied first, so a click outside Inbox and Sent leaves no clear target.
  clearTarget_.clear();
  if (key == QLatin1String("Inbox") || key == QLatin1String("Sent")) {
    const bool inbox = key == QLatin1String("Inbox");
    clearTarget_ = key;
    lists_.mnuMsgboxClear()->setVisible(true);
    lists_.mnuMsgboxClear()->setText(inbox ? QStringLiteral("Clear Inbox")
                                           : QStringLiteral("Clear Sent Items"));
    const QTreeWidget* list = inbox ? lists_.lvMessageList() : lists_.lvSentList();
    // Clear is shown but disabled while that list is empty.
    lists_.mnuMsgboxClear()->setEnabled(list->topLevelItemCount() > 0);
  } else {
    lists_.mnuMsgboxClear()->setVisible(false);
  }
}

void MessageView::tvMessageBoxes_MouseUp(Qt::MouseButton button, const QPoint& pos) {
  if (button != Qt::RightButton) return;
  // Over Inbox or Sent the popup offers Clear for that list; over any other node Clear is hidden.
  PrepareMsgBoxPopup(lists_.tvMessageBoxes()->itemAt(pos).Key());
  if (showPopups)
    lists_.mnuMsgBoxPopup()->popup(lists_.tvMessageBoxes()->viewport()->mapToGlobal(pos));
}

void MessageView::tvMessageBoxes_NodeClick(const QString& key) {
  // The root only expands or collapses; every other node shows the inbox unless it is Sent.
  if (key == QLatin1String("Messages")) return;
  const bool sent = key == QLatin1String("Sent");
  lists_.lvMessageList()->setVisible(!sent);
  lists_.lvSentList()->setVisible(sent);
  // Showing the inbox clears the "New Message" text that received messages put in panel 4.
  if (!sent) sbStatusBar_.SetPanelText(4, QString());
}

// ---------------------------------------------------------------- commands

QTreeWidget* MessageView::ListOnScreen() const {
  // Null when both lists are hidden.
  if (!lists_.lvMessageList()->isHidden()) return lists_.lvMessageList();
  if (!lists_.lvSentList()->isHidden()) return lists_.lvSentList();
  return nullptr;
}

void MessageView::mnuMsgDelete_Click() {
  if (!AskYesNo(window_.WindowWidget(),
                QStringLiteral("Are you sure you want to delete the selected message(s)?")))
    return;
  QTreeWidget* list = ListOnScreen();  // after the box: the view may have changed
  if (!list) return;
  // The selection is taken as a list before the loop, and deleting an item takes it out of the
  // tree.
  for (QTreeWidgetItem* row : SelectedMessageRows(list)) delete row;
  // Unread rows left keep their count.
  if (list == lists_.lvMessageList())
    RefreshUnreadCount();
  else
    RefreshSentNode();
}

void MessageView::DeleteAllRows(bool inbox) {
  if (inbox) {
    if (!AskYesNo(window_.WindowWidget(),
                  QStringLiteral("Are you sure you want to delete all received messages?")))
      return;
    lists_.lvMessageList()->clear();
    RefreshUnreadCount();
  } else {
    if (!AskYesNo(window_.WindowWidget(),
                  QStringLiteral("Are you sure you want to delete all sent messages?")))
      return;
    lists_.lvSentList()->clear();
    RefreshSentNode();
  }
}

void MessageView::mnuMsgDeleteAll_Click() {
  if (QTreeWidget* list = ListOnScreen()) DeleteAllRows(list == lists_.lvMessageList());
}

void MessageView::mnuMsgboxClear_Click() {
  // The caption that PrepareMsgBoxPopup set picks the list, so captions set there must match the
  // texts here.
  const QString caption = lists_.mnuMsgboxClear()->text();
  if (caption == QLatin1String("Clear Inbox"))
    DeleteAllRows(true);
  else if (caption == QLatin1String("Clear Sent Items"))
    DeleteAllRows(false);
}

void MessageView::mnuMsgboxOptions_Click() {
  // Does nothing when no handler is set.
  if (ShowMessageOptions) ShowMessageOptions();
}

void MessageView::mnuMsgLocate_Click() {
  QTreeWidget* list = ListOnScreen();
  if (!list) return;
  QTreeWidgetItem* row = list->currentItem() && list->currentItem()->isSelected()
                             ? list->currentItem()
                             : SelectedMessageRows(list).value(0);
  if (!row) return;
  // Column 0 is the sender on the inbox and the addressee on the sent list, hence the Locate
  // Sender and Locate Recipient captions.
  const QString call = row->text(0);
  try {
    mapctl::MapDocument& map = mpCtrl_.map();
    // The RF pushpin is tried before the TCP one.
    mapctl::Pushpin pin = map.findPushpin(StationPushpinName(QStringLiteral("RF"), call));
    if (!pin) pin = map.findPushpin(StationPushpinName(QStringLiteral("TCP"), call));
    if (pin) {
      pin.location().goTo();
      pin.setNameLabel(1);
      window_.ShowMapView();
      return;
    }
    for (const QString& source : {QStringLiteral("RF"), QStringLiteral("TCP")}) {
      // Without a pushpin, the stored station position is tried for RF, then TCP.
      if (!ShowStationPosition(mpCtrl_, stations_, source, call)) continue;
      window_.ShowMapView();
      return;
    }
  } catch (...) {
    kcommon::LogCaughtFailure("locating a message partner");
  }
  // Reached when no position was found, and also after a failure was logged.
  ShowMessage(window_.WindowWidget(), QStringLiteral("No position report available for station ") + call);
}
