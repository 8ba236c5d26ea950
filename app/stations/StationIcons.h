#pragma once
// The image list of the station tree: one small picture per node image key
// and per engine symbol name.

#include <QHash>
#include <QIcon>
#include <QString>
#include <QStringList>

class StationImageList {
 public:
  StationImageList();
  bool Has(const QString& key) const { return ids_.contains(key); }
  QIcon Icon(const QString& key) const;
  QStringList Keys() const { return keys_; }

  // Images by number, for compact storage: -1 when the key is unknown.
  int Id(const QString& key) const { return ids_.value(key, -1); }
  const QIcon& IconAt(int id) const { return icons_[id]; }
  const QString& KeyAt(int id) const { return keys_[id]; }
  int Count() const { return int(keys_.size()); }

  // The symbol names the engine passes.
  static const QStringList& SymbolNames();

 private:
  void Insert(const QString& key, const QIcon& icon);
  QHash<QString, int> ids_;
  QStringList keys_;
  QList<QIcon> icons_;
};
