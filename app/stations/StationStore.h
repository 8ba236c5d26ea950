#pragma once
// Station store: per source, per call as received, one StationRecord of texts.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

#include "StationKeys.h"


// A string-keyed table of string values for one station, in insertion order
// (a replaced value keeps its place; "Call" is always first).
class StationRecord {
 public:
  using Pair = std::pair<QString, QString>;

  bool Exists(const QString& key) const { return IndexOf(key) >= 0; }
  // The value, or "" when the key is absent.
  QString Item(const QString& key) const {
    const int i = IndexOf(key);
    return i < 0 ? QString() : items_[i].second;
  }
  // Adds the key or replaces its value in place.
  void Set(const QString& key, const QString& value) {
    const int i = IndexOf(key);
    if (i < 0)
      items_.append({key, value});
    else
      items_[i].second = value;
  }
  bool Remove(const QString& key) {
    const int i = IndexOf(key);
    if (i < 0) return false;
    items_.removeAt(i);
    return true;
  }
  int Count() const { return int(items_.size()); }
  QStringList Keys() const {
    QStringList keys;
    for (const auto& p : items_) keys.append(p.first);
    return keys;
  }
  const QList<Pair>& Items() const { return items_; }

 private:
  int IndexOf(const QString& key) const {
    for (int i = 0; i < items_.size(); ++i)
      if (items_[i].first == key) return i;
    return -1;
  }
  QList<Pair> items_;
};

// call as received (exact, case-sensitive) -> record
using StationTable = QHash<QString, StationRecord>;
// source -> its station table
using StationStore = QHash<QString, StationTable>;

// A fresh store with one empty table under each of "RF", "TCP" and "FL".
StationStore NewStationStore();

// The record-update step of the report handlers: stores the pairs in order
// into Stations(source)(call), creating the record with "Call" = call first
// when it is missing. A source without a table is an error
// (std::out_of_range); an empty call creates nothing and returns false.
bool UpdateStationRecord(StationStore& stations, const QString& source, const QString& call,
                         const QList<StationRecord::Pair>& pairs);

// The record of a station, or nullptr when there is none.
const StationRecord* FindStation(const StationStore& stations, const QString& source,
                                 const QString& call);
