#include "shell/Termination.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

#include "shell/frmMain.h"

namespace {

int gWake[2] = {-1, -1};

// Closes the window from the main loop only: inside an engine call's or a
// modal box's nested loop the code below still uses the window.
void CloseWhenIdle() {
  if (QThread::currentThread()->loopLevel() > 1) {
    QTimer::singleShot(50, QCoreApplication::instance(), CloseWhenIdle);
    return;
  }
  if (MainForm)
    MainForm->close();
  else
    QCoreApplication::quit();
}

void OnSignal(int) {
  const char byte = 1;
  // Only async-signal-safe calls here; a full pipe already holds a wake-up.
  [[maybe_unused]] const ssize_t n = ::write(gWake[1], &byte, 1);
}

}  // namespace

void CloseMainWindowOnTermination() {
  if (gWake[0] >= 0) return;
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, gWake) != 0) return;
  auto* notifier = new QSocketNotifier(gWake[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
    char bytes[16];
    while (::read(gWake[0], bytes, sizeof bytes) > 0) {
    }
    CloseWhenIdle();
  });
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int s : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(s, &action, nullptr);
}
