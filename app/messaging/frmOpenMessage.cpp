/*
 * Shows one message read-only with a two-command toolbar and hidden OK and Cancel buttons, all
 * routed into HandleCommand by a key word. Reply is the only path that stores the sender in
 * vars::frmMessage and gives Accepted. Every other close, whether Cancel, Esc or the close box,
 * takes the "Cancel" branch and gives Rejected. The opener reads ReplyChosen after the dialog has
 * closed.
 */
#include "messaging/frmOpenMessage.h"

#include <QAction>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include "core/DialogCommands.h"
#include "messaging/MessageVars.h"

frmOpenMessage::frmOpenMessage(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("frmOpenMessage"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 8);
  Toolbar1 = new QToolBar(this);
  Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
  Toolbar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  // The action's data holds the same key word that its triggered lambda passes, and ToolbarButton
  // maps that word back to the action.
  reply_ = Toolbar1->addAction(style()->standardIcon(QStyle::SP_ArrowBack), QStringLiteral("Reply"));
  reply_->setObjectName(QStringLiteral("tbReply"));
  reply_->setData(QStringLiteral("Reply"));
  cancel_ = Toolbar1->addAction(style()->standardIcon(QStyle::SP_DialogCancelButton),
                                QStringLiteral("Cancel"));
  cancel_->setObjectName(QStringLiteral("tbCancel"));
  cancel_->setData(QStringLiteral("Cancel"));
  connect(reply_, &QAction::triggered, this, [this] { Toolbar1_ButtonClick(QStringLiteral("Reply")); });
  connect(cancel_, &QAction::triggered, this, [this] { Toolbar1_ButtonClick(QStringLiteral("Cancel")); });
  outer->addWidget(Toolbar1);

  auto* grid = new QGridLayout;
  grid->setContentsMargins(10, 4, 10, 0);
  QFont bold = font();
  bold.setBold(true);
  // Each row gets a bold fixed caption in column 0 and a bold value label in column 1, assigned
  // through the reference so the member pointer is set. Plain-text format keeps a sender or
  // addressee from being read as rich text.
  auto add = [&](int r, const QString& caption, QLabel*& value, const char* name) {
    auto* fixed = new QLabel(caption, this);
    fixed->setFont(bold);
    value = new QLabel(this);
    value->setObjectName(QLatin1String(name));
    value->setFont(bold);
    value->setTextFormat(Qt::PlainText);
    grid->addWidget(fixed, r, 0);
    grid->addWidget(value, r, 1);
  };
  add(0, QStringLiteral("From"), lblFrom, "lblFrom");
  add(1, QStringLiteral("To"), lblTo, "lblTo");
  add(2, QStringLiteral("Time"), lblDate, "lblDate");
  grid->setColumnStretch(1, 1);
  outer->addLayout(grid);
  txtMessageText = new QPlainTextEdit(this);
  txtMessageText->setObjectName(QStringLiteral("txtMessageText"));
  txtMessageText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  txtMessageText->setTabChangesFocus(true);
  txtMessageText->setReadOnly(true);
  // Index 2 of the outer layout is this text box, so the setStretch call below repeats the stretch
  // of 1 given here, while the toolbar and the grid keep their natural size.
  outer->addWidget(txtMessageText, 1);
  outer->setStretch(2, 1);
  setMinimumSize(330, 257);

  AddKeyboardButtons(this, OK, Cancel, [this] { OK_Click(); },
                     [this] { Cancel_Click(); });
}

QAction* frmOpenMessage::ToolbarButton(const QString& key) const {
  if (key == QLatin1String("Reply")) return reply_;
  if (key == QLatin1String("Cancel")) return cancel_;
  return nullptr;
}

// The keyboard OK is disabled together with the toolbar action, so Enter cannot reply either.
void frmOpenMessage::SetReplyEnabled(bool on) {
  reply_->setEnabled(on);
  OK->setEnabled(on);
}

void frmOpenMessage::HandleCommand(const QString& key) {
  if (key == QLatin1String("Reply")) {
    // A disabled Reply does nothing and the dialog stays open.
    if (!reply_->isEnabled()) return;
    vars::frmMessage.bMsgReply = true;
    vars::frmMessage.sMessageTo = lblFrom->text();
    replyChosen_ = true;
  } else if (key != QLatin1String("Cancel")) {
    return;
  }
  // closing_ is true only while done() runs, so a reject() arriving during it returns at once
  // instead of running Cancel a second time.
  closing_ = true;
  done(replyChosen_ ? QDialog::Accepted : QDialog::Rejected);
  closing_ = false;
}

void frmOpenMessage::keyPressEvent(QKeyEvent* e) {
  // The keypad bit is masked out so Enter on the number pad counts as a plain Enter. Enter is
  // consumed even while OK is disabled.
  if ((e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
      if (OK->isEnabled()) OK->click();
      return;
    }
    if (e->key() == Qt::Key_Escape) {
      Cancel->click();
      return;
    }
  }
  QDialog::keyPressEvent(e);
}

// The close box and any other QDialog rejection end up here, and share the single Cancel close
// path in HandleCommand.
void frmOpenMessage::reject() {
  if (!closing_) HandleCommand(QStringLiteral("Cancel"));
}
