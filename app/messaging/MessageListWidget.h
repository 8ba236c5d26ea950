#pragma once
// The inbox and sent lists' widget: a list on screen that gets rows at its
// end lays them out at most once a frame, not once for every row, so a new
// row costs the same however long the list is. Rows put anywhere else are
// laid out at once.

#include <QTimer>
#include <QTreeWidget>
#include <algorithm>

class MessageListWidget : public QTreeWidget {
 public:
  explicit MessageListWidget(QWidget* parent = nullptr);

  // Time between two layouts of rows added at the end: a frame, longer for
  // a long list (a layout goes over every row).
  static constexpr int kFrameMs = 33;
  static int LayoutFrameMs(int rows) { return std::clamp(rows / 600, kFrameMs, 500); }
  // Lays out the rows added at the end now, if any wait.
  void LayOutWaitingRows();

 protected:
  void rowsInserted(const QModelIndex& parent, int start, int end) override;
  // Changes of rows still waiting for their layout wait with them.
  void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                   const QList<int>& roles = QList<int>()) override;

 private:
  QTimer layoutFrame_;
  int firstWaiting_ = 0;  // the first row added since the last layout, while the frame runs
};
