/*
 * Stores the station tree's nodes in chunked arrays addressed by number. Free nodes are chained
 * through `slot`. Each node keeps only its own key part, and full keys are rebuilt by walking
 * parents up to a node flagged absolute. Non-detail nodes are found through an open-addressing
 * hash table of node numbers. Detail nodes are found by scanning their parent's children. Child
 * lists start as realloc'd arrays and switch to numbered blocks with start rows once they reach
 * 256 entries. Texts are refcounted blocks shared through a small recent-text cache. A node must
 * be unlinked before its subtree is freed, and children are freed before their parent so their
 * keys can still be rebuilt.
 */
#include "StationNodes.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr int32_t kEmpty = -1;
constexpr int32_t kRemoved = -2;

// A key's hash, eight bytes at a time.
uint32_t Hash(QStringView s) {
  const char* p = reinterpret_cast<const char*>(s.data());
  // The hash covers the raw UTF-16 bytes, and the byte length is folded into the seed. The tail is
  // zero-padded, so without the length "A" and "A" followed by a NUL separator would hash alike.
  size_t n = size_t(s.size()) * sizeof(QChar);
  uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
  for (; n >= 8; p += 8, n -= 8) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    h = (h ^ v) * 0xff51afd7ed558ccdull;
    h ^= h >> 32;
  }
  if (n) {
    uint64_t v = 0;
    std::memcpy(&v, p, n);
    h = (h ^ v) * 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 29;
  }
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  return uint32_t(h);
}

// Spreads a hash over the table.
uint32_t Mix(uint32_t h) {
  h ^= h >> 16;
  h *= 0x7feb352du;
  h ^= h >> 15;
  h *= 0x846ca68bu;
  h ^= h >> 16;
  return h;
}

// A free place of `items`: one given back earlier, or a new one at the end.
template <class T>
int32_t TakePlace(std::vector<T>& items, std::vector<int32_t>& freePlaces) {
  // Reused places keep whatever the freeing code left in them; only new places start
  // default-constructed.
  if (freePlaces.empty()) {
    items.emplace_back();
    return int32_t(items.size() - 1);
  }
  const int32_t place = freePlaces.back();
  freePlaces.pop_back();
  return place;
}

}  // namespace

int StationNodes::Blocks::PosOfRow(int row) const {
  // Finds the last block whose start is not after `row`. For starts {0, 256, 512}, row 256 gives
  // upper_bound at index 2, so position 1.
  const auto it = std::upper_bound(start.begin(), start.end(), row);
  return int(it - start.begin()) - 1;
}

StationNodes::StationNodes() { Clear(); }

StationNodes::~StationNodes() { Clear(); }

void StationNodes::Release(TextBlock* t) {
  if (t && --t->refs == 0) std::free(t);
}

void StationNodes::Clear() {
  for (ChildList& list : lists_) ListFree(list);
  lists_.clear();
  freeLists_.clear();
  // Every node handed out so far is visited, including freed ones, whose text is already null, so
  // Release must accept null.
  for (int id = 0; id < high_; ++id) Release(At(id).text);
  for (TextBlock*& t : recentTexts_) {
    Release(t);
    t = nullptr;
  }
  chunks_.clear();
  nextFree_ = kNone;
  high_ = 0;
  count_ = 0;
  keys_ = Table();
  nameIndex_ = Table();
  names_.clear();
  freeNames_.clear();
  // The top node: no key, no parent.
  const int top = NewNode();
  Node& n = At(top);
  // The top node has an empty absolute key, so every root's key is simply its own part.
  n.name = InternName(QStringView(), Hash(QStringView()));
  n.flags = kFlagAbsolute;
  n.parent = kNone;
  // Creating the top node incremented the counter; resetting it keeps the top node out of Count().
  count_ = 0;
}

int StationNodes::NewNode() {
  int id = nextFree_;
  if (id != kNone) {
    // Freed nodes are chained through `slot`, so reuse pops the head of that chain. Fields were
    // reset by FreeNode, and `gen` keeps its bumped value.
    nextFree_ = At(id).slot;
  } else {
    // A new chunk of 4096 nodes is added only when `high_` reaches the end of the last chunk.
    // Chunks never move, so Node references held across NewNode stay valid.
    if ((high_ >> kChunkBits) >= int(chunks_.size()))
      chunks_.push_back(std::make_unique<Node[]>(size_t(1) << kChunkBits));
    id = high_++;
  }
  Node& n = At(id);
  n.slot = 0;
  ++count_;
  return id;
}

