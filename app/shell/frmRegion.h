#pragma once
// The map region dialog: asks for North America or Europe.

#include <QDialog>
#include <QHash>
#include <QString>

class QLabel;
class QToolButton;

class frmRegion : public QDialog {
  Q_OBJECT
 public:
  explicit frmRegion(QWidget* owner = nullptr);

  // 1 North America, 2 Europe; 1 unless a button was clicked.
  qint32 selectedRegion = 1;

  QLabel* lblRegion = nullptr;
  // The flag buttons by key ("US", "Canada", "France", ...).
  QHash<QString, QToolButton*> tbRegionButtons;

  // Button keys in their order on the dialog.
  static const QStringList& ButtonKeys();
  // The region a button key stands for.
  static qint32 RegionOfKey(const QString& key);

  void Form_Load();
  void tbRegion_ButtonClick(const QString& key);
};
