#pragma once
// Compact storage of the station tree's nodes.
//
// Nodes live in fixed-size chunks and are named by a number. A node keeps its
// text and only the part of its key that follows its parent's key (a station
// keeps nothing more when that part is its text; detail suffixes are shared),
// so a station with its details costs a few hundred bytes. A node is 40
// bytes: its text is a counted block of characters shared with equal texts
// seen lately, and its child list lives apart (most nodes have none). Keys are found
// through an open-addressing index that holds no key; a detail node (its key
// is its parent's, the detail separator and a suffix) is not in the index
// but found among its parent's children. Long child lists are kept
// in blocks, so a node goes into the middle of a 300,000-row folder and its
// row is found without moving or scanning the whole list.

#include <QString>
#include <QStringView>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "StationKeys.h"

class StationNodes {
 public:
  static constexpr int kNone = -1;
  static constexpr int kTop = 0;  // the invisible node above the roots

  StationNodes();
  ~StationNodes();
  StationNodes(const StationNodes&) = delete;
  StationNodes& operator=(const StationNodes&) = delete;

  // Drops every node but the top one.
  void Clear();
  // Nodes below the top one.
  int Count() const { return count_; }

  int Find(QStringView key) const;
  // The same, knowing that `parent` is the node with `parentKey` (faster for
  // its details).
  int FindBelow(int parent, QStringView parentKey, QStringView key) const;
  // Whether the node's key equals `key`.
  bool KeyIs(int id, QStringView key) const;
  QString Key(int id) const;

  // Adds a node at `row` of the parent's children (-1: last). The key must be
  // free; the caller checks.
  int Add(int parent, const QString& key, const QString& text, int row = -1);
  // Removes a node with everything under it; `onFree` sees each node first.
  template <class F>
  void Remove(int id, F&& onFree) {
    Unlink(id);
    FreeSubtree(id, onFree);
  }
  void Remove(int id) {
    Remove(id, [](int) {});
  }

  bool Alive(int id, uint32_t generation) const;
  uint32_t Generation(int id) const { return At(id).gen; }
  int Parent(int id) const { return At(id).parent; }
  int Depth(int id) const { return At(id).depth; }
  // Whether `id` lies below `ancestor` (not equal).
  bool IsBelow(int id, int ancestor) const;

  int ChildCount(int id) const { return KidsOf(id).size; }
  int Child(int id, int row) const;
  int RowOf(int id) const;
  // First row whose child is not before `less`'s node: `less(child)` tells
  // whether the child sorts before the node looked for.
  template <class Less>
  int LowerBound(int parent, Less less) const;
  // Moves a child within its parent's list.
  void MoveChild(int parent, int from, int to);
  // Reorders the children; `less(a, b)` compares two node numbers.
  template <class Less>
  void SortChildren(int parent, Less less);

  // The node's text; valid until the text changes or the node goes.
  QStringView Text(int id) const { return View(At(id).text); }
  void SetText(int id, const QString& text);

  // Display properties, kept for the model.
  uint16_t Image(int id) const { return At(id).image; }
  void SetImage(int id, uint16_t v) { At(id).image = v; }
  uint16_t ExpandedImage(int id) const { return At(id).expandedImage; }
  void SetExpandedImage(int id, uint16_t v) { At(id).expandedImage = v; }
  uint32_t Fore(int id) const { return At(id).fore; }
  void SetFore(int id, uint32_t v) { At(id).fore = v; }
  uint8_t Flags(int id) const { return At(id).flags; }
  void SetFlag(int id, uint8_t flag, bool on) {
    uint8_t& f = At(id).flags;
    f = on ? uint8_t(f | flag) : uint8_t(f & ~flag);
  }
  static constexpr uint16_t kNoImage = 0xFFFF;
  // Flag bits for the model (the storage keeps 0x01 and 0x08).
  static constexpr uint8_t kFlagBold = 0x02;
  static constexpr uint8_t kFlagOpen = 0x04;

 private:
  static constexpr int kChunkBits = 12;
  static constexpr int kNameIsText = -1;
  static constexpr int kSmallMax = 256;  // longer child lists go into blocks
  static constexpr int kBlockMax = 512;
  static constexpr uint8_t kFlagAbsolute = 0x01;  // the key does not extend the parent's
  static constexpr uint8_t kFlagDetail = 0x08;    // not in the index: found through the parent
  static constexpr int kDetailDepth = 3;          // details hang below stations

