#pragma once
// The station tree control: every node has a unique key, found through an
// index (no searches). Station and detail nodes are written only through
// SetTreeNode; roots and folders are added directly. The nodes live in the
// tree's own compact storage (StationTreeModel); a StationTreeItem is a light
// reference to one of them.

#include <QBrush>
#include <QElapsedTimer>
#include <QRgb>
#include <QString>
#include <QTimer>
#include <QTreeView>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "StationIcons.h"
#include "StationKeys.h"
#include "StationTreeModel.h"
#include "core/RuntimeError.h"

class StationTreeView;

// A tree operation that failed (a missing parent, a key in use, an unknown
// image). Carries the error number and description.
class TreeNodeError : public RuntimeError {
 public:
  TreeNodeError(int number, const char* description) : RuntimeError(number, description) {}
};

// A reference to one node; empty (equal to nullptr) when there is none or
// the node was removed. Reads the node as it is now.
class StationTreeItem {
 public:
  StationTreeItem() = default;
  bool IsNull() const;
  explicit operator bool() const { return !IsNull(); }
  const StationTreeItem* operator->() const { return this; }

  QString text(int column = 0) const;
  QIcon icon(int column = 0) const;
  QFont font(int column = 0) const;
  QBrush foreground(int column = 0) const;
  StationTreeItem parent() const;
  int childCount() const;
  StationTreeItem child(int row) const;
  int indexOfChild(const StationTreeItem& child) const;
  bool isExpanded() const;
  // Changes through the tree (as SetNodeText, expandItem).
  void setText(int column, const QString& text) const;
  void setExpanded(bool expanded) const;

  QString Key() const;
  QString Image() const;
  QString ExpandedImage() const;
  bool Bold() const;
  StationTreeView* View() const { return view_; }
  int Id() const { return id_; }

  friend bool operator==(const StationTreeItem& a, const StationTreeItem& b);
  friend bool operator==(const StationTreeItem& a, std::nullptr_t) { return a.IsNull(); }

 private:
  friend class StationTreeView;
  StationTreeItem(StationTreeView* view, int id);
  QVariant Data(int role) const;
  StationTreeView* view_ = nullptr;
  int id_ = -1;
  uint32_t gen_ = 0;
};

class StationTreeView : public QTreeView {
  Q_OBJECT
 public:
  explicit StationTreeView(QWidget* parent = nullptr);
  ~StationTreeView() override;

  const StationImageList& ImageList() const { return imlStationIcons; }
  StationTreeModel* Model() const { return model_; }

  // Nodes by key.
  StationTreeItem Node(const QString& key) const;
  bool Exists(const QString& key) const;
  int NodeCount() const { return model_->Nodes().Count(); }
  static QString Key(const StationTreeItem& item) { return item.Key(); }
  static QString Image(const StationTreeItem& item) { return item.Image(); }
  static bool IsBold(const StationTreeItem& item) { return item.Bold(); }

  // Adds a node as the last child of parentKey ("" for a root). Errors: a key
  // in use, a missing parent, an unknown image (the node then stays).
  StationTreeItem AddNode(const QString& parentKey, const QString& key, const QString& text,
                          const QString& image = QString());
  // A root: bold, image "Closed", expanded image "Open".
  StationTreeItem AddRoot(const QString& key, const QString& text);
  // A folder: bold, with its image; `sorted` sorts its children once.
  StationTreeItem AddFolder(const QString& parentKey, const QString& key, const QString& text,
                            const QString& image, bool sorted);
  // The folders of a source root ("RF", "TCP", "FL") with the current captions.
  void AddSourceFolders(const QString& source, bool sorted);
  // Removes a node with everything under it; false when there is none.
  bool RemoveNode(const QString& key);
  // Removes every node.
  void clear();

  void SetNodeText(const StationTreeItem& item, const QString& text);
  void SetNodeImage(const StationTreeItem& item, const QString& image);
  void SetExpandedImage(const StationTreeItem& item, const QString& image);
  void SetNodeBold(const StationTreeItem& item, bool bold);
  // Text colour as 0xRRGGBB; 0 (black) is the default colour.
  void SetNodeForeColor(const StationTreeItem& item, QRgb color);
  // Sorts the node's children by text once.
  void SortChildren(const StationTreeItem& item);
  // Children order: by text, letter case ignored, then by exact text.
  static bool TextLess(const QString& a, const QString& b) {
    return StationTreeModel::TextLess(a, b);
  }

  // The one writer of station and detail nodes. Errors as TreeNodeError,
  // after the steps already done. A station node needs a name (the key must
  // differ from its folder's and hold no detail separator).
  void SetTreeNode(const QString& parentKey, const QString& key, const QString& text,
                   const QString& image);

