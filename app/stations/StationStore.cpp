#include "StationStore.h"

#include <QHash>
#include <stdexcept>

namespace {

// Record keys by number, shared by every record.
struct RecordKeys {
  QStringList names;
  QHash<QString, int> numbers;
  // The key's number, -1 when unknown (and not to be added).
  int Number(const QString& key, bool add) {
    const auto it = numbers.constFind(key);
    if (it != numbers.constEnd()) return *it;
    if (!add || names.size() > 0xFFFF) return -1;
    names.append(key);
    numbers.insert(key, int(names.size() - 1));
    return int(names.size() - 1);
  }
};

RecordKeys& RecordKeyTable() {
  static RecordKeys keys;
  return keys;
}

}  // namespace

int StationRecord::Find(const QString& key) const {
  const int number = RecordKeyTable().Number(key, false);
  if (number < 0) return -1;
  for (int at = 0; at < text_.size(); at += kHead + ValueLength(at))
    if (text_[at].unicode() == number) return at;
  return -1;
}

QString StationRecord::Item(const QString& key) const {
  const int at = Find(key);
  return at < 0 ? QString() : text_.mid(at + kHead, ValueLength(at));
}

void StationRecord::Set(const QString& key, const QString& value) {
  const int number = RecordKeyTable().Number(key, true);
  if (number < 0) throw std::length_error("too many station record keys");
  const qsizetype length = value.size();
  const QChar head[kHead] = {QChar(char16_t(number)), QChar(char16_t(length & 0xFFFF)),
                             QChar(char16_t(length >> 16))};
  const int at = Find(key);
  if (at < 0) {
    text_.append(head, kHead).append(value);
  } else {
    const int old = ValueLength(at);
    if (old == length)
      text_.replace(at + kHead, old, value);
    else
      text_.replace(at, kHead + old, QString(head, kHead) + value);
  }
}

bool StationRecord::Remove(const QString& key) {
  const int at = Find(key);
  if (at < 0) return false;
  text_.remove(at, kHead + ValueLength(at));
  return true;
}

int StationRecord::Count() const {
  int n = 0;
  for (int at = 0; at < text_.size(); at += kHead + ValueLength(at)) ++n;
  return n;
}

QStringList StationRecord::Keys() const {
  QStringList keys;
  const QStringList& names = RecordKeyTable().names;
  for (int at = 0; at < text_.size(); at += kHead + ValueLength(at)) keys.append(names[text_[at].unicode()]);
  return keys;
}

StationStore NewStationStore() {
  StationStore store;
  for (const QString& source : kStationSources) store.insert(source, StationTable());
  return store;
}

bool UpdateStationRecord(StationStore& stations, const QString& source, const QString& call,
                         const QList<StationRecord::Pair>& pairs) {
  auto table = stations.find(source);
  if (table == stations.end()) throw std::out_of_range("no station table for this source");
  if (call.isEmpty()) return false;
  auto it = table->find(call);
  if (it == table->end()) {
    StationRecord record;
    record.Set(QStringLiteral("Call"), call);
    it = table->insert(call, record);
  }
  for (const auto& [key, value] : pairs) it->Set(key, value);
  it->Squeeze();
  return true;
}

const StationRecord* FindStation(const StationStore& stations, const QString& source,
                                 const QString& call) {
  auto table = stations.constFind(source);
  if (table == stations.constEnd()) return nullptr;
  auto it = table->constFind(call);
  return it == table->constEnd() ? nullptr : &*it;
}
