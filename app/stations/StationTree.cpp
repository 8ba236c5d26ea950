/*
 * Shows the station tree in a QTreeView whose model keeps its nodes in StationNodes, addressed by
 * id plus generation. StationTreeItem is a small handle holding view, id and generation, and turns
 * null once its node is removed or the slot is reused. The view builds the tree by key through
 * AddNode, AddRoot, AddFolder and SetTreeNode, raising TreeNodeError codes, and keeps station
 * nodes under the RF root sorted by text. Folder count texts, single-node changes and inserted
 * rows are collected and applied together in DrawFrame. A single-shot timer runs DrawFrame at most
 * once per kFrameMs. Every input event and geometry query first calls PlaceWaitingRows, so
 * QTreeView never works on a layout that lacks inserted rows.
 */
#include "StationTree.h"

#include <QBrush>
#include <QEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QStyle>
#include <QToolTip>
#include <QItemSelectionModel>

namespace {

// Ids at or below kTop are not real nodes: Item and the expand handlers treat them as null, and
// kNone marks a failed lookup.
constexpr int kTop = StationNodes::kTop;
constexpr int kNone = StationNodes::kNone;

// The four folders of a source, in the order the counts keep them.
const QString* const kCountFolders[] = {&kFolderPositions, &kFolderStatus, &kFolderWeather,
                                        &kFolderUnknown};

// The index is both the bit number in CountTargets::pending and, plus one, the slot in
// CountTargets ids; -1 for any other folder name.
int FolderNumber(const QString& folder) {
  for (int f = 0; f < 4; ++f)
    if (folder == *kCountFolders[f]) return f;
  return -1;
}

}  // namespace

// ---------------------------------------------------------------- item

StationTreeItem::StationTreeItem(StationTreeView* view, int id)
    : view_(view), id_(id), gen_(view->model_->Nodes().Generation(id)) {}

// Null for a default handle with no view, and for one whose node was removed or whose slot now
// carries another generation.
bool StationTreeItem::IsNull() const {
  return !view_ || !view_->model_->Nodes().Alive(id_, gen_);
}

bool operator==(const StationTreeItem& a, const StationTreeItem& b) {
  const bool nullA = a.IsNull(), nullB = b.IsNull();
  // All null handles compare equal, whatever view or id they once had.
  if (nullA || nullB) return nullA == nullB;
  return a.view_ == b.view_ && a.id_ == b.id_ && a.gen_ == b.gen_;
}

QVariant StationTreeItem::Data(int role) const {
  if (IsNull()) return QVariant();
  return view_->model_->data(view_->model_->IndexOf(id_), role);
}

QString StationTreeItem::text(int) const {
  if (IsNull()) return QString();
  // Pending counts are written first, so the text read matches what the next frame would show.
  if (view_->countsPending_) view_->FlushFolderCounts();
  return view_->model_->Nodes().Text(id_).toString();
}

QIcon StationTreeItem::icon(int) const { return Data(Qt::DecorationRole).value<QIcon>(); }
QFont StationTreeItem::font(int) const { return Data(Qt::FontRole).value<QFont>(); }
QBrush StationTreeItem::foreground(int) const { return Data(Qt::ForegroundRole).value<QBrush>(); }

StationTreeItem StationTreeItem::parent() const {
  if (IsNull()) return {};
  // Item maps kTop to a null handle, so a root's parent is null.
  return view_->Item(view_->model_->Nodes().Parent(id_));
}

int StationTreeItem::childCount() const {
  return IsNull() ? 0 : view_->model_->Nodes().ChildCount(id_);
}

StationTreeItem StationTreeItem::child(int row) const {
  if (IsNull()) return {};
  return view_->Item(view_->model_->Nodes().Child(id_, row));
}

int StationTreeItem::indexOfChild(const StationTreeItem& child) const {
  if (IsNull() || child.IsNull() || child.view_ != view_) return -1;
  const StationNodes& nodes = view_->model_->Nodes();
  // -1 unless the child belongs to this view and is a direct child of this node.
  return nodes.Parent(child.id_) == id_ ? nodes.RowOf(child.id_) : -1;
}

// Reads the model's open mark, which the expanded and collapsed handlers and SyncOpenMarks keep,
// not QTreeView's own state.
bool StationTreeItem::isExpanded() const { return !IsNull() && view_->model_->IsOpen(id_); }

