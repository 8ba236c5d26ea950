#pragma once
// The TNC link dialog: a serial TNC (port, baud rate, GPS pass-through) or
// the AGW Packet Engine (address and port), auto-connect and the map-symbol
// option. Results go to vars::commDialog; lSerialBaud 0 marks a cancel.

#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolBar;
class LinkState;

class commDialog : public QDialog {
  Q_OBJECT
 public:
  // `links` tells whether the GPS holds a port the TNC would take.
  explicit commDialog(const LinkState& links, QWidget* parent = nullptr);

  QLabel* Label5 = nullptr;
  QComboBox* cboConnect = nullptr;
  QLabel* lblSerialPort = nullptr;
  QComboBox* cboSerialPort = nullptr;
  QLabel* lblBaud = nullptr;
  QComboBox* cboSerialBaud = nullptr;
  QLabel* lblAddress = nullptr;
  QLineEdit* txtSocketAddress = nullptr;
  QLabel* lblSocketPort = nullptr;
  QLineEdit* txtSocketPort = nullptr;
  QGroupBox* Frame1 = nullptr;
  QCheckBox* chkTncGps = nullptr;
  QComboBox* cboSentence = nullptr;
  QComboBox* cboUpdateRate = nullptr;
  QCheckBox* chkAuto = nullptr;
  QCheckBox* chkAdd = nullptr;
  QToolBar* Toolbar1 = nullptr;
  QPushButton* OK = nullptr;
  QPushButton* Cancel = nullptr;

  // Runs a command word: "Connect" or "Cancel" (the toolbar's keys).
  void HandleCommand(const QString& key);

  void Form_Load();
  void cboConnect_Click();
  void chkTncGps_Click();
  void chkAuto_Click();

 protected:
  // Enter answers as the hidden OK button, Escape as the hidden Cancel.
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void ShowControls();
  void SetChecked(QCheckBox* box, bool on);
 private:
  const LinkState& links_;
};

// The GPS sentences of the pass-through list, by position.
const QStringList& TncGpsSentences();
// The text of the chosen sentence: the one the dialog stored, else the
// sentence at the stored position ("" when out of the list).
QString TncGpsSentence();
// Seconds between GPS fixes for a position of the update-rate list.
qint16 TncGpsUpdateRate(int index);
