#include "messaging/MessageView.h"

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
#include "core/StatusBarPanels.h"
#include "core/TextFile.h"
#include "map/MapPushpins.h"
#include "messaging/ListFollower.h"
#include "messaging/MessageFiles.h"
#include "messaging/MessageRows.h"
#include "messaging/MessageTraffic.h"
#include "messaging/MessagingWindow.h"
#include "messaging/frmOpenMessage.h"
#include "stations/StationTree.h"
#include "CaughtFailure.h"

namespace {

constexpr int kMessageColumn = 4;
constexpr int kMaxUnread = 32767;  // the count is 16 bits

QString Counted(const QString& text, int n) { return QStringLiteral("%1 (%2)").arg(text).arg(n); }

}  // namespace

MessageView::MessageView(MessagingWindow* form)
    : QObject(form->WindowWidget()),
      form_(form),
      inboxFollower_(new ListFollower(form->lvMessageList)) {
  for (QTreeWidget* list : {form_->lvMessageList, form_->lvSentList}) {
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setSortingEnabled(false);
    // The message text takes the room that is left, not the short ID column.
    list->header()->setStretchLastSection(false);
    list->header()->setSectionResizeMode(kMessageColumn, QHeaderView::Stretch);
    list->installEventFilter(this);
    list->viewport()->installEventFilter(this);
  }
  connect(form_->lvMessageList->header(), &QHeaderView::sectionClicked, this,
          [this](int column) { lvMessageList_ColumnClick(column); });
  connect(form_->lvSentList->header(), &QHeaderView::sectionClicked, this,
          [this](int column) { lvSentList_ColumnClick(column); });
  connect(form_->tvMessageBoxes, &StationTreeView::itemClicked, this,
          [this](const StationTreeItem& item) { tvMessageBoxes_NodeClick(item.Key()); });
  form_->tvMessageBoxes->viewport()->installEventFilter(this);
  for (auto signal : {&StationTreeView::itemExpanded, &StationTreeView::itemCollapsed})
    connect(form_->tvMessageBoxes, signal, this, [this](const StationTreeItem& node) {
      if (node.Key() == QLatin1String("Messages")) RefreshUnreadCount();
    });
  connect(form_->mnuMsgOpen, &QAction::triggered, this, [this] { mnuMsgOpen_Click(); });
  connect(form_->mnuMsgDelete, &QAction::triggered, this, [this] { mnuMsgDelete_Click(); });
  connect(form_->mnuMsgDeleteAll, &QAction::triggered, this, [this] { mnuMsgDeleteAll_Click(); });
  connect(form_->mnuMsgboxClear, &QAction::triggered, this, [this] { mnuMsgboxClear_Click(); });
  connect(form_->mnuMsgboxOptions, &QAction::triggered, this, [this] { mnuMsgboxOptions_Click(); });
  connect(form_->mnuMsgLocate, &QAction::triggered, this, [this] { mnuMsgLocate_Click(); });
}

void MessageView::StopWatching() {
  for (QTreeWidget* list : {form_->lvMessageList, form_->lvSentList}) {
    list->removeEventFilter(this);
    list->viewport()->removeEventFilter(this);
  }
  form_->tvMessageBoxes->viewport()->removeEventFilter(this);
}

bool MessageView::eventFilter(QObject* watched, QEvent* event) {
  QTreeWidget* inbox = form_->lvMessageList;
  QTreeWidget* sent = form_->lvSentList;
  const QEvent::Type type = event->type();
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
  } else if (watched == form_->tvMessageBoxes->viewport() && type == QEvent::MouseButtonRelease) {
    auto* me = static_cast<QMouseEvent*>(event);
    tvMessageBoxes_MouseUp(me->button(), me->position().toPoint());
  }
  return QObject::eventFilter(watched, event);
}

// ---------------------------------------------------------------- rows

QTreeWidgetItem* MessageView::AddInboxRow(const QStringList& cells, bool bold,
                                           const QString& icon) {
  return AppendMessageRow(form_->lvMessageList, cells, bold, icon,
                          SortedPosition(form_->lvMessageList, inboxSort_, cells));
}

QTreeWidgetItem* MessageView::AddSentRow(const QStringList& cells, bool bold, const QString& icon) {
  return AppendMessageRow(form_->lvSentList, cells, bold, icon,
                          SortedPosition(form_->lvSentList, sentSort_, cells));
}

void MessageView::SetNodeText(const QString& key, const QString& text) {
  if (const StationTreeItem node = form_->tvMessageBoxes->Node(key))
    form_->tvMessageBoxes->SetNodeText(node, text);
}

