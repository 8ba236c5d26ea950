/*
 * Reports link state from the main form's serial, socket and server flags. Every write,
 * command-mode and time-zone call throws RuntimeError 91 instead of acting.
 */
#include "messaging/FormLinks.h"

#include "shell/RuntimeError.h"
#include "shell/frmMain.h"

namespace {

constexpr int kErrObjectNotSet = 91;

// Declared noreturn, so GetTimeZoneBias needs no return statement after calling it.
[[noreturn]] void NoEngine() { throw RuntimeError(kErrObjectNotSet, "Object variable not set"); }

}  // namespace

bool FormLinks::SerialLinked() const { return form_.bSerialConnected; }
bool FormLinks::AgwLinked() const { return form_.bSocketConnected; }
bool FormLinks::ServerLinked() const { return form_.bServerConnected; }

void FormLinks::EnterCommandMode() { NoEngine(); }
void FormLinks::WriteToSerialTnc(const QString&) { NoEngine(); }
void FormLinks::WriteToSocket(const QString&, const QString&, const QString&, const QString&) {
  NoEngine();
}
void FormLinks::WriteToServer(const QString&) { NoEngine(); }
qint32 FormLinks::GetTimeZoneBias(bool) { NoEngine(); }
