#pragma once
// The item model of the station tree, over the tree's own node storage.
//
// Changes are announced only where a view can see them: a row under a closed
// branch is read fresh when the branch opens, so the hidden rows of a full
// feed cost no view work. Rows a persistent index (a selection, the current
// node, an expanded node) depends on are always announced.

#include <QAbstractItemModel>
#include <QFont>

#include "StationIcons.h"
#include "StationNodes.h"

class StationTreeModel : public QAbstractItemModel {
  Q_OBJECT
 public:
  StationTreeModel(const StationImageList& images, QObject* parent = nullptr);

  StationNodes& Nodes() { return nodes_; }
  const StationNodes& Nodes() const { return nodes_; }
  int IdOf(const QModelIndex& index) const;
  QModelIndex IndexOf(int id) const;
  void SetBaseFont(const QFont& font);

  // Writes. Each keeps the views right as described above.
  int AddNode(int parent, const QString& key, const QString& text, int row = -1,
              bool bold = false);
  void RemoveNode(int id);
  void Clear();
  void SetText(int id, const QString& text);
  void SetImage(int id, uint16_t image);
  void SetExpandedImage(int id, uint16_t image);
  void SetBold(int id, bool bold);
  void SetFore(int id, uint32_t fore);
  // Expanded in the view (kept by the view's expand and collapse signals).
  void SetOpen(int id, bool open);
  bool IsOpen(int id) const { return nodes_.Flags(id) & StationNodes::kFlagOpen; }
  bool IsBold(int id) const { return nodes_.Flags(id) & StationNodes::kFlagBold; }
  // Moves a child to `to` (its row after the move).
  void MoveChild(int parent, int from, int to);
  // Sorts the children by text, letter case ignored, then by exact text.
  void SortChildren(int id);
  static bool TextLess(QStringView a, QStringView b);

  // Whether every ancestor is expanded, so the view shows the node's row.
  bool Shown(int id) const;

  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  QModelIndex sibling(int row, int column, const QModelIndex& index) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

 private:
  // Whether views must hear of rows changing under `parent`; `emptyBefore`
  // and `emptyAfter` tell whether it has children before and after.
  bool Announce(int parent, bool emptyBefore, bool emptyAfter) const;
  bool PersistentBelow(int id) const;
  void Changed(int id);

  const StationImageList& images_;
  StationNodes nodes_;
  QFont boldFont_;
};
