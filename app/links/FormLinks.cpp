#include "links/FormLinks.h"

#include "core/RuntimeError.h"
#include "links/AprsIsLink.h"
#include "links/TncLink.h"
#include "shell/frmMain.h"

namespace {

constexpr int kErrObjectNotSet = 91;

[[noreturn]] void NoEngine() { throw RuntimeError(kErrObjectNotSet, "Object variable not set"); }

// One call on the radio object; an event that released it meanwhile counts
// as a failure of the transmission.
template <class F>
void Radio(frmMain& form, F&& call) {
  if (!form.tncLink || !form.tncLink->aprs) NoEngine();
  if (!form.tncLink->aprs.Call(std::forward<F>(call))) NoEngine();
}

// One call on the APRS-IS object, as above.
template <class F>
void Server(frmMain& form, F&& call) {
  if (!form.tcpLink || !form.tcpLink->aprstcp) NoEngine();
  if (!form.tcpLink->aprstcp.Call(std::forward<F>(call))) NoEngine();
}

}  // namespace

bool FormLinks::SerialLinked() const { return form_.links.bSerialConnected(); }
bool FormLinks::AgwLinked() const { return form_.links.bSocketConnected(); }
bool FormLinks::ServerLinked() const { return form_.links.bServerConnected(); }

void FormLinks::EnterCommandMode() {
  Radio(form_, [](auto& o) { o.EnterCommandMode(); });
}
void FormLinks::WriteToSerialTnc(const QString& line) {
  Radio(form_, [&](auto& o) { o.WriteToSerialTnc(line); });
}
void FormLinks::WriteToSocket(const QString& from, const QString& dest, const QString& via,
                              const QString& data) {
  Radio(form_, [&](auto& o) { o.WriteToSocket(from, dest, via, data); });
}
void FormLinks::WriteToServer(const QString& line) {
  Server(form_, [&](auto& o) { o.WriteToServer(line); });
  form_.tcpLink->Transmitted();
}
qint32 FormLinks::GetTimeZoneBias(bool radio) {
  qint32 bias = 0;
  if (radio)
    Radio(form_, [&](auto& o) { bias = o.GetTimeZoneBias(); });
  else
    Server(form_, [&](auto& o) { bias = o.GetTimeZoneBias(); });
  return bias;
}
