#pragma once
// The station tree control: every node has a unique key, found through an
// index (no searches). Station and detail nodes are written only through
// SetTreeNode; roots and folders are added directly.

#include <QHash>
#include <QString>
#include <QTreeWidget>
#include "StationIcons.h"
#include "StationKeys.h"
#include "shell/RuntimeError.h"

// A tree operation that failed (a missing parent, a key in use, an unknown
// image). Carries the error number and description.
class TreeNodeError : public RuntimeError {
 public:
  TreeNodeError(int number, const char* description) : RuntimeError(number, description) {}
};

class StationTreeItem : public QTreeWidgetItem {
 public:
  explicit StationTreeItem(const QString& key) : key_(key) {}
  const QString& Key() const { return key_; }
  const QString& Image() const { return image_; }
  const QString& ExpandedImage() const { return expandedImage_; }
  bool Bold() const { return bold_; }
  // Children order: by text, letter case ignored, then by exact text.
  bool operator<(const QTreeWidgetItem& other) const override;
  static bool TextLess(const QString& a, const QString& b);

 private:
  friend class StationTreeView;
  QString key_, image_, expandedImage_;
  bool bold_ = false;
  bool open_ = false;  // expanded in the view
};

class StationTreeView : public QTreeWidget {
  Q_OBJECT
 public:
  explicit StationTreeView(QWidget* parent = nullptr);
  ~StationTreeView() override;

  const StationImageList& ImageList() const { return imlStationIcons; }

  // Nodes by key.
  StationTreeItem* Node(const QString& key) const { return index_.value(key); }
  bool Exists(const QString& key) const { return index_.contains(key); }
  int NodeCount() const { return int(index_.size()); }
  static QString Key(const QTreeWidgetItem* item);
  static QString Image(const QTreeWidgetItem* item);
  static bool IsBold(const QTreeWidgetItem* item);

  // Adds a node as the last child of parentKey ("" for a root). Errors: a key
  // in use, a missing parent, an unknown image (the node then stays).
  StationTreeItem* AddNode(const QString& parentKey, const QString& key, const QString& text,
                           const QString& image = QString());
  // A root: bold, image "Closed", expanded image "Open".
  StationTreeItem* AddRoot(const QString& key, const QString& text);
  // A folder: bold, with its image; `sorted` sorts its children once.
  StationTreeItem* AddFolder(const QString& parentKey, const QString& key, const QString& text,
                             const QString& image, bool sorted);
  // The folders of a source root ("RF", "TCP", "FL") with the current captions.
  void AddSourceFolders(const QString& source, bool sorted);
  // Removes a node with everything under it; false when there is none.
  bool RemoveNode(const QString& key);

  void SetNodeImage(QTreeWidgetItem* item, const QString& image);
  void SetExpandedImage(QTreeWidgetItem* item, const QString& image);
  void SetNodeBold(QTreeWidgetItem* item, bool bold);
  // Sorts the node's children by text once.
  void SortChildren(QTreeWidgetItem* item);

  // The one writer of station and detail nodes. Errors as TreeNodeError,
  // after the steps already done. A station node needs a name (the key must
  // differ from its folder's and hold no detail separator).
  void SetTreeNode(const QString& parentKey, const QString& key, const QString& text,
                   const QString& image);

  // Count texts: after a report of `folder` ("Positions", ...) of the source,
  // that folder and the root show their counts. Errors pass to the caller.
  void RefreshFolderCount(const QString& source, const QString& folder);
  // All four folders and the root of the source; an empty folder shows no
  // count. Never fails; a missing root or folder is skipped.
  void UpdateFolderCounts(const QString& source);

  void SetFolderCaptions(const QString& positions, const QString& status, const QString& weather);
  QString FolderCaption(const QString& folder) const;
  static QString RootCaption(const QString& source) { return source + QStringLiteral(" reports"); }

  // Expanding a station node (or deeper) clears its bold mark.
  void tvStationList_Expand(QTreeWidgetItem* node);

 private:
  void Register(StationTreeItem* item);
  void Unregister(QTreeWidgetItem* item);
  void InsertSorted(QTreeWidgetItem* parent, StationTreeItem* item);
  void KeepSortedAfterTextChange(QTreeWidgetItem* item);
  // Whether every ancestor is expanded, so the view shows the node's row.
  static bool InOpenBranch(const QTreeWidgetItem* item);
  // Text, icon and font changes of a node the view does not show skip the
  // view's change notice (the view reads them when the branch opens).
  void SetText(QTreeWidgetItem* item, const QString& text);
  void SetIcon(QTreeWidgetItem* item, const QIcon& icon);
  void SetFont(QTreeWidgetItem* item, const QVariant& font);
  QFont BoldFont() const;

  StationImageList imlStationIcons;
  QHash<QString, StationTreeItem*> index_;
  QString positionsCaption_ = QStringLiteral("Positions");
  QString statusCaption_ = QStringLiteral("Status");
  QString weatherCaption_ = QStringLiteral("Weather");
};
