// Waiting for a condition while the Qt event loop is served, with a limit:
// what tests use in place of a fixed pause.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <functional>
#include <memory>

namespace ktest {

// Serves events until `done` holds or `ms` pass; true when it held.
inline bool WaitFor(const std::function<bool()>& done, int ms = 10000) {
    QDeadlineTimer deadline(ms);
    // The loop sleeps until an event comes; the tick wakes it to look again
    // at a condition that another thread or process changes.
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(2);
    QObject::connect(&tick, &QTimer::timeout, &loop, &QEventLoop::quit);
    tick.start();
    while (!done()) {
        if (deadline.hasExpired()) return false;
        loop.exec();
    }
    return true;
}

// Serves events until everything posted before this call has run; true when
// it has within `ms`.
inline bool ServePending(int ms = 10000) {
    auto served = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [served] { *served = true; }, Qt::QueuedConnection);
    return WaitFor([&] { return *served; }, ms);
}

}  // namespace ktest
