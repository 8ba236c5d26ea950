#include "shell/Termination.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

#include "shell/Shutdown.h"
#include "shell/frmMain.h"

namespace {

int gWake[2] = {-1, -1};

constexpr int kRetryMs = 50;

// Puts away what holds a nested loop open for the operator: a pop-up menu, a
// modal box or dialog (taken as cancelled). False when there was none.
bool DismissModal() {
  if (QWidget* popup = QApplication::activePopupWidget()) {
    popup->close();
    return true;
  }
  if (QWidget* modal = QApplication::activeModalWidget()) {
    if (auto* dialog = qobject_cast<QDialog*>(modal))
      dialog->reject();
    else
      modal->close();
    return true;
  }
  return false;
}

// Closes the window from the main loop only: inside an engine call's or a
// modal box's nested loop the code below still uses the window. Boxes and
// dialogs are put away, and the unload asks nothing, so that the end never
// waits for the operator.
void CloseWhenIdle() {
  if (MainForm && MainForm->Unload) MainForm->Unload->Terminate();
  if (QThread::currentThread()->loopLevel() > 1) {
    DismissModal();
    QTimer::singleShot(kRetryMs, QCoreApplication::instance(), CloseWhenIdle);
    return;
  }
  if (!MainForm) {
    QCoreApplication::quit();
    return;
  }
  // A modeless window's box still waits for an answer at this level.
  if (DismissModal()) {
    QTimer::singleShot(kRetryMs, QCoreApplication::instance(), CloseWhenIdle);
    return;
  }
  if (!MainForm->close() && MainForm && !MainForm->Unload->Done())
    QTimer::singleShot(kRetryMs, QCoreApplication::instance(), CloseWhenIdle);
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
