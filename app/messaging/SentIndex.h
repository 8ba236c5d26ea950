#pragma once
// The sent list's rows by their fields, for the repeat test when sending and
// for matching acknowledgements, so that neither goes over the whole list.
// Rows that come, go or change another way make it anew on its next use.

#include <QHash>
#include <QList>
#include <QObject>
#include <QScopedValueRollback>
#include <QString>

class QTreeWidget;
class QTreeWidgetItem;

class SentIndex : public QObject {
 public:
  explicit SentIndex(QTreeWidget* list);

  // Whether a row holds that message (fields compared in any case).
  bool Holds(const QString& to, const QString& from, const QString& text, const QString& number);
  // The newest bold row from `call` (any case) with that number; null when none.
  QTreeWidgetItem* NewestOpen(const QString& call, const QString& number);
  // Notes a row added within an Own() scope.
  void Add(QTreeWidgetItem* row);
  // While the result lives, changes of the list are the caller's, noted by hand.
  QScopedValueRollback<bool> Own() { return QScopedValueRollback<bool>(own_, true); }

 private:
  void Make();
  QTreeWidget* list_;
  QHash<QString, int> messages_;                      // rows by all four fields
  QHash<QString, QList<QTreeWidgetItem*>> numbered_;  // rows by number and sender
  bool known_ = false;                                // the index holds every row
  bool own_ = false;
};