void StationTreeItem::setText(int, const QString& text) const {
  if (!IsNull()) view_->SetNodeText(*this, text);
}

void StationTreeItem::setExpanded(bool expanded) const {
  if (IsNull()) return;
  if (expanded)
    view_->expandItem(*this);
  else
    view_->collapseItem(*this);
}

QString StationTreeItem::Key() const {
  return IsNull() ? QString() : view_->model_->Nodes().Key(id_);
}

QString StationTreeItem::Image() const {
  if (IsNull()) return QString();
  const uint16_t image = view_->model_->Nodes().Image(id_);
  // The key of the icon in imlStationIcons, empty when the node has no image.
  return image == StationNodes::kNoImage ? QString() : view_->imlStationIcons.KeyAt(image);
}

QString StationTreeItem::ExpandedImage() const {
  if (IsNull()) return QString();
  const uint16_t image = view_->model_->Nodes().ExpandedImage(id_);
  return image == StationNodes::kNoImage ? QString() : view_->imlStationIcons.KeyAt(image);
}

bool StationTreeItem::Bold() const { return !IsNull() && view_->model_->IsBold(id_); }

// ---------------------------------------------------------------- view

StationTreeView::StationTreeView(QWidget* parent) : QTreeView(parent) {
  // The model gets this view as parent but is also deleted in the destructor.
  model_ = new StationTreeModel(imlStationIcons, this);
  model_->SetBaseFont(font());
  frameTimer_.setSingleShot(true);
  connect(&frameTimer_, &QTimer::timeout, this, &StationTreeView::DrawFrame);
  // Before the view hears of moved rows or a new layout, it has the rows
  // that came meanwhile (connected first, so called first).
  connect(model_, &QAbstractItemModel::rowsAboutToBeMoved, this, [this] { PlaceWaitingRows(); });
  connect(model_, &QAbstractItemModel::layoutAboutToBeChanged, this, [this] { PlaceWaitingRows(); });
  // A reset makes the view rebuild all its rows, so rows noted as waiting need no separate
  // placing.
  connect(model_, &QAbstractItemModel::modelAboutToBeReset, this, [this] { rowsWaiting_ = false; });
  setModel(model_);
  setHeaderHidden(true);
  setSortingEnabled(false);
  setUniformRowHeights(true);
  setAnimated(false);
  setExpandsOnDoubleClick(true);
  header()->setStretchLastSection(true);
  // Ignores the top; otherwise records the open mark in the model, unbolds deep nodes through
  // tvStationList_Expand, then emits the handle signal.
  connect(this, &QTreeView::expanded, this, [this](const QModelIndex& index) {
    const int id = model_->IdOf(index);
    if (id <= kTop) return;
    model_->SetOpen(id, true);
    tvStationList_Expand(Item(id));
    emit itemExpanded(Item(id));
  });
  connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
    const int id = model_->IdOf(index);
    if (id <= kTop) return;
    model_->SetOpen(id, false);
    emit itemCollapsed(Item(id));
  });
  // itemFromIndex gives a null handle for an invalid index, so a click on empty space emits a null
  // item.
  connect(this, &QAbstractItemView::clicked, this,
          [this](const QModelIndex& index) { emit itemClicked(itemFromIndex(index)); });
  connect(this, &QAbstractItemView::doubleClicked, this,
          [this](const QModelIndex& index) { emit itemDoubleClicked(itemFromIndex(index)); });
  connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current, const QModelIndex& previous) {
            emit currentItemChanged(itemFromIndex(current), itemFromIndex(previous));
          });
}

StationTreeView::~StationTreeView() {
  // Detaching first means the view drops its use of the model before it is deleted.
  setModel(nullptr);
  delete model_;
}

void StationTreeView::changeEvent(QEvent* event) {
  // Keeps the model's base font in step with the view's font.
  if (event->type() == QEvent::FontChange) model_->SetBaseFont(font());
  QTreeView::changeEvent(event);
}

bool StationTreeView::event(QEvent* event) {
  // Keys can move the current row, so waiting rows are placed before QTreeView handles them.
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)
    PlaceWaitingRows();
  return QTreeView::event(event);
}