  struct Blocks;
  // A child list: a plain array while short, blocks when long.
  struct ChildList {
    void* data = nullptr;  // int32_t[cap], or Blocks* when cap < 0
    int32_t size = 0;
    int32_t cap = 0;
  };
  // Characters of a text with the number of holders (nodes and the recent
  // texts).
  struct TextBlock {
    int32_t refs;
    int32_t size;
    char16_t chars[1];
  };
  struct Node {
    TextBlock* text = nullptr;  // none for an empty text
    int32_t parent = kNone;      // kNone also marks a free node
    int32_t name = kNameIsText;  // the key's own part: an interned name, or the text
    int32_t slot = 0;            // block of a long list holding the node; next free node
    int32_t kids = kNone;        // the child list in lists_, none while childless
    uint32_t gen = 0;
    uint32_t fore = 0;
    uint16_t image = kNoImage, expandedImage = kNoImage;
    uint8_t flags = 0, depth = 0;
  };
  static QStringView View(const TextBlock* t) {
    return t ? QStringView(t->chars, t->size) : QStringView();
  }
  static void Release(TextBlock* t);
  struct Name {
    QString text;
    uint32_t hash = 0;
    int32_t refs = 0;
  };
  // Open addressing with linear probing: hash and number per slot.
  struct Table {
    struct Slot {
      uint32_t hash;
      int32_t id;  // -1 empty, -2 removed
    };
    std::vector<Slot> cells;
    int used = 0, removed = 0;
  };

  Node& At(int id) { return chunks_[size_t(id) >> kChunkBits][id & ((1 << kChunkBits) - 1)]; }
  const Node& At(int id) const {
    return chunks_[size_t(id) >> kChunkBits][id & ((1 << kChunkBits) - 1)];
  }
  QStringView NameOf(const Node& n) const {
    return n.name == kNameIsText ? View(n.text) : QStringView(names_[n.name].text);
  }
  const ChildList& KidsOf(int id) const {
    static const ChildList none;
    const int k = At(id).kids;
    return k == kNone ? none : lists_[size_t(k)];
  }
  // The node's child list, made when it has none.
  ChildList& KidsFor(int id);
  void FreeKids(Node& n);
  int KeyLength(int id) const;
  int FindIndexed(QStringView key) const;
  int ChildNamed(int parent, QStringView name) const;
  int NewNode();
  void Unlink(int id);
  template <class F>
  void FreeSubtree(int id, F& onFree) {
    onFree(id);
    for (int row = ChildCount(id) - 1; row >= 0; --row) FreeSubtree(Child(id, row), onFree);
    FreeNode(id);
  }
  void FreeNode(int id);

  // A held block of the text, sharing the characters of an equal text seen
  // lately (the same path, time or value shown by many nodes).
  TextBlock* Shared(QStringView text);

  int InternName(QStringView name, uint32_t hash);
  void ReleaseName(int name);

  // Index tables of keys and names.
  template <class Match>
  int Lookup(const Table& t, uint32_t hash, Match match) const;
  void Insert(Table& t, uint32_t hash, int id);
  void Erase(Table& t, uint32_t hash, int id);
  void Grow(Table& t);

  // Child lists.
  void ListInsert(int parent, int row, int id);
  void ListErase(int parent, int row);
  std::vector<int32_t> ListIds(int parent) const;
  void ListAssign(int parent, const std::vector<int32_t>& ids);
  void ListFree(ChildList& list);
  void ToBlocks(int parent);
  void SplitBlock(Blocks& b, int pos);

  std::vector<std::unique_ptr<Node[]>> chunks_;
  int nextFree_ = kNone;
  int high_ = 0;  // nodes handed out from the chunks so far
  int count_ = 0;
  Table keys_;
  Table nameIndex_;
  std::vector<Name> names_;
  std::vector<int32_t> freeNames_;
  static constexpr int kRecentTexts = 4096;
  std::vector<TextBlock*> recentTexts_ = std::vector<TextBlock*>(kRecentTexts);
  std::vector<ChildList> lists_;
  std::vector<int32_t> freeLists_;
};

// Blocks of a long child list. `order` holds the block numbers in list order,
// `start` the first row of each; each block knows its place in `order`.
struct StationNodes::Blocks {
  struct Block {
    std::vector<int32_t> ids;
    int32_t pos = 0;
  };
  std::vector<Block> byNumber;
  std::vector<int32_t> order;
  std::vector<int32_t> start;
  std::vector<int32_t> freeNumbers;
  // Place in `order` of the block holding `row` (row < size).
  int PosOfRow(int row) const;
};

template <class Less>
int StationNodes::LowerBound(int parent, Less less) const {
  const ChildList& list = KidsOf(parent);
  int lo = 0, hi = list.size;
  if (hi == 0) return 0;
  if (list.cap < 0) {
    // Find the block first, then search inside it.
    const auto& b = *static_cast<const Blocks*>(list.data);
    int blo = 0, bhi = int(b.order.size());
    while (bhi - blo > 1) {
      const int mid = (blo + bhi) / 2;
      if (less(b.byNumber[b.order[mid]].ids.front()))
        blo = mid;
      else
        bhi = mid;
    }
    const auto& ids = b.byNumber[b.order[blo]].ids;
    int l = 0, h = int(ids.size());
    while (l < h) {
      const int mid = (l + h) / 2;
      if (less(ids[mid]))
        l = mid + 1;
      else
        h = mid;
    }
    return b.start[blo] + l;
  }
  const auto* ids = static_cast<const int32_t*>(list.data);
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (less(ids[mid]))
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

template <class Less>
void StationNodes::SortChildren(int parent, Less less) {
  std::vector<int32_t> ids = ListIds(parent);
  std::stable_sort(ids.begin(), ids.end(), less);
  ListAssign(parent, ids);
}
