// Waiting for a condition while the Qt event loop is served, with a limit:
// what tests use in place of a fixed pause.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <functional>
#include <memory>

namespace ktest {

// Serves events until `done` holds or `ms` pass; true when it held.
inline bool WaitFor(const std::function<bool()>& done, int ms = 10000) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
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
