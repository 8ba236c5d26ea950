#pragma once
// Keeps a list scrolled to its newest row while rows arrive, at most once a
// frame (MessageListWidget::LayoutFrameMs), and only while the operator has
// not scrolled away from the end (a scroll back to the end follows again). A
// hidden list scrolls when shown.

#include <QObject>
#include <QTimer>

class QTreeWidget;
class QTreeWidgetItem;

class ListFollower : public QObject {
  Q_OBJECT
 public:
  explicit ListFollower(QTreeWidget* list);

  // A row was added: shown with the next frame while following.
  void RowAdded(QTreeWidgetItem* row);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void StartFrame();
  void Scroll();

  QTreeWidget* list_;
  QTimer frame_;
  quint64 newest_ = 0;  // serial of the row to show; 0: none waiting
  QTreeWidgetItem* newestRow_ = nullptr;  // that row, until any row leaves the list
  bool following_ = true;
  bool scrolling_ = false;  // our own scroll: the operator's intent stays
};
