#pragma once
// The APRS-IS server dialog "Connect APRS Server": primary server, port and
// filter, the beacon, map symbol and start-up options, and the automatic
// reconnection with its backup server. Its results live in vars::frmTcp; the
// server, port and filter texts used are remembered in ServerHistory,
// PortHistory and FilterHistory.

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolBar;

class frmTcp : public QDialog {
  Q_OBJECT
 public:
  // Builds the window and runs Form_Load.
  explicit frmTcp(QWidget* owner = nullptr);

  QComboBox *cboServer, *cboPort, *cboFilter;
  QLabel* lblFilterNote = nullptr;  // what a filter port sends
  QCheckBox *chkServerBeacon, *chkAdd, *chkAuto, *chkReconnect;
  QLineEdit* txtNumber;
  QGroupBox* Frame1;
  QComboBox *cboBackupServer, *cboBackupPort, *cboBackupFilter;
  QCheckBox* chkBackupBeacon;
  QToolBar* Toolbar1;
  QPushButton *OK, *Cancel;

  void Form_Load();
  void chkReconnect_Click();
  // "Connect" stores the entries and closes the dialog; "Cancel" closes it.
  // Other words do nothing.
  void HandleCommand(const QString& word);

  // Checks of the number boxes when the focus leaves them: a bad text shows
  // its message and empties the box. Return whether the text passed.
  bool cboPort_Validate();
  bool cboBackupPort_Validate();
  bool txtNumber_Validate();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FillBackupBoxes();
  void EnableBackupBoxes(bool on);
  bool Reject(QWidget* box, const QString& message);
};
