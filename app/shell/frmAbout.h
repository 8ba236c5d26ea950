#pragma once
// The about box: the program's icon, title and version.

#include <QDialog>

class QLabel;
class QPushButton;

class frmAbout : public QDialog {
  Q_OBJECT
 public:
  explicit frmAbout(QWidget* owner = nullptr);

  QLabel* picIcon = nullptr;
  QLabel* lblTitle = nullptr;
  QLabel* lblVersion = nullptr;
  QPushButton* cmdOK = nullptr;

  // "major.minor.revision" of this program.
  static QString VersionText();

  void Form_Load();
  void cmdOK_Click();
};

// The program's icon (window and about box).
QIcon KestrovaIcon();
