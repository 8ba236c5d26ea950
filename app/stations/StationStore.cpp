#include "StationStore.h"

#include <stdexcept>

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
  return true;
}

const StationRecord* FindStation(const StationStore& stations, const QString& source,
                                 const QString& call) {
  auto table = stations.constFind(source);
  if (table == stations.constEnd()) return nullptr;
  auto it = table->constFind(call);
  return it == table->constEnd() ? nullptr : &*it;
}
