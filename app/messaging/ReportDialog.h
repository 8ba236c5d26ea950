#pragma once
// The frame of the dialogs that transmit by hand: sender, destination and
// path boxes, the "RF" and "TCP" link boxes, a toolbar of command keys, and
// the keyboard: Enter runs the dialog's confirm command while it is enabled,
// Esc and the close box run "Cancel". Each dialog hands every command to its
// own HandleCommand and keeps its entries in variables that outlive it.
// Numeric boxes check themselves when they lose the focus.
//
// A command that comes while another one runs (inside its message box or its
// transmission: the accessibility interface and automation reach the buttons
// past a modal box) is ignored, and the dialog's message boxes are never
// owned twice, so a dialog closed and deleted meanwhile takes nothing down.

#include <QDialog>
#include <QHash>
#include <QString>
#include <initializer_list>
#include <optional>

class QAction;
class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolBar;
class LinkState;
class MapDocumentState;
class StatusBarPanels;
class Transmitter;
namespace mapctl {
class MapControl;
}

// The link flags a dialog reads when it opens.
struct LinkFlags {
  bool serial = false;  // serial TNC linked
  bool socket = false;  // AGW Packet Engine linked
  bool server = false;  // APRS-IS linked
  bool Any() const { return serial || socket || server; }
};
// The flags of the links' state.
LinkFlags FlagsOf(const LinkState& links);

// What the report and compose dialogs and their commands work with, handed
// over by whoever opens them.
struct ReportParts {
  QWidget* window;               // owner of the dialogs and their boxes
  const LinkState& links;        // read when a dialog opens
  Transmitter& transmitter;      // sends the reports
  mapctl::MapControl& mpCtrl;    // where a point is picked
  MapDocumentState& doc;         // keeps the map pointer during a pick
  StatusBarPanels& sbStatusBar;  // panel 5 shows the own call after a send
};

class ReportDialog : public QDialog {
  Q_OBJECT
 public:
  // The kept entries of one dialog.
  struct Kept {
    bool* sendRF;
    bool* sendTCP;
    QString* from;
    QString* to;
    QString* via;
  };
  // Owned by the parts' window.
  ReportDialog(const ReportParts& parts, const QString& caption, const QString& toCaption,
               Kept kept, const QString& confirmKey = QStringLiteral("Send"));

  const ReportParts& Parts() const { return parts_; }

  QLabel *lblFrom, *lblTo, *lblVia;
  QLineEdit *txtFrom, *txtTo, *txtVia;
  QCheckBox *chkRF, *chkTCP;
  // Beside the link boxes: why Send is disabled (its status tip), else empty.
  QLabel* lblSendState;
  QToolBar* Toolbar1;
  // The hidden default and cancel buttons (keyboard only).
  QPushButton *OK, *Cancel;

  QAction* ToolbarButton(const QString& key) const { return buttons_.value(key); }

  void chkRF_Click();
  void chkTCP_Click();
  void Toolbar1_ButtonClick(const QString& key) { RunCommand(key); }
  void OK_Click() { RunCommand(confirmKey_); }
  void Cancel_Click() { RunCommand(QStringLiteral("Cancel")); }
  // Whether a command is running (its message box may be up).
  bool CommandRunning() const { return running_; }

  enum class NumberKind { Integer16, Integer32, Double };
  // The check a numeric box runs when it loses the focus.
  struct NumericCheck {
    NumberKind kind;
    double min, max;
    QString message;
    QString resetText;
  };
  void AddNumericCheck(QLineEdit* box, const NumericCheck& check);
  // Runs the box's check now: an empty box passes; otherwise a text that does
  // not convert or lies outside the range shows the message and resets the
  // box. Returns whether it passed.
  bool ValidateBox(QLineEdit* box);
  // The value of a checked box: nullopt when its text does not convert or
  // lies outside its range (the empty text too).
  std::optional<double> BoxValue(QLineEdit* box) const;
  // The check of Send: the boxes in order; at the first that is not empty
  // and fails, its message is shown (the box keeps its text) and false
  // comes back.
  bool ValidateBoxes(std::initializer_list<QLineEdit*> boxes);
  // The message of a box's check.
  QString CheckMessage(QLineEdit* box) const { return checks_.value(box).message; }

  // A message box with an OK button and the title "Kestrova"; the owner may
  // be gone when it returns.
  static void Say(QWidget* owner, const QString& text);

 protected:
  // Opening steps: link boxes enabled by the links, ticked by the kept
  // choices, and the Send state.
  void OpenLinkBoxes(const LinkFlags& links);
  // Sender, destination and path from the kept entries, else the settings
  // "Call", defaultTo and "Path".
  void PresetBoxes(const QString& defaultTo);
  void UpdateSendState();
  // Why Send is disabled now; empty while it is enabled.
  QString SendBlockedReason() const;
  QAction* AddToolbarButton(const QString& key, const QString& tooltip);
  // Closes the dialog (its window is gone; the kept entries stay).
  void CloseDialog(int result);
  virtual void HandleCommand(const QString& key) = 0;
  // Latitude and longitude boxes, checked as such, that a point picked on the
  // map fills; `word` names the dialog to the map's pick mode.
  void UsePointPick(const QString& word, QLineEdit* lat, QLineEdit* lon);
  // Cancel, Minimize and PinPoint of a dialog with coordinate boxes.
  void HandlePointCommand(const QString& key);
  // Grid under the three boxes for the dialog's own fields (two columns).
  QGridLayout* Body() const { return body_; }
  // A labelled box with an optional hint on one row of the body.
  QLineEdit* AddBodyBox(int row, const QString& label, const QString& hint, const char* name);
  // A labelled box over the full width of the body, its hint on the row below.
  QLineEdit* AddWideBox(int row, const QString& label, const QString& hint, const char* name,
                        int chars);
  // One label column width for the three boxes and the body (done when shown).
  void AlignLabelColumns();
  // Writes a point picked on the map into the coordinate boxes.
  void SetPickedPoint(double latitude, double longitude);

  void keyPressEvent(QKeyEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void reject() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

  Kept kept_;

 private:
  const ReportParts parts_;
  // Runs HandleCommand unless a command is running already.
  void RunCommand(const QString& key);

  QString confirmKey_;
  QString pickWord_;
  QLineEdit* pickLat_ = nullptr;
  QLineEdit* pickLon_ = nullptr;
  QHash<QString, QAction*> buttons_;
  QHash<QLineEdit*, NumericCheck> checks_;
  QGridLayout* top_ = nullptr;
  QGridLayout* body_ = nullptr;
  bool validating_ = false;
  bool closing_ = false;
  bool running_ = false;
};
