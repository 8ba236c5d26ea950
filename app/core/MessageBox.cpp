/*
 * Shows the program's message boxes: a modal one that returns the pressed button, and non-waiting
 * notes that delete themselves on close. ShowMessage runs its box in a nested event loop and
 * guards it with a QPointer, because the owner may be destroyed while the loop runs. ShowNote
 * shows a non-modal box owned by the window. When that window is not yet visible, it attaches a
 * filter that shows the box again above the window once the window appears. TellServerNotAnswering
 * and TellUnreadableFiles build their texts and go through ShowNote; the first skips a box already
 * showing the same text.
 */
#include "core/MessageBox.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include "core/TextFile.h"

QMessageBox::StandardButton ShowMessage(QWidget* owner, const QString& text,
                                        QMessageBox::StandardButtons buttons) {
  QPointer<QMessageBox> box =
      new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Kestrova"), text, buttons, owner);
  // The box is not deleted on close, so it still exists when exec returns and this function
  // deletes it itself.
  box->setAttribute(Qt::WA_DeleteOnClose, false);
  const int answer = box->exec();
  // The owner may have gone while the box ran; the box went with it then.
  if (box) delete box;
  // A result of 0 or Escape counts as a dismissal. It becomes Cancel when Cancel was offered,
  // otherwise No, so AskYesNo reads a dismissal as No. With neither button offered, the raw result
  // is returned.
  if (answer == 0 || answer == QMessageBox::Escape) {
    if (buttons & QMessageBox::Cancel) return QMessageBox::Cancel;
    if (buttons & QMessageBox::No) return QMessageBox::No;
  }
  return QMessageBox::StandardButton(answer);
}

namespace {

// A box shown while its window is not on screen yet (start-up) would stay
// behind the window once it comes: it is shown again above it then.
class RaiseWhenShown : public QObject {
 public:
  // Parented to the box, so the filter is destroyed with the box; the window is held through
  // QPointer because it may go first.
  RaiseWhenShown(QMessageBox* box, QWidget* window) : QObject(box), box_(box), window_(window) {
    window->installEventFilter(this);
  }

 protected:
  // Reacts only to the window's first Show, because the filter removes itself at once. It returns
  // false so the window still gets the event.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && event->type() == QEvent::Show) {
      window_->removeEventFilter(this);
      // Deferred to the next event-loop pass so the window is shown first. The box is the timer's
      // context, so the lambda does not run if the box has been deleted by then.
      QTimer::singleShot(0, box_, [box = box_, window = window_] {
        // A box the user has already closed, or a window hidden again, is left as it is.
        if (!box->isVisible() || !window->isVisible()) return;
        // Hiding and showing again with the window as transient parent is what brings the box up
        // above the window.
        box->hide();
        if (box->windowHandle() && window->windowHandle())
          box->windowHandle()->setTransientParent(window->windowHandle());
        box->show();
      });
    }
    return false;
  }

 private:
  QMessageBox* box_;
  QPointer<QWidget> window_;
};

}  // namespace

QMessageBox* ShowNote(QWidget* owner, const QString& name, const QString& text,
                      QMessageBox::Icon icon) {
  auto* box = new QMessageBox(icon, QStringLiteral("Kestrova"), text, QMessageBox::Ok, owner);
  box->setObjectName(name);
  // The note deletes itself on close, so callers must not keep the returned pointer past that.
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setModal(false);
  box->show();
  // Only needed while the owner's top-level window is still hidden, as at start-up.
  if (owner && !owner->window()->isVisible()) new RaiseWhenShown(box, owner->window());
  return box;
}

void TellServerNotAnswering(QWidget* owner, const QString& program) {
  // Any program name other than the two known ones gets the weather-station wording.
  const QString what = program == QLatin1String("Talvero")   ? QStringLiteral("The APRS engine (Talvero)")
                       : program == QLatin1String("Nimbrel") ? QStringLiteral("The GPS reader (Nimbrel)")
                                                             : QStringLiteral("The weather station service");
  const QString text = what + QStringLiteral(" does not answer. Its links are closed.");
  const QString name = QStringLiteral("ServerNotAnswering");
  // Only visible direct children with this object name and exactly this text count. A repeated
  // failure of the same program adds no second box while the first is open, but a different
  // program still gets its own box. Without an owner, a box is always shown.
  if (owner)
    for (QMessageBox* shown : owner->findChildren<QMessageBox*>(name, Qt::FindDirectChildrenOnly))
      if (shown->isVisible() && shown->text() == text) return;
  ShowNote(owner, name, text, QMessageBox::Warning);
}

void TellUnreadableFiles(QWidget* owner) {
  // Taking the notices empties them, so each file is told once; with none, no box appears.
  const QStringList files = TakeUnreadableFileNotices();
  if (files.isEmpty()) return;
  ShowNote(owner, QStringLiteral("UnreadableFiles"),
           QStringLiteral("These files could not be read. They are left as they are "
                          "and are not saved over:\n\n") +
               files.join(QLatin1Char('\n')),
           QMessageBox::Warning);
}
