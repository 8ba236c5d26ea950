/*
 * Runs the hand-sent report commands. The position and object dialogs are modeless: two file-level
 * QPointers track them, and a dialog is reused while it is shown. The status and weather commands
 * run modal dialogs, copy the results from the shared vars structs, build the information field
 * and pass it to TransmitReport, which hands the packet to the transmitter and shows the failure
 * text when it did not go well. The status bar's call panel is refreshed once each status or
 * weather command is done.
 */
#include "messaging/ReportCommands.h"

#include <QAction>
#include <QPointer>

#include "core/MessageBox.h"
#include "core/Settings.h"
#include "core/StatusBarPanels.h"
#include "map/MapPick.h"
#include "messaging/PacketFormats.h"
#include "messaging/frmObject.h"
#include "messaging/frmPosition.h"
#include "messaging/frmStatus.h"
#include "messaging/frmWeather.h"
#include "CaughtFailure.h"

// Each of the four dialog value structs goes back to its default-constructed state.
void vars::ResetReportVars() {
  vars::frmPosition = frmPositionVars();
  vars::frmObject = frmObjectVars();
  vars::frmStatus = frmStatusVars();
  vars::frmWeather = frmWeatherVars();
}

namespace {

// QPointer clears itself when the dialog is deleted, so PositionDialog and ObjectDialog return
// null after a close.
QPointer<frmPosition> gPosition;
QPointer<frmObject> gObject;

void Fail(QWidget* window, const QString& text) { ShowMessage(window, text); }

// Shows the modeless dialog, or brings it back when it is open (also when
// put away for a pick); a closed dialog's window is gone, so each opening
// loads it afresh.
template <typename Dialog>
void OpenModeless(const ReportParts& parts, QPointer<Dialog>& dialog) {
  // While a dialog is shown, a second one is never created.
  if (dialog && DialogShown(dialog.data())) {
    UnparkDialog(dialog.data());
    return;
  }
  // A closed dialog waiting for its deferred delete is deleted now, unless
  // one of its own commands is still on the stack.
  if (dialog && !dialog->CommandRunning()) delete dialog.data();
  dialog = new Dialog(parts);
  // Closing frees the dialog through deleteLater, so the next opening builds a fresh one.
  QObject::connect(dialog.data(), &QDialog::finished, dialog.data(), &QObject::deleteLater);
  dialog->show();
}

void CallPanel(StatusBarPanels& sbStatusBar) {
  // Panel 5 shows the Call setting.
  sbStatusBar.SetPanelText(5, AppSettings.Item(QStringLiteral("Call")));
}

// After a report went out: the window may have gone meanwhile.
std::function<void(bool)> CallPanelAfter(const ReportParts& parts) {
  // The status bar is held by QPointer, so a callback arriving after the window is gone does
  // nothing.
  return [bar = QPointer<StatusBarPanels>(&parts.sbStatusBar)](bool) {
    if (bar) CallPanel(*bar);
  };
}

}  // namespace

frmPosition* PositionDialog() { return gPosition.data(); }
frmObject* ObjectDialog() { return gObject.data(); }

void TransmitReport(const ReportParts& parts, const OutgoingPacket& packet, bool sendRF,
                    bool sendTCP, const QString& failure, std::function<void(bool ok)> after) {
  parts.transmitter.TransmitPacket(
      packet, LinkChoice{sendRF, sendTCP},
      [window = QPointer<QWidget>(parts.window), failure,
       after = std::move(after)](const TransmitResult& r) {
        // The callback runs before any failure message is shown.
        if (after) after(r.ok);
        if (!r.ok) Fail(window, failure);
      });
}

void mnuSendPosition_Click(const ReportParts& parts) { OpenModeless(parts, gPosition); }
void mnuSendObject_Click(const ReportParts& parts) { OpenModeless(parts, gObject); }

void mnuSendStatus_Click(const ReportParts& parts) {
  if (!RunModalWith<frmStatus>(parts.window, parts)) return;
  // A copy, so later writes to the shared struct cannot change what is sent.
  const frmStatusVars v = vars::frmStatus;
  // An empty status text sends nothing.
  if (v.sStatusStatus.isEmpty()) return CallPanel(parts.sbStatusBar);
  TransmitReport(parts, {v.sStatusFrom, v.sStatusTo, v.sStatusVia, StatusReport(v.sStatusStatus)},
                 v.bSendRF, v.bSendTCP,
                 QStringLiteral("Status report not sent correctly, check TNC connection!"),
                 CallPanelAfter(parts));
}

void mnuSendWeather_Click(const ReportParts& parts) {
  if (!RunModalWith<frmWeather>(parts.window, parts)) return;
  const frmWeatherVars v = vars::frmWeather;
  if (v.bWeatherCancel) return CallPanel(parts.sbStatusBar);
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
    info = WeatherReport(w, parts.transmitter.UtcNow());
  } catch (...) {
    // Any exception while building the report, such as a PacketFieldError, ends the command with
    // the same message as a failed send.
    kcommon::LogCaughtFailure("building the weather report");
    // No engine object to ask for the time.
    CallPanel(parts.sbStatusBar);
    return Fail(parts.window, failure);
  }
  TransmitReport(parts, {v.sWeatherFrom, v.sWeatherTo, v.sWeatherVia, info}, v.bSendRF, v.bSendTCP,
                 failure, CallPanelAfter(parts));
}
