#pragma once
// One row of the inbox or the sent list shown as a message: sender,
// addressee, time and text, the number in the caption. "Reply" (toolbar or
// Enter, only while enabled) presets the compose dialog with the sender and
// closes; the opener then runs the compose dialog. Esc and the close box
// close it.

#include <QDialog>

class QAction;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolBar;

class frmOpenMessage : public QDialog {
  Q_OBJECT
 public:
  explicit frmOpenMessage(QWidget* owner);

  QToolBar* Toolbar1;
  QLabel *lblFrom, *lblTo, *lblDate;
  QPlainTextEdit* txtMessageText;
  QPushButton *OK, *Cancel;

  QAction* ToolbarButton(const QString& key) const;
  void SetReplyEnabled(bool on);
  // Whether the dialog was closed by Reply.
  bool ReplyChosen() const { return replyChosen_; }

  void Toolbar1_ButtonClick(const QString& key) { HandleCommand(key); }
  void OK_Click() { HandleCommand(QStringLiteral("Reply")); }
  void Cancel_Click() { HandleCommand(QStringLiteral("Cancel")); }

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void reject() override;

 private:
  void HandleCommand(const QString& key);
  QAction *reply_, *cancel_;
  bool replyChosen_ = false;
  bool closing_ = false;
};
