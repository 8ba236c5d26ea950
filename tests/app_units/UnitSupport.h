#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QTimer>

#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

// Answers every message box that opens while it lives with OK and keeps the
// texts and titles shown.
class MessageBoxes {
 public:
  MessageBoxes() {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        texts_ << box->text();
        titles_ << box->windowTitle();
        box->accept();
      }
    });
    timer_.start();
  }
  const QStringList& Texts() const { return texts_; }
  const QStringList& Titles() const { return titles_; }
  QString Last() const { return texts_.value(texts_.size() - 1); }

 private:
  QTimer timer_;
  QStringList texts_, titles_;
};
