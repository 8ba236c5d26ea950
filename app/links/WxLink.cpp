/*
 * Connects the weather station and turns its readings into settings. The frmWx dialog writes a
 * port and baud rate into the shared vars::frmWx, and WxLink opens the station object through the
 * `wx` holder with those values. WxEvents passes the service's callbacks on to WxLink. Each
 * reading is rounded and written to AppSettings, then announced with weatherRead. A lost link
 * releases the object, clears the LinkState weather flag and shows a box once the event has
 * returned.
 */
#include "links/WxLink.h"

#include <QComboBox>
#include <QTimer>
#include <cmath>

#include "core/MessageBox.h"
#include "core/Settings.h"
#include "links/LinkFailure.h"
#include "map/LinkState.h"
#include "CaughtFailure.h"

namespace vars {
// Written by frmWx and read by mnuConnectWx_Click as soon as the dialog returns; sWxPort stays set
// between dialogs, so the last port is offered again.
frmWxVars frmWx;
}

// ---------------------------------------------------------------- dialog

frmWx::frmWx(QWidget* parent)
    : PortDialog(QStringLiteral("Connect Wx Station"), WxBaudList(), parent) {
  setObjectName(QStringLiteral("frmWx"));
  // Form_Load runs in the constructor, so each new dialog starts with lWxBaud at 0.
  Form_Load();
}

void frmWx::Form_Load() {
  if (!vars::frmWx.sWxPort.isEmpty()) cboPort->setEditText(vars::frmWx.sWxPort);
  cboBaud->setCurrentIndex(1);  // "2400", whatever was chosen before
  // Only Connect sets a non-zero rate, so closing the dialog any other way, including the window's
  // close button, reads as a cancel.
  vars::frmWx.lWxBaud = 0;
}

void frmWx::HandleCommand(const QString& key) {
  if (key == QLatin1String("Connect")) {
    if (cboPort->currentText().isEmpty() || cboBaud->currentText().isEmpty()) {
      Message(QStringLiteral("You must select port and baud rate!"));
      return;
    }
    vars::frmWx.sWxPort = cboPort->currentText();
    // Text that is not a number converts to 0, which the caller also reads as a cancel.
    vars::frmWx.lWxBaud = cboBaud->currentText().toInt();
    accept();
  } else if (key == QLatin1String("Cancel")) {
    vars::frmWx.lWxBaud = 0;
    reject();
  }
}

// ---------------------------------------------------------------- events

void WxEvents::UpdateWeather(int iWindDir, double dWindSpeed, double dGust, double dTemperature,
                             double dRain1, double dRain24, double dRain12, double dHumidity,
                             double dPressure) {
  link_.wx_UpdateWeather(iWindDir, dWindSpeed, dGust, dTemperature, dRain1, dRain24, dRain12,
                         dHumidity, dPressure);
}

// The service's event carries no cause, so the default empty Cause makes wx_ConnectionError
// describe the loss with the open port.
void WxEvents::ConnectionError() { link_.wx_ConnectionError(); }

// ---------------------------------------------------------------- link

namespace {

// A box's text: `text`, then the cause and what to check after a blank line.
QString BoxText(const QString& text, const kcommon::Cause& cause) {
  const QString why = CauseAndAdvice(LinkKind::WxStation, cause);
  return why.isEmpty() ? text : text + QStringLiteral("\n\n") + why;
}

}  // namespace

// events_ is declared before wx, so it already exists when wx receives events_.get() and is
// destroyed only after wx.
WxLink::WxLink(LinkState& links, QWidget& window)
    : links_(links), window_(window), events_(std::make_unique<WxEvents>(*this)),
      wx(events_.get(), {}) {
  // The default dialog is built anew for each click; exec blocks until accept or reject has set
  // vars::frmWx.
  ShowDialog = [this] {
    frmWx dialog(&window_);
    dialog.exec();
  };
  ShowMessage = [this](const QString& text) { ::ShowMessage(&window_, text); };
  // Server-lost reports arrive with their own cause and take the same path as the station's event:
  // release, flag cleared, box shown.
  wx.OnServerLost([this](const kcommon::Cause& cause) { wx_ConnectionError(cause); });
}