  // Count texts: after a report of `folder` ("Positions", ...) of the source,
  // that folder and the root show their counts. A missing folder or root is
  // an error at once; the texts are written with the next frame, or before
  // any node text is read through a StationTreeItem.
  void RefreshFolderCount(const QString& source, const QString& folder);
  // All four folders and the root of the source; an empty folder shows no
  // count. Never fails; a missing root or folder is skipped.
  void UpdateFolderCounts(const QString& source);
  // Writes the count texts still waiting for the next frame.
  void FlushFolderCounts();
  // While reports stream in, the pane shows their changes in frames, at
  // most one per kFrameMs: the counts, changed rows and new rows of a frame
  // go to the screen together. After a quiet spell a change shows at once.
  static constexpr int kFrameMs = 33;
  bool FramePending() const { return frameTimer_.isActive(); }
  // Since the last frame was drawn (-1: none yet), and how long a change
  // waits yet for its frame (0: its time has come; -1: none waits).
  qint64 MsSinceFrame() const { return sinceFrame_.isValid() ? sinceFrame_.elapsed() : -1; }
  int MsToFrame() const { return frameTimer_.isActive() ? frameTimer_.remainingTime() : -1; }
  // Shows what is waiting now.
  void DrawFrame();
  bool FolderCountsPending() const { return countsPending_; }

  void SetFolderCaptions(const QString& positions, const QString& status, const QString& weather);
  QString FolderCaption(const QString& folder) const;
  static QString RootCaption(const QString& source) { return source + QStringLiteral(" reports"); }
  // The width, in pixels, at which the view shows a root node with this text
  // whole beside a vertical scroll bar.
  int WidthForRootText(const QString& text) const;

  // Expanding a station node (or deeper) clears its bold mark.
  void tvStationList_Expand(const StationTreeItem& node);

  // Item access in the manner of a tree widget.
  int topLevelItemCount() const;
  StationTreeItem topLevelItem(int row) const;
  StationTreeItem currentItem() const;
  void setCurrentItem(const StationTreeItem& item);
  StationTreeItem itemAt(const QPoint& point) const;
  StationTreeItem itemFromIndex(const QModelIndex& index) const;
  QModelIndex indexFromItem(const StationTreeItem& item) const;
  void expandItem(const StationTreeItem& item);
  void collapseItem(const StationTreeItem& item);
  // The view's own expand-all and collapse-all, keeping the open marks.
  void expandAll();
  void collapseAll();

 signals:
  void itemClicked(const StationTreeItem& item);
  void itemDoubleClicked(const StationTreeItem& item);
  void itemExpanded(const StationTreeItem& item);
  void itemCollapsed(const StationTreeItem& item);
  void currentItemChanged(const StationTreeItem& current, const StationTreeItem& previous);

 protected:
  void changeEvent(QEvent* event) override;
  // A node whose text the pane cuts off shows it whole as a tool tip.
  bool viewportEvent(QEvent* event) override;
  bool event(QEvent* event) override;
  // Model changes wait for the next frame.
  void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                   const QList<int>& roles = QList<int>()) override;
  void rowsInserted(const QModelIndex& parent, int start, int end) override;
  void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;

 public:
  // Rows placed as the model has them now, new rows of the frame included.
  void doItemsLayout() override;
  QRect visualRect(const QModelIndex& index) const override;
  QModelIndex indexAt(const QPoint& point) const override;
  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

 private:
  friend class StationTreeItem;
  int Id(const StationTreeItem& item) const;
  int IdOrThrow(const StationTreeItem& item) const;
  StationTreeItem Item(int id) const;
  uint16_t ImageId(const QString& image) const;
  void KeepSortedAfterTextChange(int id);
  void SyncOpenMarks(int id);
  void RequestFrame();
  // Places rows that came since the last frame before the view uses them.
  void PlaceWaitingRows() const;

  // Count targets of a source: the root and the four folders, with the
  // folders waiting for their count text.
  struct CountTargets {
    QString source;
    int ids[5] = {-1, -1, -1, -1, -1};  // root, then the folders
    uint32_t gens[5] = {};
    unsigned pending = 0;  // bit per folder
  };
  CountTargets* Targets(const QString& source);
  void WriteCounts(CountTargets& t);

  StationImageList imlStationIcons;
  StationTreeModel* model_ = nullptr;
  struct {
    QString key;
    int id = -1;
    uint32_t gen = 0;
  } lastParent_;
  QString positionsCaption_ = QStringLiteral("Positions");
  QString statusCaption_ = QStringLiteral("Status");
  QString weatherCaption_ = QStringLiteral("Weather");
  std::vector<CountTargets> counts_;
  bool countsPending_ = false;
  QTimer frameTimer_;
  QElapsedTimer sinceFrame_;
  bool inFrame_ = false;
  bool rowsWaiting_ = false;     // rows came: the view places them anew
  bool allChanged_ = false;      // too many changed rows to list
  std::vector<std::pair<int, uint32_t>> changed_;  // node and generation
};
