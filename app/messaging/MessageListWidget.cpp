#include "messaging/MessageListWidget.h"

MessageListWidget::MessageListWidget(QWidget* parent) : QTreeWidget(parent) {
  // Every row is one line of one font (bold or not) and a small icon: a
  // layout need not ask each row for its height.
  setUniformRowHeights(true);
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
  if (!layoutFrame_.isActive()) {
    firstWaiting_ = start;
    layoutFrame_.start(LayoutFrameMs(model()->rowCount()));
  }
}

void MessageListWidget::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                    const QList<int>& roles) {
  // Not laid out yet: looking such a row up among the laid-out ones would go
  // over all of them, and the layout shows it as it is then.
  if (layoutFrame_.isActive() && !topLeft.parent().isValid() && topLeft.row() >= firstWaiting_ &&
      topLeft.row() < model()->rowCount())
    return;
  QTreeWidget::dataChanged(topLeft, bottomRight, roles);
}
