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
  bool Has(const QString& key) const { return icons_.contains(key); }
  QIcon Icon(const QString& key) const { return icons_.value(key); }
  QStringList Keys() const { return icons_.keys(); }

  // The node image keys and the symbol names the engine passes.
  static const QStringList& NodeImageKeys();
  static const QStringList& SymbolNames();

 private:
  QHash<QString, QIcon> icons_;
};
