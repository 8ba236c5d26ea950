// Answering several modal windows that open one after the other.
#pragma once

#include <QAbstractButton>
#include <QFileDialog>
#include <QMessageBox>
#include <vector>

#include "TestSupport.h"

// Answers the modal windows that open one after the other, each with the
// next action; gives up after `patienceMs`.
class ModalSequence {
 public:
  using Act = std::function<void(QWidget*)>;
  explicit ModalSequence(std::vector<Act> acts, int patienceMs = 5000)
      : acts_(std::move(acts)), patienceMs_(patienceMs) {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    clock_.start();
    timer_.start();
  }
  int Handled() const { return int(texts_.size()); }
  // Message box texts, or window titles of other modal windows, in order.
  QStringList Texts() const { return texts_; }

 private:
  void Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != last_) {
      last_ = modal;
      auto* box = qobject_cast<QMessageBox*>(modal);
      texts_ << (box ? box->text() : modal->windowTitle());
      const Act act = acts_[next_++];
      if (next_ == acts_.size()) timer_.stop();
      act(modal);
      return;
    }
    if (clock_.elapsed() > patienceMs_) timer_.stop();
  }
  std::vector<Act> acts_;
  size_t next_ = 0;
  int patienceMs_;
  QPointer<QWidget> last_;
  QTimer timer_;
  QElapsedTimer clock_;
  QStringList texts_;
};

// Actions: press a message box button; choose a file ("" cancels).
inline ModalSequence::Act Press(QMessageBox::StandardButton button) {
  return [button](QWidget* m) {
    auto* box = qobject_cast<QMessageBox*>(m);
    if (box && box->button(button)) box->button(button)->click();
    else CloseDialog(m);
  };
}
inline ModalSequence::Act Choose(const QString& path) {
  return [path](QWidget* m) {
    auto* d = qobject_cast<QFileDialog*>(m);
    if (!d || path.isEmpty()) return CloseDialog(m);
    d->selectFile(path);
    static_cast<QDialog*>(d)->accept();
  };
}

