#pragma once
// The settings dialog: the own station's call, destination and path, symbol,
// beacon intervals, position and PHG data, weather values, message options,
// log files and display options. Modeless; reads AppSettings when it opens,
// writes them on Save and has the own station rebuilt.

#include <QDialog>
#include <QHash>
#include <QString>

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolBar;
class frmMain;

class frmOptions : public QDialog {
  Q_OBJECT
 public:
  // Created by the main window; deletes itself when it closes.
  explicit frmOptions(frmMain* owner);
  ~frmOptions() override;

  QTabWidget* SSTab1 = nullptr;
  QToolBar* Toolbar1 = nullptr;
  QPushButton *OK = nullptr, *Cancel = nullptr, *Command1 = nullptr;
  // Tab 0 "General"
  QLineEdit *txtCall, *txtDest, *txtVia;
  QComboBox *cboSymbol, *cboPositionInterval, *cboWeatherInterval;
  QCheckBox *chkShowRfNames, *chkShowTcpNames;
  // Tab 1 "Position"
  QLineEdit *txtLat, *txtLon, *txtAlt, *txtPower, *txtHeight, *txtGain, *txtPosDir, *txtComment;
  // Tab 2 "Weather"
  QLineEdit *txtDir, *txtSpeed, *txtGust, *txtTemp, *txtRain1, *txtRain24, *txtRain12,
      *txtHumidity, *txtPressure;
  // Tab 3 "Message"
  QRadioButton *optAll, *optMe;
  QCheckBox *chkBulletin, *chkMatch, *chkPlayAll;
  QLineEdit *txtSubnet, *txtWaveFile;
  // Tab 4 "Misc"
  QLineEdit *txtDefaultMap, *txtTNCLog, *txtTCPLog, *txtTactical;
  QCheckBox *chkLogTcpData, *chkTactical;
  QComboBox* cboMobileColor;

  // The toolbar's buttons by key: "Save", "Cancel", "PinPoint"; the
  // separator before "PinPoint" under "Separator".
  QAction* ToolbarButton(const QString& key) const { return toolbarButtons_.value(key); }

  void Form_Load();
  // "Save", "Cancel" or "PinPoint"; any other word does nothing.
  void HandleCommand(const QString& command);
  void SSTab1_Click();
  void Command1_Click();
  // The check of a numeric box, as run when the operator leaves it: an empty
  // box passes; otherwise a bad value shows the box's message and empties
  // it. Returns false when the value was refused.
  bool ValidateField(QLineEdit* box);
  // Shows the tab that holds the field and puts the cursor in it.
  void ShowField(QWidget* box);

  // The file dialog used by Browse (tests answer it); returns the chosen
  // path, empty when cancelled.
  std::function<QString(QWidget*)> ChooseWaveFile;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  struct Check {
    bool whole;       // a whole number (rounded), else a real number
    double low, high;
    QString message;
  };
  void BuildTabs();
  bool Save();
  // The index of the tab that holds the widget, -1 for none.
  int TabOf(QWidget* w) const;
  // Whether the field's value passes its check (an empty one does).
  bool FieldPasses(QLineEdit* box) const;
  QHash<QLineEdit*, Check> checks_;
  QHash<QString, QAction*> toolbarButtons_;
  frmMain* main_;
  bool validating_ = false;  // a check's message box is open
  bool closing_ = false;
};