void MessageView::RefreshSentNode() {
  const int n = form_->lvSentList->topLevelItemCount();
  SetNodeText(QStringLiteral("Sent"), n > 0 ? Counted(QStringLiteral("Sent Items"), n)
                                            : QStringLiteral("Sent Items"));
}

void MessageView::RefreshUnreadCount() {
  int n = 0;
  for (const QTreeWidgetItem* row : MessageRows(form_->lvMessageList))
    if (IsMessageRowBold(row) && n < kMaxUnread) ++n;
  ShowUnreadCount(n);
}

void MessageView::CountNewUnread() {
  // Counted in full when other rows came meanwhile.
  if (form_->lvMessageList->topLevelItemCount() != countedRows_ + 1) {
    RefreshUnreadCount();
    return;
  }
  ShowUnreadCount(std::min<int>(form_->UnreadMessageCount + 1, kMaxUnread));
}

void MessageView::ShowUnreadCount(int n) {
  countedRows_ = form_->lvMessageList->topLevelItemCount();
  form_->UnreadMessageCount = qint16(n);
  auto text = [n](const QString& plain) { return n > 0 ? Counted(plain, n) : plain; };
  SetNodeText(QStringLiteral("Inbox"), text(QStringLiteral("Inbox")));
  // An open root leaves the count to its children.
  const StationTreeItem root = form_->tvMessageBoxes->Node(QStringLiteral("Messages"));
  if (root)
    form_->tvMessageBoxes->SetNodeText(
        root, root.isExpanded() ? QStringLiteral("Messages") : text(QStringLiteral("Messages")));
}

// ---------------------------------------------------------------- files

void MessageView::LoadInbox() {
  // A file that is there but cannot be read is noted; its list starts empty
  // and the file is left as it is at exit.
  auto read = [](const QString& name, bool withBold) {
    const QString path = ProgramFolderPath(name);
    try {
      return ReadOrNote(path, [&] { return ReadMessageFile(path, withBold); });
    } catch (...) {
      kcommon::LogCaughtFailure("reading a message file");
    }
    return QList<StoredMessage>();
  };
  for (const StoredMessage& row : read(kInboxFile, false)) {
    QTreeWidgetItem* item = AddInboxRow(row.cells, false, QString());
    if (!item) continue;
    SetMessageRowLine(item, row.line);
    // A message sent again after a restart is still a repeat.
    const QDateTime arrived = MessageTimeFromText(row.cells.value(3));
    if (arrived.isValid()) SetMessageRowArrival(item, arrived.toUTC());
  }
  for (const StoredMessage& row : read(kSentFile, true))
    if (QTreeWidgetItem* item = AddSentRow(row.cells, row.bold, QString())) SetMessageRowLine(item, row.line);
}

void MessageView::SaveInbox() {
  auto save = [](const QTreeWidget* list, const QString& name, bool withBold) {
    const QString path = ProgramFolderPath(name);
    try {
      QList<StoredMessage> rows;
      for (const QTreeWidgetItem* item : MessageRows(list))
        rows.append({MessageRowCells(item), IsMessageRowBold(item), MessageRowLine(item)});
      WriteMessageFile(rows, path, withBold);
    } catch (const RuntimeError& e) {
      // An empty list whose file is not there has nothing to delete.
      if (e.Number() != kErrFileNotFound) kcommon::LogCaughtFailure("saving a message file");
    } catch (...) {
      kcommon::LogCaughtFailure("saving a message file");
    }
  };
  save(form_->lvMessageList, kInboxFile, false);
  save(form_->lvSentList, kSentFile, true);
}

void SaveInbox(MessagingWindow& form) {
  if (form.Messages) form.Messages->SaveInbox();
}

// ---------------------------------------------------------------- sorting

void MessageView::ColumnClick(QTreeWidget* list, SortState& state, int column) {
  state.sorted = true;
  state.column = column;
  state.order = state.order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
  list->sortItems(column, state.order);
  for (int i = 0; i < kMessageCells; ++i) SetHeaderIcon(list, i, QString());
  SetHeaderIcon(list, column,
                state.order == Qt::DescendingOrder ? QStringLiteral("Down") : QStringLiteral("Up"));
}

int MessageView::SortedPosition(const QTreeWidget* list, const SortState& state,
                                const QStringList& cells) {
  if (!state.sorted) return -1;
  // Where a stable sort puts a row added last: after every row it ties with.
  // The list is in order (sorted on the click, kept so by every row since).
  const QString key = cells.value(state.column);
  const bool up = state.order == Qt::AscendingOrder;
  int lo = 0, hi = list->topLevelItemCount();
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    const QString cell = list->topLevelItem(mid)->text(state.column);
    if (up ? key < cell : cell < key)
      hi = mid;
    else
      lo = mid + 1;
  }
  return lo;
}

