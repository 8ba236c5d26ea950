#pragma once
// The station-file options dialog "Load": the pause between lines and the
// two map options of the file source, kept in vars::frmImport. Closing it
// any way but "Load" (Cancel, Escape, the close box) cancels: iFLDelay -1.

#include <QDialog>
#include <optional>

class QCheckBox;
class QKeyEvent;
class QLineEdit;
class QPushButton;
class QToolBar;

class frmImport : public QDialog {
  Q_OBJECT
 public:
  explicit frmImport(QWidget* owner);

  QLineEdit* txtDelay = nullptr;
  QCheckBox* chkAdd = nullptr;
  QCheckBox* chkShow = nullptr;
  QToolBar* Toolbar1 = nullptr;
  QPushButton* OK = nullptr;
  QPushButton* Cancel = nullptr;

  // "Load" or "Cancel"; any other word does nothing.
  void HandleCommand(const QString& word);
  // The delay box's check when it loses the focus; false after a complaint.
  bool txtDelay_Validate();

  void reject() override;  // Escape and the close box

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Form_Load();
};

// The delay box's text as a delay: 0 for an empty box, the number for a
// whole number from 0 to 32767, nothing otherwise.
std::optional<qint16> ParseDelay(const QString& text);
