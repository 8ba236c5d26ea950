/*
 * Keeps station records as compact byte blocks and files them by source and call. Each record is a
 * run of items, each a 16-bit key number, a 32-bit size word and the value bytes; every walk
 * starts at offset 0 and steps by kHead plus the value size. Key numbers come from one
 * process-wide table that only grows. Set rewrites in place when the block has room and is not
 * shared, else builds a new block with kSpare bytes spare. Settle trims blocks whose spare room
 * passes kMaxSpare. UpdateStationRecord chains these for one report: create with Call first, apply
 * the pairs in order, then settle.
 */
#include "StationStore.h"

#include <QHash>
#include <cstring>
#include <stdexcept>

namespace {

// Record keys by number, shared by every record.
struct RecordKeys {
  // Index is the key number; numbers is the reverse lookup, so both always hold the same keys.
  QStringList names;
  QHash<QString, int> numbers;
  // The key's number, -1 when unknown (and not to be added).
  int Number(const QString& key, bool add) {
    const auto it = numbers.constFind(key);
    if (it != numbers.constEnd()) return *it;
    // Refusing once 0x10000 names exist keeps every number within the 16 bits an item stores.
    if (!add || names.size() > 0xFFFF) return -1;
    names.append(key);
    numbers.insert(key, int(names.size() - 1));
    return int(names.size() - 1);
  }
};

// Function-local static, built on first use; records store only numbers, so the names must outlive
// all of them.
RecordKeys& RecordKeyTable() {
  static RecordKeys keys;
  return keys;
}

}  // namespace

int StationRecord::KeyNumber(int at) const {
  quint16 number = 0;
  // memcpy because items sit at any byte offset, where a direct 16-bit read could be misaligned;
  // the value is read in native byte order.
  std::memcpy(&number, bytes_.constData() + at, sizeof number);
  return number;
}

quint32 StationRecord::SizeWord(int at) const {
  quint32 word = 0;
  std::memcpy(&word, bytes_.constData() + at + 2, sizeof word);
  return word;
}

int StationRecord::Find(const QString& key) const {
  // A key never set on any record has no number, so lookup fails without adding it to the table.
  const int number = RecordKeyTable().Number(key, false);
  if (number < 0) return -1;
  for (int at = 0; at < bytes_.size(); at += kHead + ValueBytes(at))
    if (KeyNumber(at) == number) return at;
  return -1;
}

QByteArray StationRecord::Encode(int number, const QString& value) {
  bool narrow = true;
  for (QChar c : value) narrow = narrow && c.unicode() < 0x100;
  // Example: "AB" takes 2 bytes (item 8 bytes); any character at 0x100 or above makes every
  // character take 2 bytes and sets kWide.
  const qsizetype size = narrow ? value.size() : value.size() * 2;
  QByteArray item(kHead + size, Qt::Uninitialized);
  const quint16 key = quint16(number);
  const quint32 word = quint32(size) | (narrow ? 0 : kWide);
  std::memcpy(item.data(), &key, sizeof key);
  std::memcpy(item.data() + 2, &word, sizeof word);
  char* out = item.data() + kHead;
  if (narrow) {
    for (QChar c : value) *out++ = char(c.unicode());
  } else {
    std::memcpy(out, value.utf16(), size_t(size));
  }
  return item;
}

QString StationRecord::Item(const QString& key) const {
  const int at = Find(key);
  if (at < 0) return QString();
  const char* value = bytes_.constData() + at + kHead;
  const int size = ValueBytes(at);
  // Narrow values were stored one byte per character, so Latin-1 decoding gives back the same
  // text.
  if (!(SizeWord(at) & kWide)) return QString::fromLatin1(value, size);
  QString text(size / 2, Qt::Uninitialized);
  std::memcpy(text.data(), value, size_t(size));
  return text;
}

void StationRecord::Set(const QString& key, const QString& value) {
  const int number = RecordKeyTable().Number(key, true);
  if (number < 0) throw std::length_error("too many station record keys");
  // Capping at 0x3FFFFFFF characters keeps even the doubled byte size below the kWide bit.
  if (value.size() > 0x3FFFFFFF) throw std::length_error("station record value too long");
  const QByteArray item = Encode(number, value);
  const int at = Find(key);
  const qsizetype from = at < 0 ? bytes_.size() : at;
  const qsizetype gone = at < 0 ? 0 : kHead + ValueBytes(at);
  const qsizetype size = bytes_.size() - gone + item.size();
  // In-place replace only when the block is not shared with a copied record, so a copy never sees
  // this change.
  if (size <= bytes_.capacity() && bytes_.isDetached()) {
    bytes_.replace(from, gone, item);
    return;
  }
  // The new block holds the items before, the new item, then the items after, so a replaced key
  // keeps its position.
  QByteArray grown;
  grown.reserve(size + kSpare);
  grown.append(bytes_.constData(), from);
  grown.append(item);
  grown.append(bytes_.constData() + from + gone, bytes_.size() - from - gone);
  bytes_ = std::move(grown);
}

void StationRecord::Settle() {
  // Example: size 100, capacity 160 leaves 60 spare, more than 48, so the block is rebuilt with
  // room for at least 116.
  if (bytes_.capacity() - bytes_.size() <= kMaxSpare) return;
  QByteArray tight;
  tight.reserve(bytes_.size() + kSpare);
  tight.append(bytes_);
  bytes_ = std::move(tight);
}

bool StationRecord::Remove(const QString& key) {
  const int at = Find(key);
  if (at < 0) return false;
  bytes_.remove(at, kHead + ValueBytes(at));
  return true;
}

int StationRecord::Count() const {
  int n = 0;
  for (int at = 0; at < bytes_.size(); at += kHead + ValueBytes(at)) ++n;
  return n;
}

QStringList StationRecord::Keys() const {
  QStringList keys;
  const QStringList& names = RecordKeyTable().names;
  for (int at = 0; at < bytes_.size(); at += kHead + ValueBytes(at)) keys.append(names[KeyNumber(at)]);
  return keys;
}

StationStore NewStationStore() {
  StationStore store;
  // One empty table per name in kStationSources; UpdateStationRecord throws for any other source.
  for (const QString& source : kStationSources) store.insert(source, StationTable());
  return store;
}

bool UpdateStationRecord(StationStore& stations, const QString& source, const QString& call,
                         const QList<StationRecord::Pair>& pairs) {
  auto table = stations.find(source);
  // The missing-table check comes before the empty-call check, so a bad source throws even with an
  // empty call.
  if (table == stations.end()) throw std::out_of_range("no station table for this source");
  if (call.isEmpty()) return false;
  auto it = table->find(call);
  if (it == table->end()) {
    StationRecord record;
    record.Set(QStringLiteral("Call"), call);
    it = table->insert(call, record);
  }
  for (const auto& [key, value] : pairs) it->Set(key, value);
  // Settled once after all pairs, so a run of updates may first grow the block and is trimmed only
  // at the end.
  it->Settle();
  return true;
}

const StationRecord* FindStation(const StationStore& stations, const QString& source,
                                 const QString& call) {
  auto table = stations.constFind(source);
  if (table == stations.constEnd()) return nullptr;
  auto it = table->constFind(call);
  // The pointer points into the table, so later changes to that table can leave it dangling.
  return it == table->constEnd() ? nullptr : &*it;
}