void MessageView::lvMessageList_ColumnClick(int column) {
  ColumnClick(form_->lvMessageList, inboxSort_, column);
}

void MessageView::lvSentList_ColumnClick(int column) {
  ColumnClick(form_->lvSentList, sentSort_, column);
}

// ---------------------------------------------------------------- opening

void MessageView::OpenRow(QTreeWidget* list, bool inbox) {
  const QList<QTreeWidgetItem*> selected = SelectedMessageRows(list);
  QTreeWidgetItem* row = list->currentItem() && list->currentItem()->isSelected()
                             ? list->currentItem()
                             : selected.value(0);
  if (!row) return;
  const QStringList cells = MessageRowCells(row);
  const QString from = inbox ? cells[0] : cells[1];
  const QString to = inbox ? cells[1] : cells[0];
  bool reply = false;
  const bool stayed = RunModal<frmOpenMessage>(
      form_->WindowWidget(),
      [&](frmOpenMessage& dialog) {
        dialog.lblFrom->setText(from);
        dialog.lblTo->setText(to);
        dialog.lblDate->setText(cells[3]);
        dialog.txtMessageText->setPlainText(cells[4]);
        const bool bulletin = to.left(3).toUpper() == QLatin1String("BLN");
        dialog.setWindowTitle(
            (bulletin ? QStringLiteral("Bulletin ") : QStringLiteral("Message ")) + cells[5]);
        if (!inbox) dialog.SetReplyEnabled(false);
      },
      [&](const frmOpenMessage& dialog) { reply = dialog.ReplyChosen(); });
  if (!stayed) return;  // this went with the window
  if (reply && traffic_) traffic_->ComposeAndSend(false);
}

void MessageView::lvMessageList_DblClick() { OpenRow(form_->lvMessageList, true); }
void MessageView::lvSentList_DblClick() { OpenRow(form_->lvSentList, false); }

void MessageView::mnuMsgOpen_Click() {
  if (!form_->lvMessageList->isHidden())
    lvMessageList_DblClick();
  else if (!form_->lvSentList->isHidden())
    lvSentList_DblClick();
}

void MessageView::lvMessageList_KeyUp(int keyCode) {
  if (keyCode == Qt::Key_F9 && !form_->lvMessageList->isHidden() && traffic_)
    traffic_->mnuMsgReply_Click();
}

void MessageView::lvMessageList_GotFocus() {
  for (QTreeWidgetItem* item : MessageRows(form_->lvMessageList)) SetMessageRowBold(item, false);
  form_->lvMessageList->viewport()->update();
  RefreshUnreadCount();
}

// ---------------------------------------------------------------- pop-ups

void MessageView::PrepareMsgPopup(QTreeWidget* list, QTreeWidgetItem* row) {
  const bool inbox = list == form_->lvMessageList;
  const bool over = row != nullptr;
  const bool linked = form_->bSerialConnected || form_->bSocketConnected || form_->bServerConnected;
  const bool hasRows = list->topLevelItemCount() > 0;
  form_->mnuMsgOpen->setVisible(over);
  form_->mnuMsgNew->setVisible(!over);
  form_->mnuMsgReply->setVisible(inbox);
  form_->mnuMsgReply->setEnabled(inbox && over);
  form_->mnuMsgSendAgain->setVisible(!inbox);
  form_->mnuMsgSendAgain->setEnabled(!inbox && over && linked);
  form_->mnuMsgForward->setVisible(inbox);
  form_->mnuMsgForward->setEnabled(inbox && over);
  form_->mnuMsgDelete->setEnabled(over);
  form_->mnuMsgDeleteAll->setEnabled(hasRows);
  form_->mnuMsgLocate->setText(inbox ? QStringLiteral("Locate Sender")
                                     : QStringLiteral("Locate Recipient"));
  form_->mnuMsgLocate->setEnabled(over);
}

void MessageView::ListMouseUp(QTreeWidget* list, Qt::MouseButton button, const QPoint& pos) {
  if (button != Qt::RightButton) return;
  QTreeWidgetItem* row = list->itemAt(pos);
  if (row && !row->isSelected()) {
    list->clearSelection();
    list->setCurrentItem(row);
    row->setSelected(true);
  }
  PrepareMsgPopup(list, row);
  if (showPopups) form_->mnuMsgPopup->popup(list->viewport()->mapToGlobal(pos));
}

void MessageView::lvMessageList_MouseUp(Qt::MouseButton button, const QPoint& pos) {
  ListMouseUp(form_->lvMessageList, button, pos);
}

void MessageView::lvSentList_MouseUp(Qt::MouseButton button, const QPoint& pos) {
  ListMouseUp(form_->lvSentList, button, pos);
}

