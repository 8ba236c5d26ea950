#pragma once
// The program's message box: the title "Kestrova", the given buttons, run
// modally (a nested event loop: callers re-check their state afterwards);
// and the same guarded run for any modal dialog.

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <functional>

class QWidget;

// Shows the text and returns the button pressed (QMessageBox::Yes ...).
QMessageBox::StandardButton ShowMessage(QWidget* owner, const QString& text,
                                        QMessageBox::StandardButtons buttons = QMessageBox::Ok);

// Yes and No; true on Yes.
inline bool AskYesNo(QWidget* owner, const QString& text) {
  return ShowMessage(owner, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

// A box that does not wait, named `name` (findChild), with `text`; it goes
// when closed. Returns the box.
QMessageBox* ShowNote(QWidget* owner, const QString& name, const QString& text,
                      QMessageBox::Icon icon = QMessageBox::Information);

// When files were found that could not be read (TextFile.h), one box that
// does not wait names them and says they are left as they are.
void TellUnreadableFiles(QWidget* owner);

// A box that does not wait says that the server program `program`
// ("Talvero", "Nimbrel", another for the weather-station service) does not
// answer and that its links are closed; one box at a time.
void TellServerNotAnswering(QWidget* owner, const QString& program);

// Runs a modal dialog made with `owner`: `prepare` fills it before it shows,
// `finish` reads it once it has closed. The dialog lives on the heap as the
// owner's child: should the owner go while it runs, the dialog goes along
// once and `finish` does not run. False then; a caller that the owner holds
// is gone too and returns at once.
// RunModalWith makes the dialog from `made` instead of the owner.
template <typename Dialog, typename Made>
bool RunModalWith(QWidget* owner, const Made& made,
                  const std::function<void(Dialog&)>& prepare = {},
                  const std::function<void(Dialog&)>& finish = {}) {
  QPointer<QWidget> alive(owner);
  QPointer<Dialog> dialog = new Dialog(made);
  if (prepare) prepare(*dialog);
  dialog->exec();
  if (!alive) return false;
  if (dialog && finish) finish(*dialog);
  delete dialog.data();
  return true;
}

template <typename Dialog>
bool RunModal(QWidget* owner, const std::function<void(Dialog&)>& prepare = {},
              const std::function<void(Dialog&)>& finish = {}) {
  return RunModalWith<Dialog>(owner, owner, prepare, finish);
}