bool StationTreeView::viewportEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::ToolTip:
      // Each of these events hit-tests or scrolls rows, which needs the rows already placed.
      PlaceWaitingRows();
      break;
    default:
      break;
  }
  // Tooltips are handled fully here and never reach QTreeView: the full text shows only when the
  // item's wanted width runs past the viewport, e.g. left 40 plus width 200 against a viewport 180
  // wide; otherwise any tooltip is hidden.
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = indexAt(help->pos());
    const QRect rect = visualRect(index);
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = rect;
    const int needed = index.isValid() ? itemDelegateForIndex(index)->sizeHint(option, index).width() : 0;
    if (index.isValid() && rect.left() + needed > viewport()->width())
      QToolTip::showText(help->globalPos(), index.data(Qt::DisplayRole).toString(), viewport(), rect);
    else
      QToolTip::hideText();
    return true;
  }
  return QTreeView::viewportEvent(event);
}

// Width a pane needs to show a root row with this text in bold with the Closed icon, plus one
// indentation, both frame edges and a vertical scroll bar.
int StationTreeView::WidthForRootText(const QString& text) const {
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  option.font.setBold(true);
  option.fontMetrics = QFontMetrics(option.font);
  option.text = text;
  option.icon = imlStationIcons.Icon(QStringLiteral("Closed"));
  option.features |= QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
  const int item = style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).width();
  const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  return item + indentation() + 2 * frameWidth() + scrollBar;
}

StationTreeItem StationTreeView::Item(int id) const {
  if (id <= kTop) return {};
  // const_cast because handles can change the tree, for example through setText.
  return StationTreeItem(const_cast<StationTreeView*>(this), id);
}

int StationTreeView::Id(const StationTreeItem& item) const {
  // kNone for a handle of another view or of a dead node, which callers treat as not set.
  return item.view_ == this && !item.IsNull() ? item.id_ : kNone;
}

int StationTreeView::IdOrThrow(const StationTreeItem& item) const {
  const int id = Id(item);
  if (id == kNone) throw TreeNodeError(kErrObjectNotSet, "Object variable not set");
  return id;
}

uint16_t StationTreeView::ImageId(const QString& image) const {
  const int id = imlStationIcons.Id(image);
  // An image key not in imlStationIcons throws TreeNodeError with kErrInvalidKey.
  if (id < 0) throw TreeNodeError(kErrInvalidKey, "Invalid key");
  return uint16_t(id);
}

StationTreeItem StationTreeView::Node(const QString& key) const {
  return Item(model_->Nodes().Find(key));
}

bool StationTreeView::Exists(const QString& key) const { return model_->Nodes().Find(key) != kNone; }

// ---------------------------------------------------------------- structure

StationTreeItem StationTreeView::AddNode(const QString& parentKey, const QString& key,
                                         const QString& text, const QString& image) {
  StationNodes& nodes = model_->Nodes();
  // Find searches the whole tree, so a key must be unique across all levels, not only among
  // siblings.
  if (nodes.Find(key) != kNone) throw TreeNodeError(kErrKeyNotUnique, "Key is not unique in collection");
  int parent = kTop;
  // An empty parent key makes the node a root.
  if (!parentKey.isEmpty()) {
    parent = nodes.Find(parentKey);
    if (parent == kNone) throw TreeNodeError(kErrElementNotFound, "Element not found");
  }
  const StationTreeItem item = Item(model_->AddNode(parent, key, text));
  if (!image.isEmpty()) SetNodeImage(item, image);
  return item;
}

StationTreeItem StationTreeView::AddRoot(const QString& key, const QString& text) {
  const StationTreeItem root = AddNode(QString(), key, text);
  // Roots are bold and switch between the Closed and Open icons.
  SetNodeBold(root, true);
  SetNodeImage(root, QStringLiteral("Closed"));
  SetExpandedImage(root, QStringLiteral("Open"));
  return root;
}

StationTreeItem StationTreeView::AddFolder(const QString& parentKey, const QString& key,
                                           const QString& text, const QString& image,
                                           bool sorted) {
  const StationTreeItem folder = AddNode(parentKey, key, text);
  SetNodeBold(folder, true);
  SetNodeImage(folder, image);
  // Only a sorted folder has SortChildren applied, right after it is made.
  if (sorted) SortChildren(folder);
  return folder;
}

