#pragma once
// The filter dialog: the three report filters in one window, one tab per
// source. Modeless; Save or Cancel closes (and deletes) it. The filter flags
// it edits live in vars::frmFilter, the texts in FilterTexts.

#include <QDialog>
#include <QString>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolBar;
class frmMain;

class frmFilter : public QDialog {
  Q_OBJECT
 public:
  explicit frmFilter(frmMain& owner);

  QToolBar* Toolbar1 = nullptr;
  QTabWidget* SSTab1 = nullptr;
  QPushButton* OK = nullptr;
  QPushButton* Cancel = nullptr;
  QCheckBox *chkRfFilter, *chkTcpFilter, *chkFlFilter;
  QLineEdit *txtRfTo, *txtTcpTo, *txtFlTo;
  QLineEdit *txtRfName, *txtTcpName, *txtFlName;
  QLineEdit *txtRfReject, *txtTcpReject, *txtFlReject;
  QGroupBox *Frame1, *Frame2, *Frame3;
  QLineEdit *txtRfRange, *txtTcpRange, *txtFlRange;
  QLabel *Label3, *Label20, *Label34;  // distance unit
  QLineEdit *txtRfLat, *txtTcpLat, *txtFlLat;
  QLineEdit *txtRfLon, *txtTcpLon, *txtFlLon;
  QCheckBox *chkRfApply, *chkTcpApply, *chkFlApply;
  QCheckBox *chkRfTracked, *chkTcpTracked, *chkFlTracked;

  // Fills the controls from the filter state.
  void Form_Load();
  // "Save", "Cancel" or "PinPoint"; other words do nothing.
  void HandleCommand(const QString& key);
  // Sets the three distance unit labels ("miles" or "kilometers").
  void SetUnitLabels(const QString& unit);
  // True once Save or Cancel unloaded it (deleted at the next event-loop pass).
  bool Closing() const { return closing_; }

 protected:
  void closeEvent(QCloseEvent* e) override;
  void reject() override;
  void keyPressEvent(QKeyEvent* e) override;  // Enter saves

 private:
  struct Tab {
    QString source;
    QCheckBox** filter;
    QLineEdit** to;
    QLineEdit** name;
    QLineEdit** reject;
    QGroupBox** frame;
    QLineEdit** range;
    QLabel** unit;
    QLineEdit** lat;
    QLineEdit** lon;
    QCheckBox** apply;
    QCheckBox** tracked;
  };
  Tab tabs_[3];
  void BuildTab(int index);
  void Validate(QLineEdit* box);
  void SaveFilters();
  void Unload();
  frmMain& form_;
  bool closing_ = false;
};

// The main window's filter commands.
void ShowFilterDialog(frmMain& form);           // Tools > Filters...
void EditSelectedSourceFilter(frmMain& form);   // "Edit RF Filter..." ...
void ToggleSelectedSourceFilter(frmMain& form); // "Filter RF Reports" ...
// Connects the Tools menu and root pop-up items.
void ConnectFilterCommands(frmMain& form);