bool StationNodes::Alive(int id, uint32_t generation) const {
  // The top node is never alive. A freed node fails either the generation check or the parent
  // check, because FreeNode clears its parent and bumps `gen`.
  if (id <= kTop || id >= high_) return false;
  const Node& n = At(id);
  return n.gen == generation && n.parent != kNone;
}

bool StationNodes::IsBelow(int id, int ancestor) const {
  for (int p = Parent(id); p != kNone; p = Parent(p))
    if (p == ancestor) return true;
  return false;
}

// ---------------------------------------------------------------- keys

template <class Match>
int StationNodes::Lookup(const Table& t, uint32_t hash, Match match) const {
  // The table size is always a power of two (at least 16 after Grow), so the mask wraps probes.
  if (t.cells.empty()) return kNone;
  const size_t mask = t.cells.size() - 1;
  for (size_t i = Mix(hash) & mask;; i = (i + 1) & mask) {
    const Table::Slot& s = t.cells[i];
    // An empty cell ends the probe. Removed cells (-2) are skipped but do not stop it, so entries
    // placed past them stay reachable.
    if (s.id == kEmpty) return kNone;
    if (s.id >= 0 && s.hash == hash && match(s.id)) return s.id;
  }
}

void StationNodes::Insert(Table& t, uint32_t hash, int id) {
  // Removed cells count toward the load, so the table grows once live plus removed cells would
  // pass half of it. Duplicates are not checked for.
  if ((t.used + t.removed + 1) * 2 > int(t.cells.size())) Grow(t);
  const size_t mask = t.cells.size() - 1;
  for (size_t i = Mix(hash) & mask;; i = (i + 1) & mask) {
    Table::Slot& s = t.cells[i];
    // The first empty or removed cell on the probe path is reused.
    if (s.id < 0) {
      if (s.id == kRemoved) --t.removed;
      s = {hash, id};
      ++t.used;
      return;
    }
  }
}

void StationNodes::Erase(Table& t, uint32_t hash, int id) {
  const size_t mask = t.cells.size() - 1;
  for (size_t i = Mix(hash) & mask;; i = (i + 1) & mask) {
    Table::Slot& s = t.cells[i];
    if (s.id == kEmpty) return;
    // The entry is matched by node number, not key; the hash only gives the starting cell.
    if (s.id == id) {
      s.id = kRemoved;
      --t.used;
      ++t.removed;
      return;
    }
  }
}

void StationNodes::Grow(Table& t) {
  // Grown at half full, to a quarter full; removed cells are dropped.
  size_t size = 16;
  while (size_t(t.used + 1) * 4 > size) size *= 2;
  std::vector<Table::Slot> old;
  old.swap(t.cells);
  t.cells.assign(size, Table::Slot{0, kEmpty});
  t.used = 0;
  t.removed = 0;
  for (const Table::Slot& s : old)
    if (s.id >= 0) Insert(t, s.hash, s.id);
}

int StationNodes::KeyLength(int id) const {
  int length = 0;
  for (;;) {
    const Node& n = At(id);
    length += int(NameOf(n).size());
    // Walks up from the node, adding each own part, until a node whose key does not extend its
    // parent's.
    if (n.flags & kFlagAbsolute) return length;
    id = n.parent;
  }
}

bool StationNodes::KeyIs(int id, QStringView key) const {
  for (;;) {
    const Node& n = At(id);
    const QStringView name = NameOf(n);
    if (n.flags & kFlagAbsolute) return key == name;
    // The key is matched from its end: each node's own part must be a suffix, which is then
    // chopped off. For example, "RFPositionsABC" drops "ABC" and then "RFPositions" is compared
    // with the parent.
    if (!key.endsWith(name)) return false;
    key.chop(name.size());
    id = n.parent;
  }
}

QString StationNodes::Key(int id) const {
  QString key;
  // The length is taken first so the parts can be copied right to left into a single allocation
  // while walking up.
  key.resize(KeyLength(id));
  qsizetype end = key.size();
  for (;;) {
    const Node& n = At(id);
    const QStringView name = NameOf(n);
    end -= name.size();
    std::copy(name.begin(), name.end(), key.begin() + end);
    if (n.flags & kFlagAbsolute) return key;
    id = n.parent;
  }
}

int StationNodes::FindIndexed(QStringView key) const {
  return Lookup(keys_, Hash(key), [&](int id) { return KeyIs(id, key); });
}

int StationNodes::ChildNamed(int parent, QStringView name) const {
  // Detail children exist only below nodes at depth 3 or deeper, so shallower parents are not
  // scanned.
  if (At(parent).depth < kDetailDepth) return kNone;
  for (int row = 0, n = ChildCount(parent); row < n; ++row) {
    const int id = Child(parent, row);
    const Node& c = At(id);
    if ((c.flags & kFlagDetail) && NameOf(c) == name) return id;
  }
  return kNone;
}

