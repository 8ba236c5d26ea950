#include "StationTree.h"

#include <QHeaderView>
#include <QSignalBlocker>
#include <algorithm>

namespace {

constexpr int kErrKeyNotUnique = 35602;
constexpr int kErrNotFound = 35601;
constexpr int kErrInvalidKey = 35603;
constexpr int kErrNoObject = 91;

const QStringList& SourceFolders() {
  static const QStringList folders = {kFolderPositions, kFolderStatus, kFolderWeather,
                                      kFolderUnknown};
  return folders;
}

}  // namespace

bool StationTreeItem::TextLess(const QString& a, const QString& b) {
  const int c = QString::compare(a, b, Qt::CaseInsensitive);
  if (c != 0) return c < 0;
  return QString::compare(a, b, Qt::CaseSensitive) < 0;
}

bool StationTreeItem::operator<(const QTreeWidgetItem& other) const {
  return TextLess(text(0), other.text(0));
}

StationTreeView::StationTreeView(QWidget* parent) : QTreeWidget(parent) {
  setColumnCount(1);
  setHeaderHidden(true);
  setSortingEnabled(false);
  setUniformRowHeights(true);
  setAnimated(false);
  setExpandsOnDoubleClick(true);
  header()->setStretchLastSection(true);
  // Keys of nodes that leave the tree in any way leave the index with them.
  connect(model(), &QAbstractItemModel::rowsAboutToBeRemoved, this,
          [this](const QModelIndex& parentIndex, int first, int last) {
            QTreeWidgetItem* parentItem =
                parentIndex.isValid() ? itemFromIndex(parentIndex) : invisibleRootItem();
            if (!parentItem) return;
            for (int i = first; i <= last && i < parentItem->childCount(); ++i)
              Unregister(parentItem->child(i));
          });
  connect(model(), &QAbstractItemModel::modelAboutToBeReset, this, [this] { index_.clear(); });
  connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
    auto* node = static_cast<StationTreeItem*>(item);
    node->open_ = true;
    if (!node->expandedImage_.isEmpty()) node->setIcon(0, imlStationIcons.Icon(node->expandedImage_));
    tvStationList_Expand(item);
  });
  connect(this, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
    auto* node = static_cast<StationTreeItem*>(item);
    node->open_ = false;
    if (!node->expandedImage_.isEmpty()) node->setIcon(0, imlStationIcons.Icon(node->image_));
  });
}

StationTreeView::~StationTreeView() {
  // The items go with the base class, after the index is gone.
  disconnect(model(), nullptr, this, nullptr);
}

QString StationTreeView::Key(const QTreeWidgetItem* item) {
  return item ? static_cast<const StationTreeItem*>(item)->Key() : QString();
}

QString StationTreeView::Image(const QTreeWidgetItem* item) {
  return item ? static_cast<const StationTreeItem*>(item)->Image() : QString();
}

bool StationTreeView::IsBold(const QTreeWidgetItem* item) {
  return item && static_cast<const StationTreeItem*>(item)->Bold();
}

bool StationTreeView::InOpenBranch(const QTreeWidgetItem* item) {
  for (const QTreeWidgetItem* p = item->parent(); p; p = p->parent())
    if (!static_cast<const StationTreeItem*>(p)->open_) return false;
  return true;
}

void StationTreeView::SetText(QTreeWidgetItem* item, const QString& text) {
  if (item->text(0) == text) return;
  if (InOpenBranch(item)) {
    item->setText(0, text);
  } else {
    const QSignalBlocker quiet(model());
    item->setText(0, text);
  }
}

void StationTreeView::SetIcon(QTreeWidgetItem* item, const QIcon& icon) {
  if (InOpenBranch(item)) {
    item->setIcon(0, icon);
  } else {
    const QSignalBlocker quiet(model());
    item->setIcon(0, icon);
  }
}

void StationTreeView::SetFont(QTreeWidgetItem* item, const QVariant& font) {
  if (InOpenBranch(item)) {
    item->setData(0, Qt::FontRole, font);
  } else {
    const QSignalBlocker quiet(model());
    item->setData(0, Qt::FontRole, font);
  }
}

QFont StationTreeView::BoldFont() const {
  QFont f = font();
  f.setBold(true);
  return f;
}

void StationTreeView::Register(StationTreeItem* item) { index_.insert(item->key_, item); }

