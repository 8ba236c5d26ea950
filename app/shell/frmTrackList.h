#pragma once
// The track list dialog "Track List": the tracked calls of the three
// sources, map following, track lines with their size and style, and the
// sound for reports of tracked stations. "Track" saves and closes; "Cancel",
// Escape and the close box close without saving.

#include <QDialog>
#include <functional>

#include "core/SettingsOrderedMap.h"

class QCheckBox;
class QComboBox;
class QKeyEvent;
class QLineEdit;
class QPushButton;
class QToolBar;

class frmTrackList : public QDialog {
  Q_OBJECT
 public:
  explicit frmTrackList(QWidget* owner);

  QLineEdit* txtRfTrackList = nullptr;
  QLineEdit* txtTcpTrackList = nullptr;
  QLineEdit* txtFlTrackList = nullptr;
  QCheckBox* chkTrackStation = nullptr;
  QCheckBox* chkTrackLine = nullptr;
  QComboBox* cboTLSize = nullptr;
  QComboBox* cboTLStyle = nullptr;
  QCheckBox* chkPlayWave = nullptr;
  QLineEdit* txtTrackWaveFile = nullptr;
  QPushButton* cmdBrowse = nullptr;
  QToolBar* Toolbar1 = nullptr;
  QPushButton* OK = nullptr;
  QPushButton* Cancel = nullptr;

  // "Track" or "Cancel"; any other word does nothing.
  void HandleCommand(const QString& word);
  void cmdBrowse_Click();
  // The wave-file choice; empty when cancelled. Tests replace it.
  std::function<QString(QWidget* parent)> ChooseWaveFile;

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void Form_Load();
};

// Enters the calls of a text (separated by blanks) into the list, trimmed
// and upper-cased, each once; the list is emptied first.
void FillTrackedList(const QString& text, StringTable& calls);