int StationNodes::Find(QStringView key) const {
  // A detail is found through its parent, all others through the index.
  const qsizetype sep = key.lastIndexOf(kDetailKeySeparator);
  if (sep >= 0) {
    const int parent = Find(key.left(sep));
    if (parent != kNone) {
      // The detail's own part begins with the separator, so `mid(sep)` keeps it. If the parent or
      // child is not found, the index is tried, since details added where the detail rule did not
      // apply are indexed like any other node.
      const int id = ChildNamed(parent, key.mid(sep));
      if (id != kNone) return id;
    }
  }
  return FindIndexed(key);
}

int StationNodes::FindBelow(int parent, QStringView parentKey, QStringView key) const {
  if (parent != kNone && key.size() > parentKey.size() &&
      key.lastIndexOf(kDetailKeySeparator) == parentKey.size() && key.startsWith(parentKey)) {
    const int id = ChildNamed(parent, key.mid(parentKey.size()));
    return id != kNone ? id : FindIndexed(key);
  }
  return Find(key);
}

int StationNodes::InternName(QStringView name, uint32_t hash) {
  // Names are shared by text with a reference count; each node using a name holds one count.
  int id = Lookup(nameIndex_, hash, [&](int n) { return names_[n].text == name; });
  if (id == kNone) {
    id = TakePlace(names_, freeNames_);
    names_[id] = {name.toString(), hash, 0};
    Insert(nameIndex_, hash, id);
  }
  ++names_[id].refs;
  return id;
}

void StationNodes::ReleaseName(int name) {
  // A node whose own part is its text holds no interned name.
  if (name == kNameIsText) return;
  Name& n = names_[name];
  if (--n.refs > 0) return;
  Erase(nameIndex_, n.hash, name);
  n.text = QString();
  freeNames_.push_back(name);
}

// ---------------------------------------------------------------- nodes

StationNodes::TextBlock* StationNodes::Shared(QStringView text) {
  if (text.isEmpty()) return nullptr;
  // One cache slot per hash bucket. An equal text in the slot is shared; a different text evicts
  // it. The cache holds one reference, so a new block ends with refs 2 after the caller's
  // increment.
  TextBlock*& recent = recentTexts_[Hash(text) % kRecentTexts];
  // Empty texts are stored as null, so `View(recent)` is compared only when the text is non-empty.
  if (View(recent) != text) {
    auto* t = static_cast<TextBlock*>(
        std::malloc(offsetof(TextBlock, chars) + size_t(text.size()) * sizeof(char16_t)));
    if (!t) throw std::bad_alloc();
    t->refs = 1;
    t->size = int32_t(text.size());
    std::memcpy(t->chars, text.utf16(), size_t(text.size()) * sizeof(char16_t));
    Release(recent);
    recent = t;
  }
  ++recent->refs;
  return recent;
}

int StationNodes::Add(int parent, const QString& key, const QString& text, int row) {
  const int id = NewNode();
  Node& n = At(id);
  const Node& p = At(parent);
  n.parent = parent;
  // Depth is stored in a byte, so it stops at 255.
  n.depth = uint8_t(std::min(255, p.depth + 1));
  n.text = Shared(text);
  n.flags = 0;
  // The key usually extends the parent's: keep only the rest.
  const int prefix = KeyLength(parent);
  QStringView own(key);
  // The key extends the parent's only when its first `prefix` characters are exactly the parent's
  // key. Otherwise the whole key is stored and the node is marked absolute.
  if (key.size() >= prefix && KeyIs(parent, QStringView(key).left(prefix))) {
    own = QStringView(key).mid(prefix);
    // A detail (a separator, then a suffix) is found through its parent.
    if (p.depth >= kDetailDepth && own.lastIndexOf(kDetailKeySeparator) == 0)
      n.flags = kFlagDetail;
  } else {
    n.flags = kFlagAbsolute;
  }
  // When the own part equals the text, no name is interned and the key part is read back from the
  // text.
  n.name = own == QStringView(text) ? kNameIsText : InternName(own, Hash(own));
  // Only non-detail nodes enter the key index, hashed by their full key, so FreeNode must rebuild
  // that same key to erase them.
  if (!(n.flags & kFlagDetail)) Insert(keys_, Hash(key), id);
  ListInsert(parent, row < 0 ? ChildCount(parent) : row, id);
  return id;
}

