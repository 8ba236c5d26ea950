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
}

void ListFollower::RowAdded(QTreeWidgetItem* row) {
  if (!row) return;
  newest_ = MessageRowSerial(row);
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
  // Unsorted, the newest row is the last one.
  const int n = list_->topLevelItemCount();
  QTreeWidgetItem* row = n > 0 ? list_->topLevelItem(n - 1) : nullptr;
  if (row && MessageRowSerial(row) != newest_) row = FindMessageRow(list_, newest_);
  newest_ = 0;
  if (!row) return;
  scrolling_ = true;
  // Rows that came since the last layout are laid out first.
  if (auto* rows = dynamic_cast<MessageListWidget*>(list_)) rows->LayOutWaitingRows();
  list_->scrollToItem(row);  // selection and focus stay
  scrolling_ = false;
}
