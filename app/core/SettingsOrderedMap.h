/*
 * A string-keyed table that stores its entries in a vector and keeps a hash from each key to that
 * entry's position, so lookups go through the hash while iteration, Keys and Items follow the
 * vector's order. Append is the one place new entries enter; Remove shifts the vector and
 * renumbers the hash to keep the two in step. BySource holds three such tables and picks one by
 * source name, throwing for any other name.
 */
#pragma once
// String-keyed table that keeps the order of first insertion, and a holder of
// one such table per report source ("RF", "TCP", "FL").

#include "core/RuntimeError.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

template <class V>
class OrderedMap {
 public:
  using Entry = std::pair<QString, V>;
  using const_iterator = typename std::vector<Entry>::const_iterator;
  using iterator = typename std::vector<Entry>::iterator;

  bool Exists(const QString& key) const { return index_.contains(key); }
  qsizetype Count() const { return static_cast<qsizetype>(entries_.size()); }
  bool IsEmpty() const { return entries_.empty(); }

  // The value of key, or a default value when absent; adds nothing.
  V Item(const QString& key, const V& fallback = V{}) const {
    auto it = index_.constFind(key);
    // Returns a copy of the stored value, never a reference, so the fallback can be returned the
    // same way.
    return it == index_.constEnd() ? fallback : entries_[*it].second;
  }

  V* Find(const QString& key) {
    auto it = index_.constFind(key);
    // The pointer lasts only until the next Append, Remove or RemoveAll, since the vector may move
    // or shift its entries.
    return it == index_.constEnd() ? nullptr : &entries_[*it].second;
  }
  const V* Find(const QString& key) const {
    auto it = index_.constFind(key);
    return it == index_.constEnd() ? nullptr : &entries_[*it].second;
  }

  // Replaces the value of an existing key in its place, else appends.
  void Set(const QString& key, V value) {
    if (V* v = Find(key)) {
      *v = std::move(value);
      return;
    }
    Append(key, std::move(value));
  }

  // Appends a new key; a key already present is a run-time error.
  void Add(const QString& key, V value) {
    if (Exists(key))
      throw RuntimeError(kErrDuplicateKey,
                         "This key is already associated with an element of this table: " +
                             key.toStdString());
    Append(key, std::move(value));
  }

  bool Remove(const QString& key) {
    auto it = index_.constFind(key);
    if (it == index_.constEnd()) return false;
    const qsizetype pos = *it;
    index_.erase(it);
    entries_.erase(entries_.begin() + pos);
    // Every entry after pos has moved down one place, so its index is rewritten: removing "b" from
    // a, b, c turns c's index from 2 into 1.
    for (qsizetype i = pos; i < Count(); ++i) index_[entries_[i].first] = i;
    return true;
  }

  void RemoveAll() {
    entries_.clear();
    index_.clear();
  }

  QStringList Keys() const {
    QStringList keys;
    keys.reserve(Count());
    for (const auto& e : entries_) keys.append(e.first);
    return keys;
  }
  QList<V> Items() const {
    QList<V> items;
    items.reserve(Count());
    for (const auto& e : entries_) items.append(e.second);
    return items;
  }

  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  // Only values may be changed through these; a key changed here would leave index_ under the old
  // key.
  iterator begin() { return entries_.begin(); }
  iterator end() { return entries_.end(); }

 private:
  void Append(const QString& key, V value) {
    // Count() is read before emplace_back, so the stored index is exactly the position the new
    // entry takes.
    index_.insert(key, Count());
    entries_.emplace_back(key, std::move(value));
  }

  std::vector<Entry> entries_;
  // Each key of entries_ appears here once, mapped to its position in entries_.
  QHash<QString, qsizetype> index_;
};

using StringTable = OrderedMap<QString>;

// One table per report source.
template <class T>
struct BySource {
  T RF;
  T TCP;
  T FL;

  static bool IsSource(QStringView source) {
    return source == u"RF" || source == u"TCP" || source == u"FL";
  }
  T& operator[](QStringView source) { return Pick(*this, source); }
  const T& operator[](QStringView source) const { return Pick(*this, source); }

 private:
  template <class Self>
  static auto& Pick(Self& self, QStringView source) {
    if (source == u"RF") return self.RF;
    if (source == u"TCP") return self.TCP;
    if (source == u"FL") return self.FL;
    throw RuntimeError(kErrInvalidCall, "Unknown source: " + source.toString().toStdString());
  }
};