void StationNodes::SetText(int id, const QString& text) {
  Node& n = At(id);
  if (n.name == kNameIsText) {
    // The key's own part was the old text: keep it.
    const QStringView own = View(n.text);
    n.name = InternName(own, Hash(own));
  }
  TextBlock* old = n.text;
  n.text = Shared(text);
  Release(old);
}

void StationNodes::Unlink(int id) {
  const int parent = At(id).parent;
  ListErase(parent, RowOf(id));
}

void StationNodes::FreeNode(int id) {
  Node& n = At(id);
  // Key(id) walks the parents, which FreeSubtree keeps intact by freeing children before their
  // parent.
  if (!(n.flags & kFlagDetail)) Erase(keys_, Hash(Key(id)), id);
  ReleaseName(n.name);
  FreeKids(n);
  Release(n.text);
  n.text = nullptr;
  n.parent = kNone;
  n.name = kNameIsText;
  n.image = n.expandedImage = kNoImage;
  n.fore = 0;
  n.flags = 0;
  // Bumping the generation makes Alive reject any handle taken before the free. `slot` then links
  // the node into the free chain.
  ++n.gen;
  n.slot = nextFree_;
  nextFree_ = id;
  --count_;
}

// ---------------------------------------------------------------- child lists

StationNodes::ChildList& StationNodes::KidsFor(int id) {
  int32_t& k = At(id).kids;
  // Most nodes never get a list; one is taken, possibly a recycled place, only when a first child
  // is added.
  if (k == kNone) k = TakePlace(lists_, freeLists_);
  return lists_[size_t(k)];
}

void StationNodes::FreeKids(Node& n) {
  if (n.kids == kNone) return;
  ListFree(lists_[size_t(n.kids)]);
  freeLists_.push_back(n.kids);
  n.kids = kNone;
}

int StationNodes::Child(int id, int row) const {
  const ChildList& list = KidsOf(id);
  if (row < 0 || row >= list.size) return kNone;
  // A non-negative `cap` means a plain array; a negative one means `data` points to Blocks.
  if (list.cap >= 0) return static_cast<const int32_t*>(list.data)[row];
  const auto& b = *static_cast<const Blocks*>(list.data);
  const int pos = b.PosOfRow(row);
  return b.byNumber[b.order[pos]].ids[row - b.start[pos]];
}

int StationNodes::RowOf(int id) const {
  const Node& n = At(id);
  if (n.parent == kNone) return -1;
  const ChildList& list = KidsOf(n.parent);
  if (list.cap >= 0) {
    const auto* ids = static_cast<const int32_t*>(list.data);
    return int(std::find(ids, ids + list.size, id) - ids);
  }
  const auto& b = *static_cast<const Blocks*>(list.data);
  // In a blocked list, a child's `slot` holds the number of its block. The row is then the block's
  // start row plus the child's place in that block.
  const auto& block = b.byNumber[n.slot];
  return b.start[block.pos] + int(std::find(block.ids.begin(), block.ids.end(), id) - block.ids.begin());
}

void StationNodes::ListInsert(int parent, int row, int id) {
  ChildList& list = KidsFor(parent);
  // Conversion happens when an array already holds 256 entries, before the insert, so the new
  // child goes into the blocks.
  if (list.cap >= 0 && list.size >= kSmallMax) ToBlocks(parent);
  if (list.cap >= 0) {
    if (list.size == list.cap) {
      // Capacity doubles from 4 (4, 8, ... 256), so the array never needs more than 256 before
      // conversion.
      const int cap = list.cap ? list.cap * 2 : 4;
      list.data = std::realloc(list.data, size_t(cap) * sizeof(int32_t));
      if (!list.data) throw std::bad_alloc();
      list.cap = cap;
    }
    auto* ids = static_cast<int32_t*>(list.data);
    std::memmove(ids + row + 1, ids + row, size_t(list.size - row) * sizeof(int32_t));
    ids[row] = id;
    ++list.size;
    return;
  }
  auto& b = *static_cast<Blocks*>(list.data);
  // A row at or past the end goes to the last block, which PosOfRow could not locate.
  const int pos = row >= list.size ? int(b.order.size()) - 1 : b.PosOfRow(row);
  auto& block = b.byNumber[b.order[pos]];
  block.ids.insert(block.ids.begin() + (row - b.start[pos]), id);
  At(id).slot = b.order[pos];
  // Every later block starts one row further down. Only blocks with more than 512 entries are
  // split.
  for (size_t q = pos + 1; q < b.start.size(); ++q) ++b.start[q];
  ++list.size;
  if (int(block.ids.size()) > kBlockMax) SplitBlock(b, pos);
}

