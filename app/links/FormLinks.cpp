/*
 * Adapts the window's links to the TransmitLinks interface that transmissions use. The link flags
 * are read from the shared LinkState, while every engine call goes through Radio or Server, which
 * run it on the holder's object and turn an empty holder or a failed call into a RuntimeError. The
 * serial TNC and socket writes both use the radio object.
 */
#include "links/FormLinks.h"

#include "core/RuntimeError.h"
#include "links/AprsIsLink.h"
#include "links/TncLink.h"
#include "map/LinkState.h"

namespace {

[[noreturn]] void NoEngine() { throw RuntimeError(kErrObjectNotSet, "Object variable not set"); }

// One call on the radio object; an event that released it meanwhile counts
// as a failure of the transmission.
template <class F>
void Radio(TncLink& radio, F&& call) {
  // Checks the holder first, then the Call result; either failing throws kErrObjectNotSet, so
  // callers need no result check.
  if (!radio.aprs || !radio.aprs.Call(std::forward<F>(call))) NoEngine();
}

// One call on the APRS-IS object, as above.
template <class F>
void Server(AprsIsLink& server, F&& call) {
  if (!server.aprstcp || !server.aprstcp.Call(std::forward<F>(call))) NoEngine();
}

}  // namespace

bool FormLinks::SerialLinked() const { return links_.bSerialConnected(); }
bool FormLinks::AgwLinked() const { return links_.bSocketConnected(); }
bool FormLinks::ServerLinked() const { return links_.bServerConnected(); }

void FormLinks::EnterCommandMode() {
  Radio(radio_, [](auto& o) { o.EnterCommandMode(); });
}
void FormLinks::WriteToSerialTnc(const QString& line) {
  Radio(radio_, [&](auto& o) { o.WriteToSerialTnc(line); });
}
void FormLinks::WriteToSocket(const QString& from, const QString& dest, const QString& via,
                              const QString& data) {
  Radio(radio_, [&](auto& o) { o.WriteToSocket(from, dest, via, data); });
}
void FormLinks::WriteToServer(const QString& line) {
  Server(server_, [&](auto& o) { o.WriteToServer(line); });
  // Reached only when the write did not throw, so only a successful send is counted.
  server_.Transmitted();
}
qint32 FormLinks::GetTimeZoneBias(bool radio) {
  qint32 bias = 0;
  if (radio)
    Radio(radio_, [&](auto& o) { bias = o.GetTimeZoneBias(); });
  else
    Server(server_, [&](auto& o) { bias = o.GetTimeZoneBias(); });
  return bias;
}