// Folder keys come from FolderKey under the source root; the Unknown folder always shows the fixed
// caption "Unknown".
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
  const int id = model_->Nodes().Find(key);
  if (id == kNone) return false;
  model_->RemoveNode(id);
  return true;
}

void StationTreeView::clear() {
  // Pending counts and noted changes are dropped first, so a later frame touches no node of the
  // old tree.
  countsPending_ = false;
  changed_.clear();
  counts_.clear();
  model_->Clear();
}

// ---------------------------------------------------------------- properties

void StationTreeView::SetNodeText(const StationTreeItem& item, const QString& text) {
  const int id = IdOrThrow(item);
  FlushFolderCounts();  // a waiting count must not overwrite this text later
  if (model_->Nodes().Text(id) != text) model_->SetText(id, text);
}

void StationTreeView::SetNodeImage(const StationTreeItem& item, const QString& image) {
  const int id = IdOrThrow(item);
  // An empty image on a node that has none is ignored; otherwise the key is looked up in the image
  // list, which throws for an unknown key.
  if (image.isEmpty() && model_->Nodes().Image(id) == StationNodes::kNoImage) return;
  model_->SetImage(id, ImageId(image));
}

void StationTreeView::SetExpandedImage(const StationTreeItem& item, const QString& image) {
  const int id = IdOrThrow(item);
  // An empty image clears the expanded image.
  model_->SetExpandedImage(id, image.isEmpty() ? StationNodes::kNoImage : ImageId(image));
}

void StationTreeView::SetNodeBold(const StationTreeItem& item, bool bold) {
  model_->SetBold(IdOrThrow(item), bold);
}

void StationTreeView::SetNodeForeColor(const StationTreeItem& item, QRgb color) {
  // Only the low 24 bits, red, green and blue, are kept; the alpha byte of the QRgb is dropped.
  model_->SetFore(IdOrThrow(item), color & 0xFFFFFFu);
}

void StationTreeView::SortChildren(const StationTreeItem& item) {
  model_->SortChildren(IdOrThrow(item));
}

// ---------------------------------------------------------------- writer

void StationTreeView::KeepSortedAfterTextChange(int id) {
  const StationNodes& nodes = model_->Nodes();
  const int parent = nodes.Parent(id);
  const int row = nodes.RowOf(id);
  const int n = nodes.ChildCount(parent);
  const QStringView text = nodes.Text(id);
  const auto textAt = [&](int r) { return nodes.Text(nodes.Child(parent, r)); };
  const auto less = StationTreeModel::TextLess;
  const bool afterPrev = row == 0 || !less(text, textAt(row - 1));
  const bool beforeNext = row + 1 >= n || !less(textAt(row + 1), text);
  if (afterPrev && beforeNext) return;
  // The others are in order: find the place among them, as a stable sort
  // would (after equal texts when moving up, before them when moving down).
  const auto otherAt = [&](int r) { return textAt(r < row ? r : r + 1); };
  // There are n-1 others, so the insertion places run from 0 to n-1.
  int lo = 0, hi = n - 1;
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    const bool before = afterPrev ? less(otherAt(mid), text) : !less(text, otherAt(mid));
    if (before)
      lo = mid + 1;
    else
      hi = mid;
  }
  model_->MoveChild(parent, row, lo);
}

