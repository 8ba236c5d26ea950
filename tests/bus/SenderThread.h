// A thread that fires events at a listener on the calling thread.
//
// A firing thread's event links close only as the thread exits, after the
// client confirmed their last events; so the thread that hosts the listener
// keeps serving until the sender has wholly ended, and only then joins.
#pragma once

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "EventLink.h"

namespace kbustest {

class SenderThread {
public:
    // Runs `body` on a new thread; `stop` turns true once Finish began.
    explicit SenderThread(std::function<void(const std::atomic<bool>& stop)> body)
        : thread_([this, body = std::move(body)] {
              // Made before the links the body opens, so destroyed after them.
              thread_local EndFlag end;
              end.ended = &ended_;
              body(stop_);
          }) {}
    ~SenderThread() { Finish(); }
    SenderThread(const SenderThread&) = delete;
    SenderThread& operator=(const SenderThread&) = delete;

    // Tells the body to stop and serves this thread's events until the
    // sender has ended.
    void Finish() {
        stop_ = true;
        while (!ended_) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(1);
        }
        if (thread_.joinable()) thread_.join();
    }

private:
    struct EndFlag {
        std::atomic<bool>* ended = nullptr;
        ~EndFlag() {
            if (ended) *ended = true;
        }
    };
    std::atomic<bool> stop_{false};
    std::atomic<bool> ended_{false};
    std::thread thread_;
};

// Threads that each fire the event Count at the listener `address` as fast as
// they can, each on a link of its own (sinks /Sink/flood0, /Sink/flood1, ...),
// until finished.
class FloodingLinks {
public:
    FloodingLinks(const QString& address, int links) {
        for (int i = 0; i < links; ++i) {
            threads_.push_back(std::make_unique<SenderThread>([address, i](const std::atomic<bool>& stop) {
                const kbus::EventSend send =
                    kbus::EventLinkCaller(address, QStringLiteral("/Sink/flood%1").arg(i),
                                          QStringLiteral("Talvero._IAprsparserEvents"));
                while (!stop) send(QStringLiteral("Count"), {0});
            }));
        }
    }
    void Finish() {
        for (auto& thread : threads_) thread->Finish();
    }

private:
    std::vector<std::unique_ptr<SenderThread>> threads_;
};

}  // namespace kbustest
