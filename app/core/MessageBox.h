#pragma once
// The program's message box: the title "Kestrova", the given buttons, run
// modally (a nested event loop: callers re-check their state afterwards).

#include <QMessageBox>
#include <QString>

class QWidget;

// Shows the text and returns the button pressed (QMessageBox::Yes ...).
QMessageBox::StandardButton ShowMessage(QWidget* owner, const QString& text,
                                        QMessageBox::StandardButtons buttons = QMessageBox::Ok);

// Yes and No; true on Yes.
inline bool AskYesNo(QWidget* owner, const QString& text) {
  return ShowMessage(owner, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

// When files were found that could not be read (TextFile.h), one box that
// does not wait names them and says they are left as they are.
void TellUnreadableFiles(QWidget* owner);
