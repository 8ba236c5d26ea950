#pragma once
// Station store: per source, per call as received, one StationRecord of texts.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

#include "StationKeys.h"


// A string-keyed table of string values for one station, in insertion order
// (a replaced value keeps its place; "Call" is always first). Stored in one
// block of bytes: per item the key's number in a table of keys shared by all
// records, the value's size and the value, in Latin-1 where every character
// fits (half the room) and as it is otherwise, so a station costs one small
// block.
class StationRecord {
 public:
  using Pair = std::pair<QString, QString>;

  bool Exists(const QString& key) const { return Find(key) >= 0; }
  // The value, or "" when the key is absent.
  QString Item(const QString& key) const;
  // Adds the key or replaces its value in place.
  void Set(const QString& key, const QString& value);
  bool Remove(const QString& key);
  int Count() const;
  QStringList Keys() const;
  // Gives back room left over by changes when it is more than a little.
  void Settle();

 private:
  // Key number (2 bytes), then the value's size in bytes (4 bytes, the top
  // bit set for a value kept as UTF-16).
  static constexpr int kHead = 6;
  static constexpr quint32 kWide = 0x80000000u;
  // Where the item of the key starts in bytes_, or -1.
  int Find(const QString& key) const;
  int KeyNumber(int at) const;
  quint32 SizeWord(int at) const;
  int ValueBytes(int at) const { return int(SizeWord(at) & ~kWide); }
  static QByteArray Encode(int number, const QString& value);
  // Room kept for later values of other lengths: an update then fits in
  // place, instead of taking a block of a new size each time (which leaves
  // the heap full of blocks of sizes nobody asks for any more).
  static constexpr int kSpare = 16;
  static constexpr int kMaxSpare = 48;
  QByteArray bytes_;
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
