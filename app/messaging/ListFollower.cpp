#include "messaging/ListFollower.h"

#include <QEvent>
#include <QScrollBar>
#include <QTreeWidget>

#include "messaging/MessageListWidget.h"
#include "messaging/MessageRows.h"

ListFollower::ListFollower(QTreeWidget* list) : QObject(list), list_(list) {
  frame_.setSingleShot(true);
  connect(&frame_, &QTimer::timeout, this, [this] { Scroll(); });
  // A change of the range alone (rows laid out) keeps the intent; a move of
  // the view (wheel, bar, keys, a removed row) tells where the operator is.
  QScrollBar* bar = list_->verticalScrollBar();
  connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
    if (!scrolling_) following_ = value >= bar->maximum();
  });
  list_->installEventFilter(this);
  // A row that leaves may be the one kept: it is looked up by its serial then.
  connect(list_->model(), &QAbstractItemModel::rowsAboutToBeRemoved, this,
          [this] { newestRow_ = nullptr; });
  connect(list_->model(), &QAbstractItemModel::modelAboutToBeReset, this,
          [this] { newestRow_ = nullptr; });
}

void ListFollower::RowAdded(QTreeWidgetItem* row) {
  if (!row) return;
  newest_ = MessageRowSerial(row);
  newestRow_ = row;
  if (following_ && list_->isVisible() && !frame_.isActive()) StartFrame();
}

bool ListFollower::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_ && event->type() == QEvent::Show && newest_ && following_ &&
      !frame_.isActive())
    StartFrame();
  return QObject::eventFilter(watched, event);
}

void ListFollower::StartFrame() {
  frame_.start(MessageListWidget::LayoutFrameMs(list_->topLevelItemCount()));
}

void ListFollower::Scroll() {
  if (!newest_ || !following_ || !list_->isVisible()) return;
  QTreeWidgetItem* row = newestRow_ ? newestRow_ : FindMessageRow(list_, newest_);
  newest_ = 0;
  newestRow_ = nullptr;
  if (!row) return;
  scrolling_ = true;
  // Rows that came since the last layout are laid out first.
  if (auto* rows = dynamic_cast<MessageListWidget*>(list_)) rows->LayOutWaitingRows();
  list_->scrollToItem(row);  // selection and focus stay
  scrolling_ = false;
}
