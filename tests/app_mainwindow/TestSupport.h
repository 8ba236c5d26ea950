#pragma once

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <ostream>

#include <gtest/gtest.h>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

// Answers the next modal dialog that opens: polls for it from the event loop
// that runs it and hands it to `act`, which must close it. Gives up (and
// records nothing) after `patienceMs` so a test never hangs.
class ModalAnswer {
 public:
  explicit ModalAnswer(std::function<void(QWidget*)> act, int patienceMs = 5000)
      : act_(std::move(act)), patienceMs_(patienceMs) {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    clock_.start();
    timer_.start();
  }
  bool Answered() const { return answered_; }
  QString Text() const { return text_; }
  QString Title() const { return title_; }
  QString ClassName() const { return className_; }

 private:
  void Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal) {
      timer_.stop();
      answered_ = true;
      className_ = QString::fromLatin1(modal->metaObject()->className());
      title_ = modal->windowTitle();
      if (auto* box = qobject_cast<QMessageBox*>(modal)) text_ = box->text();
      act_(modal);
      return;
    }
    if (clock_.elapsed() > patienceMs_) timer_.stop();
  }
  std::function<void(QWidget*)> act_;
  int patienceMs_;
  QTimer timer_;
  QElapsedTimer clock_;
  bool answered_ = false;
  QString text_, title_, className_;
};

inline void CloseDialog(QWidget* w) {
  if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
  else w->close();
}
