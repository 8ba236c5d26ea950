/*
 * Indexes the rows of a sent-message list by their fields and builds the index lazily on first
 * use. Any insert, removal, reset or data change that the list's model reports outside an Own()
 * scope throws the index away. Inside that scope the caller inserts rows and passes each one to
 * Add, so the index stays whole without a rebuild.
 */
#include "messaging/SentIndex.h"

#include <QAbstractItemModel>
#include <QTreeWidget>

#include "messaging/MessageRows.h"

namespace {

const QChar kSep(0x1f);

// The key is case-folded as a whole, so the number matches in any case too. The separator keeps
// "AB","C" apart from "A","BC" as long as no field holds it.
QString MessageKey(const QString& to, const QString& from, const QString& text, const QString& number) {
  return (to + kSep + from + kSep + text + kSep + number).toCaseFolded();
}

// The number as it is, the sender in any case.
QString NumberKey(const QString& from, const QString& number) {
  return number + kSep + from.toCaseFolded();
}

}  // namespace

SentIndex::SentIndex(QTreeWidget* list) : QObject(list), list_(list) {
  const QAbstractItemModel* rows = list->model();
  const auto forget = [this] {
    if (!own_) known_ = false;
  };
  connect(rows, &QAbstractItemModel::rowsInserted, this, forget);
  connect(rows, &QAbstractItemModel::rowsRemoved, this, forget);
  connect(rows, &QAbstractItemModel::modelReset, this, forget);
  connect(rows, &QAbstractItemModel::dataChanged, this, forget);
}

void SentIndex::Make() {
  if (known_) return;
  messages_.clear();
  numbered_.clear();
  known_ = true;
  for (QTreeWidgetItem* row : MessageRows(list_)) Add(row);
}

void SentIndex::Add(QTreeWidgetItem* row) {
  // A stale index is rebuilt from every row on its next use anyway, so nothing is noted here.
  if (!known_) return;
  const QStringList c = MessageRowCells(row);
  ++messages_[MessageKey(c[0], c[1], c[4], c[5])];
  numbered_[NumberKey(c[1], c[5])].append(row);
}

bool SentIndex::Holds(const QString& to, const QString& from, const QString& text,
                      const QString& number) {
  Make();
  return messages_.contains(MessageKey(to, from, text, number));
}

QTreeWidgetItem* SentIndex::NewestOpen(const QString& call, const QString& number) {
  Make();
  const auto it = numbered_.constFind(NumberKey(call, number));
  if (it == numbered_.cend()) return nullptr;
  QTreeWidgetItem* best = nullptr;
  for (QTreeWidgetItem* row : *it)
    if (IsMessageRowBold(row) && (!best || MessageRowSerial(row) > MessageRowSerial(best))) best = row;
  return best;
}