void StationTreeView::SetTreeNode(const QString& parentKey, const QString& key,
                                  const QString& text, const QString& image) {
  StationNodes& nodes = model_->Nodes();
  // Reports write a station, then its details: the parent repeats.
  int parent = lastParent_.id;
  if (!nodes.Alive(parent, lastParent_.gen) || lastParent_.key != parentKey) {
    parent = nodes.Find(parentKey);
    lastParent_ = {parentKey, parent, parent == kNone ? 0 : nodes.Generation(parent)};
  }
  // A node found with this key must sit directly under parent, a root counting as under kNone;
  // anywhere else the key clashes. This check runs before the missing-parent error.
  int node = nodes.FindBelow(parent, parentKey, key);
  if (node != kNone && (nodes.Parent(node) == kTop ? kNone : nodes.Parent(node)) != parent)
    throw TreeNodeError(kErrKeyNotUnique, "Key is not unique in collection");
  if (parent == kNone) throw TreeNodeError(kErrElementNotFound, "Element not found");
  const int grand = nodes.Parent(parent) == kTop ? kNone : nodes.Parent(parent);
  // A station node is one whose parent is a folder directly under a source root.
  const bool stationNode = grand != kNone && nodes.Parent(grand) == kTop;
  // A station key must differ from its folder's key and must not contain kDetailKeySeparator.
  if (stationNode && (key == parentKey || key.contains(kDetailKeySeparator)))
    throw TreeNodeError(kErrInvalidKey, "Invalid key");
  // Only stations under the RF root are kept sorted by text.
  const bool keepSorted = stationNode && nodes.KeyIs(grand, kSourceRF);

  bool textChanged = false;
  if (node == kNone) {
    int row = -1;
    if (keepSorted)  // after the last child that does not sort after it
      row = nodes.LowerBound(parent, [&](int c) {
        return !StationTreeModel::TextLess(text, nodes.Text(c));
      });
    node = model_->AddNode(parent, key, text, row, stationNode);
  } else if (nodes.Text(node) != text) {
    model_->SetText(node, text);
    textChanged = true;
  }
  // An image is also applied when an existing node is written again; an empty image leaves the
  // current one.
  if (!image.isEmpty()) model_->SetImage(node, ImageId(image));
  if (grand == kNone) throw TreeNodeError(kErrObjectNotSet, "Object variable not set");
  if (stationNode) {
    if (keepSorted && textChanged) KeepSortedAfterTextChange(node);
    // Station nodes are made bold again on each write, undoing the unbolding done on expand.
    model_->SetBold(node, true);
  }
}

// ---------------------------------------------------------------- counts

void StationTreeView::SetFolderCaptions(const QString& positions, const QString& status,
                                        const QString& weather) {
  // Existing folder texts keep the old captions until their counts are written again.
  positionsCaption_ = positions;
  statusCaption_ = status;
  weatherCaption_ = weather;
}

QString StationTreeView::FolderCaption(const QString& folder) const {
  if (folder == kFolderPositions) return positionsCaption_;
  if (folder == kFolderStatus) return statusCaption_;
  if (folder == kFolderWeather) return weatherCaption_;
  // Unknown and any other folder name show as the name itself.
  return folder;
}

// Slot 0 is the source root, whose key is the source, and slots 1 to 4 are the folders in
// kCountFolders order. Dead slots are looked up again with their new generation; if any node is
// missing the result is nullptr.
StationTreeView::CountTargets* StationTreeView::Targets(const QString& source) {
  CountTargets* t = nullptr;
  for (CountTargets& c : counts_)
    if (c.source == source) t = &c;
  if (!t) {
    counts_.push_back(CountTargets{source});
    t = &counts_.back();
  }
  const StationNodes& nodes = model_->Nodes();
  for (int i = 0; i < 5; ++i) {
    if (nodes.Alive(t->ids[i], t->gens[i])) continue;
    t->ids[i] = nodes.Find(i == 0 ? source : FolderKey(source, *kCountFolders[i - 1]));
    if (t->ids[i] == kNone) return nullptr;
    t->gens[i] = nodes.Generation(t->ids[i]);
  }
  return t;
}

// Only marks the folder and asks for a frame; calls before that frame merge into one write in
// WriteCounts.
void StationTreeView::RefreshFolderCount(const QString& source, const QString& folder) {
  const int f = FolderNumber(folder);
  CountTargets* t = f < 0 ? nullptr : Targets(source);
  if (!t) throw TreeNodeError(kErrElementNotFound, "Element not found");
  // Bit f matches the folder's index in kCountFolders.
  t->pending |= 1u << f;
  countsPending_ = true;
  RequestFrame();
}

