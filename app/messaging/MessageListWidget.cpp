#include "messaging/MessageListWidget.h"

#include <QEvent>

MessageListWidget::MessageListWidget(QWidget* parent) : QTreeWidget(parent) {
  // Every row is one line of one font (bold or not) and a small icon: a
  // layout need not ask each row for its height.
  setUniformRowHeights(true);
  layoutFrame_.setSingleShot(true);
  connect(&layoutFrame_, &QTimer::timeout, this, [this] {
    shifted_ = false;
    scheduleDelayedItemsLayout();
  });
}

void MessageListWidget::LayOutWaitingRows() {
  if (!layoutFrame_.isActive()) return;
  layoutFrame_.stop();
  shifted_ = false;
  doItemsLayout();
}

void MessageListWidget::scrollTo(const QModelIndex& index, ScrollHint hint) {
  // The laid-out places of shifted rows no longer find them.
  if (shifted_) LayOutWaitingRows();
  QTreeWidget::scrollTo(index, hint);
}

void MessageListWidget::rowsInserted(const QModelIndex& parent, int start, int end) {
  // Rows laid out so far keep their places; the new ones show with the frame.
  if (parent.isValid() || !isVisible() || (start == 0 && end == model()->rowCount() - 1)) {
    QTreeWidget::rowsInserted(parent, start, end);
    return;
  }
  QAbstractItemView::rowsInserted(parent, start, end);
  const bool appended = end == model()->rowCount() - 1;
  if (!layoutFrame_.isActive()) {
    firstWaiting_ = start;
    layoutFrame_.start(LayoutFrameMs(model()->rowCount()));
  } else {
    firstWaiting_ = std::min(firstWaiting_, start);
  }
  if (!appended) shifted_ = true;
}

void MessageListWidget::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                    const QList<int>& roles) {
  // Not laid out yet, or shifted: looking such a row up among the laid-out
  // ones would go over all of them, and the layout shows it as it is then.
  if (layoutFrame_.isActive() && !topLeft.parent().isValid() &&
      (shifted_ || topLeft.row() >= firstWaiting_) && topLeft.row() < model()->rowCount())
    return;
  QTreeWidget::dataChanged(topLeft, bottomRight, roles);
}

bool MessageListWidget::viewportEvent(QEvent* event) {
  if (shifted_) {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::ContextMenu:
      case QEvent::Wheel:
      case QEvent::ToolTip:
      case QEvent::DragEnter:
      case QEvent::DragMove:
      case QEvent::Drop:
        LayOutWaitingRows();
        break;
      default:
        break;
    }
  }
  return QTreeWidget::viewportEvent(event);
}

void MessageListWidget::keyPressEvent(QKeyEvent* event) {
  if (shifted_) LayOutWaitingRows();
  QTreeWidget::keyPressEvent(event);
}