void StationTreeView::Unregister(QTreeWidgetItem* item) {
  auto* node = static_cast<StationTreeItem*>(item);
  auto it = index_.find(node->key_);
  if (it != index_.end() && it.value() == node) index_.erase(it);
  for (int i = 0; i < item->childCount(); ++i) Unregister(item->child(i));
}

StationTreeItem* StationTreeView::AddNode(const QString& parentKey, const QString& key,
                                          const QString& text, const QString& image) {
  if (index_.contains(key)) throw TreeNodeError(kErrKeyNotUnique, "Key is not unique in collection");
  QTreeWidgetItem* parentItem = invisibleRootItem();
  if (!parentKey.isEmpty()) {
    parentItem = Node(parentKey);
    if (!parentItem) throw TreeNodeError(kErrNotFound, "Element not found");
  }
  auto* item = new StationTreeItem(key);
  item->setText(0, text);
  parentItem->addChild(item);
  Register(item);
  if (!image.isEmpty()) SetNodeImage(item, image);
  return item;
}

StationTreeItem* StationTreeView::AddRoot(const QString& key, const QString& text) {
  StationTreeItem* root = AddNode(QString(), key, text);
  SetNodeBold(root, true);
  SetNodeImage(root, QStringLiteral("Closed"));
  SetExpandedImage(root, QStringLiteral("Open"));
  return root;
}

StationTreeItem* StationTreeView::AddFolder(const QString& parentKey, const QString& key,
                                            const QString& text, const QString& image,
                                            bool sorted) {
  StationTreeItem* folder = AddNode(parentKey, key, text);
  SetNodeBold(folder, true);
  SetNodeImage(folder, image);
  if (sorted) SortChildren(folder);
  return folder;
}

void StationTreeView::AddSourceFolders(const QString& source, bool sorted) {
  AddFolder(source, FolderKey(source, kFolderPositions), positionsCaption_,
            QStringLiteral("Position"), sorted);
  AddFolder(source, FolderKey(source, kFolderStatus), statusCaption_, QStringLiteral("Status"),
            sorted);
  AddFolder(source, FolderKey(source, kFolderWeather), weatherCaption_,
            QStringLiteral("Letterw"), sorted);
  AddFolder(source, FolderKey(source, kFolderUnknown), QStringLiteral("Unknown"),
            QStringLiteral("Unknown"), sorted);
}

bool StationTreeView::RemoveNode(const QString& key) {
  StationTreeItem* node = Node(key);
  if (!node) return false;
  delete node;  // the model's removal signal takes the keys out of the index
  return true;
}

void StationTreeView::SetNodeImage(QTreeWidgetItem* item, const QString& image) {
  auto* node = static_cast<StationTreeItem*>(item);
  if (node->image_ == image) return;
  if (!imlStationIcons.Has(image)) throw TreeNodeError(kErrInvalidKey, "Invalid key");
  node->image_ = image;
  const bool showExpanded = !node->expandedImage_.isEmpty() && node->open_;
  if (!showExpanded) SetIcon(node, imlStationIcons.Icon(image));
}

void StationTreeView::SetExpandedImage(QTreeWidgetItem* item, const QString& image) {
  auto* node = static_cast<StationTreeItem*>(item);
  if (!image.isEmpty() && !imlStationIcons.Has(image))
    throw TreeNodeError(kErrInvalidKey, "Invalid key");
  node->expandedImage_ = image;
  if (node->open_ && !image.isEmpty()) SetIcon(node, imlStationIcons.Icon(image));
}

void StationTreeView::SetNodeBold(QTreeWidgetItem* item, bool bold) {
  auto* node = static_cast<StationTreeItem*>(item);
  if (node->bold_ == bold) return;
  node->bold_ = bold;
  SetFont(node, bold ? QVariant(BoldFont()) : QVariant());
}

void StationTreeView::SortChildren(QTreeWidgetItem* item) {
  if (item->childCount() > 1) item->sortChildren(0, Qt::AscendingOrder);
}

void StationTreeView::InsertSorted(QTreeWidgetItem* parent, StationTreeItem* item) {
  // The folder is kept in order, so a binary search finds the place.
  const QString text = item->text(0);
  int lo = 0, hi = parent->childCount();
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (StationTreeItem::TextLess(text, parent->child(mid)->text(0)))
      hi = mid;
    else
      lo = mid + 1;
  }
  parent->insertChild(lo, item);
}

