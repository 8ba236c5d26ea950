#include "messaging/ReportCommands.h"

#include <QAction>
#include <QPointer>

#include "core/MessageBox.h"
#include "core/Settings.h"
#include "core/StatusBarPanels.h"
#include "map/MapPick.h"
#include "messaging/MessagingWindow.h"
#include "messaging/PacketFormats.h"
#include "messaging/frmObject.h"
#include "messaging/frmPosition.h"
#include "messaging/frmStatus.h"
#include "messaging/frmWeather.h"
#include "CaughtFailure.h"

void vars::ResetReportVars() {
  vars::frmPosition = frmPositionVars();
  vars::frmObject = frmObjectVars();
  vars::frmStatus = frmStatusVars();
  vars::frmWeather = frmWeatherVars();
}

namespace {

QPointer<frmPosition> gPosition;
QPointer<frmObject> gObject;

void Fail(const QString& text) {
  MessagingWindow* window = MainMessagingWindow();
  ShowMessage(window ? window->WindowWidget() : nullptr, text);
}

// Shows the modeless dialog, or brings it back when it is open (also when
// put away for a pick); a closed dialog's window is gone, so each opening
// loads it afresh.
template <typename Dialog>
void OpenModeless(MessagingWindow& form, QPointer<Dialog>& dialog) {
  if (dialog && DialogShown(dialog.data())) {
    UnparkDialog(dialog.data());
    return;
  }
  // A closed dialog waiting for its deferred delete is deleted now, unless
  // one of its own commands is still on the stack.
  if (dialog && !dialog->CommandRunning()) delete dialog.data();
  dialog = new Dialog(form.WindowWidget());
  QObject::connect(dialog.data(), &QDialog::finished, dialog.data(), &QObject::deleteLater);
  dialog->show();
}

void CallPanel(MessagingWindow& form) {
  form.sbStatusBar->SetPanelText(5, AppSettings.Item(QStringLiteral("Call")));
}

// After a report went out: the window may have gone meanwhile.
void CallPanelAfter(bool) {
  if (MessagingWindow* w = MainMessagingWindow()) CallPanel(*w);
}

}  // namespace

frmPosition* PositionDialog() { return gPosition.data(); }
frmObject* ObjectDialog() { return gObject.data(); }

void TransmitReport(const OutgoingPacket& packet, bool sendRF, bool sendTCP,
                    const QString& failure, std::function<void(bool ok)> after) {
  MessagingWindow* window = MainMessagingWindow();
  if (!window) return;
  window->TransmitPacket(packet, LinkChoice{sendRF, sendTCP},
                           [failure, after = std::move(after)](const TransmitResult& r) {
                             if (after) after(r.ok);
                             if (!r.ok) Fail(failure);
                           });
}

void mnuSendPosition_Click(MessagingWindow& form) { OpenModeless(form, gPosition); }
void mnuSendObject_Click(MessagingWindow& form) { OpenModeless(form, gObject); }

void mnuSendStatus_Click(MessagingWindow& form) {
  if (!RunModal<frmStatus>(form.WindowWidget())) return;
  const frmStatusVars v = vars::frmStatus;
  if (v.sStatusStatus.isEmpty()) return CallPanel(form);
  TransmitReport({v.sStatusFrom, v.sStatusTo, v.sStatusVia, StatusReport(v.sStatusStatus)},
                 v.bSendRF, v.bSendTCP,
                 QStringLiteral("Status report not sent correctly, check TNC connection!"),
                 CallPanelAfter);
}

void mnuSendWeather_Click(MessagingWindow& form) {
  if (!RunModal<frmWeather>(form.WindowWidget())) return;
  const frmWeatherVars v = vars::frmWeather;
  if (v.bWeatherCancel) return CallPanel(form);
  const QString failure = QStringLiteral("Weather report not sent correctly, check TNC connection!");
  QString info;
  try {
    WeatherValues w;
    w.windDir = v.iWeatherDir;
    w.windSpeed = v.iWeatherSpeed;
    w.gust = v.iWeatherGust;
    w.temperature = v.iWeatherTemp;
    w.rain1 = v.iWeatherRain1;
    w.rain24 = v.iWeatherRain24;
    w.rain12 = v.iWeatherRain12;
    w.humidity = v.iWeatherHumidity;
    w.pressure = v.iWeatherPressure;
    info = WeatherReport(w, form.transmitter().UtcNow());
  } catch (...) {
    kcommon::LogCaughtFailure("building the weather report");
    // No engine object to ask for the time.
    CallPanel(form);
    return Fail(failure);
  }
  TransmitReport({v.sWeatherFrom, v.sWeatherTo, v.sWeatherVia, info}, v.bSendRF, v.bSendTCP,
                 failure, CallPanelAfter);
}
