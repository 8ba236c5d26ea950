#pragma once
// How late events posted to the window's thread are handled: a thread posts
// one every 10 ms, each notes its wait when it runs. Stands for the
// operator's input.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

// Records how late posted events are handled by the window's thread.
class AnswerProbe : public QObject {
 public:
  struct Posted : QEvent {
    explicit Posted(std::chrono::steady_clock::time_point at)
        : QEvent(QEvent::User), at(at) {}
    std::chrono::steady_clock::time_point at;
  };

  void Start() {
    stop_ = false;
    delaysMs_.clear();
    thread_ = std::thread([this] {
      while (!stop_) {
        QCoreApplication::postEvent(this, new Posted(std::chrono::steady_clock::now()));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
  }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    QCoreApplication::processEvents();
  }
  double WorstMs() const {
    return delaysMs_.empty() ? 0 : *std::max_element(delaysMs_.begin(), delaysMs_.end());
  }
  double PercentileMs(double p) {
    if (delaysMs_.empty()) return 0;
    std::vector<double> sorted = delaysMs_;
    std::sort(sorted.begin(), sorted.end());
    return sorted[std::min(sorted.size() - 1, std::size_t(p * double(sorted.size())))];
  }

 protected:
  bool event(QEvent* e) override {
    if (e->type() != QEvent::User) return QObject::event(e);
    const auto late = std::chrono::steady_clock::now() - static_cast<Posted*>(e)->at;
    delaysMs_.push_back(std::chrono::duration<double, std::milli>(late).count());
    return true;
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::vector<double> delaysMs_;
};
