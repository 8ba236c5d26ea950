/*
 * Implements the item model over the tree's node storage, each index carrying its node id as the
 * internal id, with the invisible top as kTop and indexes of other models as kNone. Writes change
 * the storage and then tell views through row signals or dataChanged only when Announce or Shown
 * finds that a view can see the change. Open marks come from outside through SetOpen and decide
 * both which rows count as shown and which icon data returns. MoveChild and SortChildren keep
 * persistent indexes on their nodes.
 */
#include "StationTreeModel.h"

#include <QBrush>
#include <QColor>
#include <vector>

namespace {
constexpr int kTop = StationNodes::kTop;
constexpr int kNone = StationNodes::kNone;
}  // namespace

StationTreeModel::StationTreeModel(const StationImageList& images, QObject* parent)
    : QAbstractItemModel(parent), images_(images) {
  // Derives the bold font once, so data hands out the same font for every bold node.
  SetBaseFont(QFont());
}

void StationTreeModel::SetBaseFont(const QFont& font) {
  boldFont_ = font;
  boldFont_.setBold(true);
}

bool StationTreeModel::TextLess(QStringView a, QStringView b) {
  // Example: "apple" and "Apple" tie without case, then the exact compare puts "Apple" first, so
  // equal-looking texts still get a fixed order.
  const int c = a.compare(b, Qt::CaseInsensitive);
  if (c != 0) return c < 0;
  return a.compare(b, Qt::CaseSensitive) < 0;
}

int StationTreeModel::IdOf(const QModelIndex& index) const {
  // An invalid index stands for the hidden top; a foreign one maps to kNone, which callers treat
  // as no node.
  if (!index.isValid()) return kTop;
  if (index.model() != this) return kNone;
  return int(index.internalId());
}

QModelIndex StationTreeModel::IndexOf(int id) const {
  if (id <= kTop) return QModelIndex();
  return createIndex(nodes_.RowOf(id), 0, quintptr(id));
}

bool StationTreeModel::Shown(int id) const {
  // Walks up to the top; a root row, whose parent is kTop, is always shown.
  for (int p = nodes_.Parent(id); p > kTop; p = nodes_.Parent(p))
    if (!IsOpen(p)) return false;
  return true;
}

bool StationTreeModel::PersistentBelow(int id) const {
  // Scans every persistent index, so this costs time in proportion to how many the views hold.
  const QModelIndexList held = persistentIndexList();
  for (const QModelIndex& index : held) {
    const int node = IdOf(index);
    if (node > kTop && nodes_.IsBelow(node, id)) return true;
  }
  return false;
}

bool StationTreeModel::Announce(int parent, bool emptyBefore, bool emptyAfter) const {
  if (parent == kTop) return true;
  // A shown row: its expand mark follows whether it has children, and an
  // expanded one shows them.
  if (Shown(parent) && (IsOpen(parent) || emptyBefore != emptyAfter)) return true;
  // A parent with no children before the change can have no persistent index below it. Example: a
  // first child under a collapsed shown folder is announced because its expand mark changes, while
  // a further one is announced only if a persistent index lies below.
  return !emptyBefore && PersistentBelow(parent);
}

void StationTreeModel::Changed(int id) {
  if (!Shown(id)) return;
  const QModelIndex index = IndexOf(id);
  emit dataChanged(index, index);
}

int StationTreeModel::AddNode(int parent, const QString& key, const QString& text, int row,
                              bool bold) {
  const int count = nodes_.ChildCount(parent);
  // A negative or too large row appends: with 3 children, row 7 gives 3.
  const int at = row < 0 || row > count ? count : row;
  // Decided before the storage changes, since emptiness and rows must be those before the insert.
  const bool announce = Announce(parent, count == 0, false);
  if (announce) beginInsertRows(IndexOf(parent), at, at);
  const int id = nodes_.Add(parent, key, text, at);
  // Set before endInsertRows so a view reading the new row already sees it bold.
  if (bold) nodes_.SetFlag(id, StationNodes::kFlagBold, true);
  if (announce) endInsertRows();
  return id;
}

void StationTreeModel::RemoveNode(int id) {
  const int parent = nodes_.Parent(id);
  // The parent becomes empty when the node being removed is its last child.
  const bool announce = Announce(parent, false, nodes_.ChildCount(parent) == 1);
  if (announce) {
    // The row is read before Remove, while the node is still in place.
    const int row = nodes_.RowOf(id);
    beginRemoveRows(IndexOf(parent), row, row);
  }
  nodes_.Remove(id);
  if (announce) endRemoveRows();
}

void StationTreeModel::Clear() {
  beginResetModel();
  nodes_.Clear();
  endResetModel();
}

void StationTreeModel::SetText(int id, const QString& text) {
  nodes_.SetText(id, text);
  Changed(id);
}

void StationTreeModel::SetImage(int id, uint16_t image) {
  // An unchanged value returns early, so no view repaints for it.
  if (nodes_.Image(id) == image) return;
  nodes_.SetImage(id, image);
  Changed(id);
}

void StationTreeModel::SetExpandedImage(int id, uint16_t image) {
  if (nodes_.ExpandedImage(id) == image) return;
  nodes_.SetExpandedImage(id, image);
  // The expanded image is drawn only while the node is open, so a closed node needs no repaint.
  if (IsOpen(id)) Changed(id);
}