void StationNodes::SplitBlock(Blocks& b, int pos) {
  int number;
  if (!b.freeNumbers.empty()) {
    number = b.freeNumbers.back();
    b.freeNumbers.pop_back();
  } else {
    // The new block is appended before either reference is taken, so both references remain valid.
    number = int(b.byNumber.size());
    b.byNumber.emplace_back();
  }
  auto& full = b.byNumber[b.order[pos]];
  auto& half = b.byNumber[number];
  // A 513-entry block keeps 256 and moves 257. The moved children get the new block number, and
  // every later block's `pos` is renumbered.
  const size_t keep = full.ids.size() / 2;
  half.ids.assign(full.ids.begin() + keep, full.ids.end());
  full.ids.resize(keep);
  full.ids.shrink_to_fit();
  for (const int32_t id : half.ids) At(id).slot = number;
  b.order.insert(b.order.begin() + pos + 1, number);
  b.start.insert(b.start.begin() + pos + 1, b.start[pos] + int(keep));
  for (size_t q = pos + 1; q < b.order.size(); ++q) b.byNumber[b.order[q]].pos = int(q);
}

void StationNodes::ListErase(int parent, int row) {
  ChildList& list = KidsFor(parent);
  if (list.cap >= 0) {
    auto* ids = static_cast<int32_t*>(list.data);
    std::memmove(ids + row, ids + row + 1, size_t(list.size - row - 1) * sizeof(int32_t));
    --list.size;
    return;
  }
  auto& b = *static_cast<Blocks*>(list.data);
  const int pos = b.PosOfRow(row);
  const int number = b.order[pos];
  auto& block = b.byNumber[number];
  block.ids.erase(block.ids.begin() + (row - b.start[pos]));
  for (size_t q = pos + 1; q < b.start.size(); ++q) --b.start[q];
  --list.size;
  // An emptied block is released and its number recycled, except when it is the only one, so a
  // blocked list always has a block. A blocked list is not turned back into an array here.
  if (block.ids.empty() && b.order.size() > 1) {
    block.ids = std::vector<int32_t>();
    b.freeNumbers.push_back(number);
    b.order.erase(b.order.begin() + pos);
    b.start.erase(b.start.begin() + pos);
    for (size_t q = pos; q < b.order.size(); ++q) b.byNumber[b.order[q]].pos = int(q);
  }
}

std::vector<int32_t> StationNodes::ListIds(int parent) const {
  const ChildList& list = KidsOf(parent);
  std::vector<int32_t> ids;
  ids.reserve(list.size);
  if (list.cap >= 0) {
    const auto* p = static_cast<const int32_t*>(list.data);
    ids.assign(p, p + list.size);
  } else {
    const auto& b = *static_cast<const Blocks*>(list.data);
    for (const int32_t number : b.order)
      ids.insert(ids.end(), b.byNumber[number].ids.begin(), b.byNumber[number].ids.end());
  }
  return ids;
}

void StationNodes::ListAssign(int parent, const std::vector<int32_t>& ids) {
  // The list is dropped and rebuilt by appending, so a short result becomes a plain array again.
  FreeKids(At(parent));
  for (const int32_t id : ids) ListInsert(parent, ChildCount(parent), id);
}

void StationNodes::ToBlocks(int parent) {
  ChildList& list = KidsFor(parent);
  auto* b = new Blocks;
  const auto* ids = static_cast<const int32_t*>(list.data);
  constexpr int kFill = kBlockMax / 2;
  // The extra condition makes even an empty list get one block. Blocks are filled to 256, half of
  // the maximum, so each has room to grow before splitting; 256 children give a single block.
  for (int row = 0; row < list.size || b->order.empty(); row += kFill) {
    const int number = int(b->byNumber.size());
    auto& block = b->byNumber.emplace_back();
    const int end = std::min(int(list.size), row + kFill);
    block.ids.assign(ids + row, ids + std::max(row, end));
    block.pos = int(b->order.size());
    for (const int32_t id : block.ids) At(id).slot = number;
    b->order.push_back(number);
    b->start.push_back(row);
  }
  std::free(list.data);
  list.data = b;
  list.cap = -1;
}

void StationNodes::ListFree(ChildList& list) {
  if (list.cap < 0)
    delete static_cast<Blocks*>(list.data);
  else
    std::free(list.data);
  list = ChildList();
}

void StationNodes::MoveChild(int parent, int from, int to) {
  if (from == to) return;
  const int id = Child(parent, from);
  // After the erase, `to` is a row of the shortened list, so the child lands at row `to` of the
  // final order.
  ListErase(parent, from);
  ListInsert(parent, to, id);
}
