#pragma once
// The inbox and sent lists' widget: a list on screen that gets rows lays
// them out at most once a frame, not once for every row, so a new row costs
// the same however long the list is, wherever it lands (at the end, or in
// its place in a sorted list). Until then the rows already laid out show as
// they were (a selection among rows shifted by a row put before them may
// show off its place for that frame); the operator's first click, key or
// wheel turn on the list lays it out first, so it acts on the rows as they
// are.

#include <QTimer>
#include <QTreeWidget>
#include <algorithm>

class MessageListWidget : public QTreeWidget {
 public:
  explicit MessageListWidget(QWidget* parent = nullptr);

  // Time between two layouts of rows added: a frame, longer for a long list
  // (a layout goes over every row).
  static constexpr int kFrameMs = 33;
  static int LayoutFrameMs(int rows) { return std::clamp(rows / 600, kFrameMs, 500); }
  // Lays out the rows added now, if any wait.
  void LayOutWaitingRows();
  // Whether rows wait for their layout.
  bool RowsWaiting() const { return layoutFrame_.isActive(); }

  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

 protected:
  void rowsInserted(const QModelIndex& parent, int start, int end) override;
  // Changes of rows still waiting for their layout wait with them.
  void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                   const QList<int>& roles = QList<int>()) override;
  bool viewportEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QTimer layoutFrame_;
  int firstWaiting_ = 0;  // the first row added since the last layout, while the frame runs
  bool shifted_ = false;  // a row went before laid-out ones: their places are stale
};