void MessageView::PrepareMsgBoxPopup(const QString& key) {
  form_->mnuMsgboxOptions->setVisible(true);
  form_->mnuMsgboxNewMsg->setVisible(true);
  clearTarget_.clear();
  if (key == QLatin1String("Inbox") || key == QLatin1String("Sent")) {
    const bool inbox = key == QLatin1String("Inbox");
    clearTarget_ = key;
    form_->mnuMsgboxClear->setVisible(true);
    form_->mnuMsgboxClear->setText(inbox ? QStringLiteral("Clear Inbox")
                                         : QStringLiteral("Clear Sent Items"));
    const QTreeWidget* list = inbox ? form_->lvMessageList : form_->lvSentList;
    form_->mnuMsgboxClear->setEnabled(list->topLevelItemCount() > 0);
  } else {
    form_->mnuMsgboxClear->setVisible(false);
  }
}

void MessageView::tvMessageBoxes_MouseUp(Qt::MouseButton button, const QPoint& pos) {
  if (button != Qt::RightButton) return;
  PrepareMsgBoxPopup(form_->tvMessageBoxes->itemAt(pos).Key());
  if (showPopups)
    form_->mnuMsgBoxPopup->popup(form_->tvMessageBoxes->viewport()->mapToGlobal(pos));
}

void MessageView::tvMessageBoxes_NodeClick(const QString& key) {
  if (key == QLatin1String("Messages")) return;
  const bool sent = key == QLatin1String("Sent");
  form_->lvMessageList->setVisible(!sent);
  form_->lvSentList->setVisible(sent);
  if (!sent) form_->sbStatusBar->SetPanelText(4, QString());
}

// ---------------------------------------------------------------- commands

QTreeWidget* MessageView::ListOnScreen() const {
  if (!form_->lvMessageList->isHidden()) return form_->lvMessageList;
  if (!form_->lvSentList->isHidden()) return form_->lvSentList;
  return nullptr;
}

void MessageView::mnuMsgDelete_Click() {
  if (!AskYesNo(form_->WindowWidget(),
                QStringLiteral("Are you sure you want to delete the selected message(s)?")))
    return;
  QTreeWidget* list = ListOnScreen();  // after the box: the view may have changed
  if (!list) return;
  for (QTreeWidgetItem* row : SelectedMessageRows(list)) delete row;
  // Unread rows left keep their count.
  if (list == form_->lvMessageList)
    RefreshUnreadCount();
  else
    RefreshSentNode();
}

void MessageView::DeleteAllRows(bool inbox) {
  if (inbox) {
    if (!AskYesNo(form_->WindowWidget(),
                  QStringLiteral("Are you sure you want to delete all received messages?")))
      return;
    form_->lvMessageList->clear();
    RefreshUnreadCount();
  } else {
    if (!AskYesNo(form_->WindowWidget(),
                  QStringLiteral("Are you sure you want to delete all sent messages?")))
      return;
    form_->lvSentList->clear();
    RefreshSentNode();
  }
}

void MessageView::mnuMsgDeleteAll_Click() {
  if (QTreeWidget* list = ListOnScreen()) DeleteAllRows(list == form_->lvMessageList);
}

void MessageView::mnuMsgboxClear_Click() {
  const QString caption = form_->mnuMsgboxClear->text();
  if (caption == QLatin1String("Clear Inbox"))
    DeleteAllRows(true);
  else if (caption == QLatin1String("Clear Sent Items"))
    DeleteAllRows(false);
}

void MessageView::mnuMsgboxOptions_Click() {
  if (ShowMessageOptions) ShowMessageOptions();
}

void MessageView::mnuMsgLocate_Click() {
  QTreeWidget* list = ListOnScreen();
  if (!list) return;
  QTreeWidgetItem* row = list->currentItem() && list->currentItem()->isSelected()
                             ? list->currentItem()
                             : SelectedMessageRows(list).value(0);
  if (!row) return;
  const QString call = row->text(0);
  try {
    mapctl::MapDocument& map = form_->mpCtrl->map();
    mapctl::Pushpin pin = map.findPushpin(StationPushpinName(QStringLiteral("RF"), call));
    if (!pin) pin = map.findPushpin(StationPushpinName(QStringLiteral("TCP"), call));
    if (pin) {
      pin.location().goTo();
      pin.setNameLabel(1);
      form_->ShowMapView();
      return;
    }
    for (const QString& source : {QStringLiteral("RF"), QStringLiteral("TCP")}) {
      if (!ShowStationPosition(*form_->mpCtrl, form_->Stations, source, call)) continue;
      form_->ShowMapView();
      return;
    }
  } catch (...) {
    kcommon::LogCaughtFailure("locating a message partner");
  }
  ShowMessage(form_->WindowWidget(), QStringLiteral("No position report available for station ") + call);
}