void StationTreeView::KeepSortedAfterTextChange(QTreeWidgetItem* item) {
  QTreeWidgetItem* parent = item->parent();
  const int i = parent->indexOfChild(item);
  const QString text = item->text(0);
  const bool afterPrev = i == 0 || !StationTreeItem::TextLess(text, parent->child(i - 1)->text(0));
  const bool beforeNext = i + 1 >= parent->childCount() ||
                          !StationTreeItem::TextLess(parent->child(i + 1)->text(0), text);
  if (!afterPrev || !beforeNext) SortChildren(parent);
}

void StationTreeView::SetTreeNode(const QString& parentKey, const QString& key,
                                  const QString& text, const QString& image) {
  StationTreeItem* parent = Node(parentKey);
  StationTreeItem* node = Node(key);
  if (node && node->parent() != parent)
    throw TreeNodeError(kErrKeyNotUnique, "Key is not unique in collection");
  if (!parent) throw TreeNodeError(kErrNotFound, "Element not found");
  QTreeWidgetItem* grand = parent->parent();
  const bool stationNode = grand && !grand->parent();
  if (stationNode && (key == parentKey || key.contains(kDetailKeySeparator)))
    throw TreeNodeError(kErrInvalidKey, "Invalid key");
  const bool keepSorted = stationNode && Key(grand) == kSourceRF;

  bool textChanged = false;
  if (!node) {
    node = new StationTreeItem(key);
    node->setText(0, text);
    if (stationNode) {
      node->bold_ = true;
      node->setFont(0, BoldFont());
    }
    if (keepSorted)
      InsertSorted(parent, node);
    else
      parent->addChild(node);
    Register(node);
  } else if (node->text(0) != text) {
    SetText(node, text);
    textChanged = true;
  }
  if (!image.isEmpty()) SetNodeImage(node, image);
  if (!grand) throw TreeNodeError(kErrNoObject, "Object variable not set");
  if (stationNode) {
    if (keepSorted && textChanged) KeepSortedAfterTextChange(node);
    SetNodeBold(node, true);
  }
}

void StationTreeView::SetFolderCaptions(const QString& positions, const QString& status,
                                        const QString& weather) {
  positionsCaption_ = positions;
  statusCaption_ = status;
  weatherCaption_ = weather;
}

QString StationTreeView::FolderCaption(const QString& folder) const {
  if (folder == kFolderPositions) return positionsCaption_;
  if (folder == kFolderStatus) return statusCaption_;
  if (folder == kFolderWeather) return weatherCaption_;
  return folder;
}

void StationTreeView::RefreshFolderCount(const QString& source, const QString& folder) {
  QTreeWidgetItem* folderNode = Node(FolderKey(source, folder));
  if (!folderNode) throw TreeNodeError(kErrNotFound, "Element not found");
  SetText(folderNode, QStringLiteral("%1 (%2)").arg(FolderCaption(folder)).arg(folderNode->childCount()));
  qint64 total = 0;
  for (const QString& f : {kFolderStatus, kFolderPositions, kFolderWeather, kFolderUnknown}) {
    QTreeWidgetItem* n = Node(FolderKey(source, f));
    if (!n) throw TreeNodeError(kErrNotFound, "Element not found");
    total += n->childCount();
  }
  QTreeWidgetItem* root = Node(source);
  if (!root) throw TreeNodeError(kErrNotFound, "Element not found");
  SetText(root, QStringLiteral("%1 (%2)").arg(RootCaption(source)).arg(total));
}

void StationTreeView::UpdateFolderCounts(const QString& source) {
  qint64 total = 0;
  for (const QString& folder : SourceFolders()) {
    QTreeWidgetItem* n = Node(FolderKey(source, folder));
    if (!n) continue;
    const int count = n->childCount();
    total += count;
    const QString caption = FolderCaption(folder);
    SetText(n, count ? QStringLiteral("%1 (%2)").arg(caption).arg(count) : caption);
  }
  if (QTreeWidgetItem* root = Node(source))
    SetText(root, total ? QStringLiteral("%1 (%2)").arg(RootCaption(source)).arg(total)
                        : RootCaption(source));
}

void StationTreeView::tvStationList_Expand(QTreeWidgetItem* node) {
  if (node && node->parent() && node->parent()->parent()) SetNodeBold(node, false);
}
