#include "messaging/MessageListWidget.h"

MessageListWidget::MessageListWidget(QWidget* parent) : QTreeWidget(parent) {
  layoutFrame_.setSingleShot(true);
  connect(&layoutFrame_, &QTimer::timeout, this, [this] { scheduleDelayedItemsLayout(); });
}

void MessageListWidget::LayOutWaitingRows() {
  if (!layoutFrame_.isActive()) return;
  layoutFrame_.stop();
  doItemsLayout();
}

void MessageListWidget::rowsInserted(const QModelIndex& parent, int start, int end) {
  // Rows laid out so far keep their places; the new ones show with the frame.
  const bool appended = !parent.isValid() && start > 0 && end == model()->rowCount() - 1;
  if (!appended || !isVisible()) {
    QTreeWidget::rowsInserted(parent, start, end);
    return;
  }
  QAbstractItemView::rowsInserted(parent, start, end);
  if (!layoutFrame_.isActive()) layoutFrame_.start(LayoutFrameMs(model()->rowCount()));
}