WxLink::~WxLink() = default;

void WxLink::mnuConnectWx_Click() {
  auto attempt = wx.BeginConnect();
  // A false attempt ends the click without doing anything; the attempt object lives until the
  // handler returns.
  if (!attempt) return;
  try {
    if (links_.bWxConnected()) {
      // When the close call fails, the object is kept and the weather flag stays set.
      if (!wx.Call([](kbus::WxStation& o) { o.Close(); })) return;
      wx.Release();
      links_.SetWxConnected(false);
      return;
    }
    ShowDialog();
    // A rate of 0 means the dialog was cancelled; the flag is checked again because events keep
    // running during the modal dialog.
    if (vars::frmWx.lWxBaud == 0 || links_.bWxConnected()) return;
    wx.Create();
    const QString port = vars::frmWx.sWxPort;
    const qint32 baud = vars::frmWx.lWxBaud;
    // Kept for the lost-connection message, which names the port.
    port_ = port;
    // A connection error handled inside the call ends the attempt.
    if (!wx.Call([&](kbus::WxStation& o) { o.Open(port, baud, kbus::CallerCode()); })) return;
    // The flag is set only after Open has returned through Call successfully.
    links_.SetWxConnected(true);
  } catch (...) {
    kcommon::LogCaughtFailure("connecting the weather station");
    // The text is built before the object is released; ShowMessage is checked because it can be
    // left empty.
    const QString text = BoxText(QStringLiteral("Weather station connect failed."), CurrentCause());
    wx.Release();
    links_.SetWxConnected(false);
    if (ShowMessage) ShowMessage(text);
  }
}

void WxLink::Close() {
  if (!wx) return;
  try {
    wx.Call([](kbus::WxStation& o) { o.Close(); });
  } catch (...) {
    kcommon::LogCaughtFailure("closing the weather station");
  }
  // Release and flag clearing also run when Close threw.
  wx.Release();
  links_.SetWxConnected(false);
}

namespace {

// Whole numbers, halves to even: the weather fields that go out are whole.
QString WholeText(double value) { return QString::number(qint64(std::nearbyint(value))); }

}  // namespace

void WxLink::wx_UpdateWeather(int iWindDir, double dWindSpeed, double dGust,
                              double dTemperature, double dRain1, double dRain24, double dRain12,
                              double dHumidity, double dPressure) {
  // A negative wind direction is no reading, and the stored direction is kept.
  if (iWindDir >= 0) AppSettings.Set(QStringLiteral("WindDir"), QString::number(iWindDir));
  const struct {
    const char* key;
    double value;
  } readings[] = {{"WindSpeed", dWindSpeed}, {"Gust", dGust},         {"Temperature", dTemperature},
                  {"Rain1", dRain1},         {"Rain24", dRain24},     {"Rain12", dRain12},
                  {"Humidity", dHumidity},   {"Pressure", dPressure}};
  for (const auto& r : readings) {
    // Readings beyond any field's width are no readings either.
    if (r.value > -999 && std::fabs(r.value) < 1e9)
      AppSettings.Set(QLatin1String(r.key), WholeText(r.value));
  }
  try {
    // Exceptions from directly connected slots are logged here, so they do not reach the station's
    // event call.
    emit weatherRead();
  } catch (...) {
    kcommon::LogCaughtFailure("updating the own weather nodes");
  }
}

void WxLink::wx_ConnectionError(const kcommon::Cause& cause) {
  wx.Release();
  links_.SetWxConnected(false);
  // For example, an empty cause on port "COM3" becomes kCauseLost with the text ending "...reading
  // the station on COM3".
  const kcommon::Cause why =
      !cause.Empty() ? cause
                     : kcommon::Cause{kCauseLost, "the weather-station server stopped reading the station on " +
                                                      port_.toStdString()};
  const QString text = BoxText(QStringLiteral("Weather station connection error."), why);
  // Told once the event has returned: a modal box inside it would hold the
  // service's event call.
  QTimer::singleShot(0, this, [this, text] {
    if (ShowMessage) ShowMessage(text);
  });
}