void StationTreeView::WriteCounts(CountTargets& t) {
  const unsigned pending = t.pending;
  // pending is cleared before writing, so a refresh asked for during the writes gets its own
  // round.
  t.pending = 0;
  StationNodes& nodes = model_->Nodes();
  // Only the nodes the refresh was asked for: a folder made anew since then
  // keeps the text it was made with.
  bool whole = true;
  // The root total is written only while all five slots are alive.
  for (int i = 0; i < 5; ++i) whole = whole && nodes.Alive(t.ids[i], t.gens[i]);
  const auto write = [&](int id, const QString& text) {
    if (nodes.Text(id) != text) model_->SetText(id, text);
  };
  qint64 total = 0;
  for (int f = 0; f < 4; ++f) {
    const int id = t.ids[f + 1];
    if (!nodes.Alive(id, t.gens[f + 1])) continue;
    const int count = nodes.ChildCount(id);
    // The total sums every live folder, not only those marked. Example: counts 3, 1, 0, 2 with
    // only Positions marked writes "caption (3)" and a root "(6)".
    total += count;
    if (pending & (1u << f))
      write(id, QStringLiteral("%1 (%2)").arg(FolderCaption(*kCountFolders[f])).arg(count));
  }
  if (whole) write(t.ids[0], QStringLiteral("%1 (%2)").arg(RootCaption(t.source)).arg(total));
}

void StationTreeView::FlushFolderCounts() {
  if (!countsPending_) return;
  // The flag is cleared first, and only entries with marked folders are written.
  countsPending_ = false;
  for (size_t i = 0; i < counts_.size(); ++i)
    if (counts_[i].pending) WriteCounts(counts_[i]);
}

void StationTreeView::UpdateFolderCounts(const QString& source) {
  // Pending counts are written first, so a later frame cannot overwrite these texts with the "(0)"
  // form.
  FlushFolderCounts();
  StationNodes& nodes = model_->Nodes();
  qint64 total = 0;
  for (const QString* folder : kCountFolders) {
    const int id = nodes.Find(FolderKey(source, *folder));
    if (id == kNone) continue;
    const int count = nodes.ChildCount(id);
    total += count;
    const QString caption = FolderCaption(*folder);
    // An empty folder shows its bare caption, and the root likewise when the total is zero.
    const QString text = count ? QStringLiteral("%1 (%2)").arg(caption).arg(count) : caption;
    if (nodes.Text(id) != text) model_->SetText(id, text);
  }
  const int root = nodes.Find(source);
  if (root == kNone) return;
  const QString text = total ? QStringLiteral("%1 (%2)").arg(RootCaption(source)).arg(total)
                             : RootCaption(source);
  if (nodes.Text(root) != text) model_->SetText(root, text);
}

// ---------------------------------------------------------------- frames

void StationTreeView::RequestFrame() {
  // A running timer already has a frame scheduled.
  if (frameTimer_.isActive()) return;
  const qint64 since = sinceFrame_.isValid() ? sinceFrame_.elapsed() : kFrameMs;
  // The wait is what remains of kFrameMs since the last frame; with no frame yet, or once kFrameMs
  // has passed, it fires at once.
  frameTimer_.start(int(since >= kFrameMs ? 0 : kFrameMs - since));
}

void StationTreeView::DrawFrame() {
  // Stopped here too, so a direct call does not leave a second frame pending.
  frameTimer_.stop();
  sinceFrame_.start();
  // While inFrame_ is set, dataChanged goes straight to QTreeView, so the count texts written next
  // repaint in this frame.
  inFrame_ = true;
  FlushFolderCounts();
  if (rowsWaiting_) {
    // A full layout covers all changes, so single-node repaints are skipped.
    doItemsLayout();  // repaints the whole pane
  } else if (allChanged_) {
    viewport()->update();
  } else {
    const StationNodes& nodes = model_->Nodes();
    for (const auto& [id, gen] : changed_) {
      // Nodes removed or not shown since they were noted are skipped.
      if (!nodes.Alive(id, gen) || !model_->Shown(id)) continue;
      const QModelIndex index = model_->IndexOf(id);
      QTreeView::dataChanged(index, index);
    }
  }
  changed_.clear();
  allChanged_ = false;
  inFrame_ = false;
}

void StationTreeView::PlaceWaitingRows() const {
  // const because visualRect and indexAt are const and must place rows too.
  if (rowsWaiting_) const_cast<StationTreeView*>(this)->doItemsLayout();
}

void StationTreeView::doItemsLayout() {
  // The flag is cleared before the layout, so any layout, including one started by QTreeView,
  // counts as placing the waiting rows.
  rowsWaiting_ = false;
  QTreeView::doItemsLayout();
}