void StationTreeModel::SetBold(int id, bool bold) {
  if (IsBold(id) == bold) return;
  nodes_.SetFlag(id, StationNodes::kFlagBold, bold);
  Changed(id);
}

void StationTreeModel::SetFore(int id, uint32_t fore) {
  if (nodes_.Fore(id) == fore) return;
  nodes_.SetFore(id, fore);
  Changed(id);
}

void StationTreeModel::SetOpen(int id, bool open) {
  if (id <= kTop || IsOpen(id) == open) return;
  nodes_.SetFlag(id, StationNodes::kFlagOpen, open);
  // Only the icon can change here; without an expanded image the row looks the same open or
  // closed.
  if (nodes_.ExpandedImage(id) != StationNodes::kNoImage) Changed(id);
}

void StationTreeModel::MoveChild(int parent, int from, int to) {
  if (from == to) return;
  const bool announce = Announce(parent, false, false);
  if (announce) {
    const QModelIndex p = IndexOf(parent);
    // The destination counts rows before the removal: moving row 1 to row 2 passes 3. When the
    // view model refuses the move, a layout change is sent instead.
    if (!beginMoveRows(p, from, from, p, to > from ? to + 1 : to)) {
      emit layoutAboutToBeChanged();
      nodes_.MoveChild(parent, from, to);
      emit layoutChanged();
      return;
    }
  }
  nodes_.MoveChild(parent, from, to);
  if (announce) endMoveRows();
}

void StationTreeModel::SortChildren(int id) {
  if (nodes_.ChildCount(id) < 2) return;
  const bool announce = Announce(id, false, false);
  QModelIndexList before;
  std::vector<int> moved;
  if (announce) {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Only indexes whose parent is this node change row; deeper ones keep their row and id.
    for (const QModelIndex& index : persistentIndexList()) {
      const int node = IdOf(index);
      if (node > kTop && nodes_.Parent(node) == id) {
        before << index;
        moved.push_back(node);
      }
    }
  }
  nodes_.SortChildren(id, [this](int a, int b) { return TextLess(nodes_.Text(a), nodes_.Text(b)); });
  if (announce) {
    QModelIndexList after;
    for (qsizetype i = 0; i < before.size(); ++i)
      after << createIndex(nodes_.RowOf(moved[i]), before[i].column(), quintptr(moved[i]));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
  }
}

QModelIndex StationTreeModel::index(int row, int column, const QModelIndex& parent) const {
  if (column != 0 || row < 0 || parent.column() > 0) return QModelIndex();
  const int p = IdOf(parent);
  if (p == kNone) return QModelIndex();
  const int id = nodes_.Child(p, row);
  // A row past the last child gives kNone and so an invalid index.
  return id == kNone ? QModelIndex() : createIndex(row, 0, quintptr(id));
}

QModelIndex StationTreeModel::parent(const QModelIndex& child) const {
  const int id = IdOf(child);
  if (id <= kTop) return QModelIndex();
  return IndexOf(nodes_.Parent(id));
}

QModelIndex StationTreeModel::sibling(int row, int column, const QModelIndex& index) const {
  if (index.isValid() && row == index.row() && column == 0)
    return createIndex(row, 0, index.internalId());
  return QAbstractItemModel::sibling(row, column, index);
}

int StationTreeModel::rowCount(const QModelIndex& parent) const {
  if (parent.column() > 0) return 0;
  const int id = IdOf(parent);
  return id == kNone ? 0 : nodes_.ChildCount(id);
}

int StationTreeModel::columnCount(const QModelIndex&) const { return 1; }

bool StationTreeModel::hasChildren(const QModelIndex& parent) const { return rowCount(parent) > 0; }

QVariant StationTreeModel::data(const QModelIndex& index, int role) const {
  const int id = IdOf(index);
  if (id <= kTop) return QVariant();
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      return nodes_.Text(id).toString();
    case Qt::DecorationRole: {
      uint16_t image = nodes_.Image(id);
      if (IsOpen(id) && nodes_.ExpandedImage(id) != StationNodes::kNoImage)
        image = nodes_.ExpandedImage(id);
      if (image == StationNodes::kNoImage) return QVariant();
      return images_.IconAt(image);
    }
    case Qt::FontRole:
      return IsBold(id) ? QVariant(boldFont_) : QVariant();
    case Qt::ForegroundRole: {
      const uint32_t fore = nodes_.Fore(id);
      // 0 returns no brush, leaving the view's default colour; the mask keeps the low 24 bits, so
      // 0x01FF0000 shows as 0xFF0000.
      if (!fore) return QVariant();
      return QBrush(QColor::fromRgb(fore & 0xFFFFFFu));
    }
    default:
      return QVariant();
  }
}

Qt::ItemFlags StationTreeModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

bool StationTreeModel::removeRows(int row, int count, const QModelIndex& parent) {
  const int p = IdOf(parent);
  // Rejects ranges past the end: with 3 children, row 2 and count 2 reach 4 and fail.
  if (p == kNone || row < 0 || count <= 0 || row + count > nodes_.ChildCount(p)) return false;
  beginRemoveRows(parent, row, row + count - 1);
  // Removes from the last row to the first, so each removal leaves the rows still to be removed
  // unchanged.
  for (int i = row + count - 1; i >= row; --i) nodes_.Remove(nodes_.Child(p, i));
  endRemoveRows();
  return true;
}