void StationTreeView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                  const QList<int>& roles) {
  if (inFrame_) {
    QTreeView::dataChanged(topLeft, bottomRight, roles);
    return;
  }
  const int id = model_->IdOf(topLeft);
  // A range, the top, or a 65th change turns into one repaint of the whole pane; the roles are not
  // kept for the replay.
  if (topLeft != bottomRight || id <= kTop || changed_.size() >= 64)
    allChanged_ = true;
  else
    changed_.emplace_back(id, model_->Nodes().Generation(id));
  RequestFrame();
}

void StationTreeView::rowsInserted(const QModelIndex& parent, int start, int end) {
  // A hidden view takes new rows at once; a visible one leaves QTreeView unaware of them until
  // doItemsLayout runs.
  if (!isVisible()) {
    QTreeView::rowsInserted(parent, start, end);
    return;
  }
  // The rows are placed with the next frame, all at once.
  rowsWaiting_ = true;
  RequestFrame();
}

void StationTreeView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
  // QTreeView must know the rows before it removes them.
  PlaceWaitingRows();
  QTreeView::rowsAboutToBeRemoved(parent, start, end);
}

QRect StationTreeView::visualRect(const QModelIndex& index) const {
  // Geometry is computed only after waiting rows are placed, so rows and positions match.
  PlaceWaitingRows();
  return QTreeView::visualRect(index);
}

QModelIndex StationTreeView::indexAt(const QPoint& point) const {
  PlaceWaitingRows();
  return QTreeView::indexAt(point);
}

void StationTreeView::scrollTo(const QModelIndex& index, ScrollHint hint) {
  PlaceWaitingRows();
  QTreeView::scrollTo(index, hint);
}

// ---------------------------------------------------------------- view items

void StationTreeView::tvStationList_Expand(const StationTreeItem& node) {
  // Stations and deeper nodes lose their bold mark when opened; SetTreeNode sets it again on the
  // next write.
  const int id = Id(node);
  if (id != kNone && model_->Nodes().Depth(id) >= 3) model_->SetBold(id, false);
}

// Roots are the children of the top node.
int StationTreeView::topLevelItemCount() const { return model_->Nodes().ChildCount(kTop); }

StationTreeItem StationTreeView::topLevelItem(int row) const {
  return Item(model_->Nodes().Child(kTop, row));
}

StationTreeItem StationTreeView::currentItem() const { return itemFromIndex(currentIndex()); }

void StationTreeView::setCurrentItem(const StationTreeItem& item) {
  setCurrentIndex(indexFromItem(item));
}

StationTreeItem StationTreeView::itemAt(const QPoint& point) const {
  return itemFromIndex(indexAt(point));
}

StationTreeItem StationTreeView::itemFromIndex(const QModelIndex& index) const {
  // An index from another model gives a null handle.
  if (!index.isValid() || index.model() != model_) return {};
  return Item(model_->IdOf(index));
}

QModelIndex StationTreeView::indexFromItem(const StationTreeItem& item) const {
  const int id = Id(item);
  return id == kNone ? QModelIndex() : model_->IndexOf(id);
}

void StationTreeView::expandItem(const StationTreeItem& item) {
  // Rows are placed first so the node has an index QTreeView knows; expand then runs the expanded
  // handler.
  PlaceWaitingRows();
  const QModelIndex index = indexFromItem(item);
  if (index.isValid()) expand(index);
}

void StationTreeView::collapseItem(const StationTreeItem& item) {
  PlaceWaitingRows();
  const QModelIndex index = indexFromItem(item);
  if (index.isValid()) collapse(index);
}

// Copies QTreeView's expansion state of every node with children into the model's open marks,
// depth first from id.
void StationTreeView::SyncOpenMarks(int id) {
  const StationNodes& nodes = model_->Nodes();
  for (int row = 0; row < nodes.ChildCount(id); ++row) {
    const int child = nodes.Child(id, row);
    if (nodes.ChildCount(child) == 0) continue;
    model_->SetOpen(child, isExpanded(model_->IndexOf(child)));
    SyncOpenMarks(child);
  }
}

void StationTreeView::expandAll() {
  PlaceWaitingRows();
  QTreeView::expandAll();
  // The open marks are refreshed from the view afterwards rather than taken from per-item signals.
  SyncOpenMarks(kTop);
}

void StationTreeView::collapseAll() {
  PlaceWaitingRows();
  // As with expandAll, the marks are read back from the view after collapsing.
  QTreeView::collapseAll();
  SyncOpenMarks(kTop);
}
