#include "messaging/Beacons.h"

#include "core/MessageBox.h"
#include "core/Settings.h"
#include "messaging/MessagingWindow.h"
#include "messaging/OwnBeaconFields.h"
#include "messaging/TransmitPacket.h"
#include "CaughtFailure.h"

namespace {

OutgoingPacket BeaconPacket(const QString& information) {
  return {BeaconSourceCall(AppSettings), AppSettings.Item(QStringLiteral("Dest")),
          AppSettings.Item(QStringLiteral("Path")), information};
}

void RunTick(MessagingWindow& form) {
  const bool linked = form.bSerialConnected || form.bSocketConnected || form.bServerConnected;
  form.MyPositionComplete = OwnPositionComplete(AppSettings);
  form.MyWeatherComplete = OwnWeatherComplete(AppSettings);
  if (!linked) return;
  if (form.MyPositionComplete && form.PositionBeaconInterval > 0) {
    if (++form.PositionBeaconCount >= form.PositionBeaconInterval) {
      form.PositionBeaconCount = 0;
      SendMyPosition(form, true);
    }
  }
  if (form.MyWeatherComplete && form.WeatherBeaconInterval > 0) {
    if (++form.WeatherBeaconCount >= form.WeatherBeaconInterval) {
      form.WeatherBeaconCount = 0;
      SendMyWeather(form);
    }
  }
}

}  // namespace

qint32 PositionIntervalTicks(qint16 index) {
  static const qint32 ticks[] = {0, 1, 2, 4, 8, 20, 40, 120, 240, 480, 1440, 2880};
  return index >= 0 && index < qint16(std::size(ticks)) ? ticks[index] : 0;
}

qint32 WeatherIntervalTicks(qint16 index) {
  static const qint32 ticks[] = {0, 20, 40, 120, 240, 480, 1440, 2880};
  return index >= 0 && index < qint16(std::size(ticks)) ? ticks[index] : 0;
}

void BeaconTimerTick(MessagingWindow& form) {
  BeaconTickGuard& guard = form.beaconTick;
  if (guard.waiting) return;
  if (guard.running) {
    guard.waiting = true;  // the running tick runs it when it ends
    return;
  }
  if (form.transmitter().Busy()) {
    guard.waiting = true;
    form.transmitter().WhenIdle([&form] {
      form.beaconTick.waiting = false;
      BeaconTimerTick(form);
    });
    return;
  }
  guard.running = true;
  try {
    RunTick(form);
  } catch (...) {
    kcommon::LogCaughtFailure("running the beacon timer");
  }
  guard.running = false;
  if (guard.waiting) {
    guard.waiting = false;
    BeaconTimerTick(form);
  }
}

void SendMyPosition(MessagingWindow& form, bool includeRadio) {
  try {
    QString field;
    try {
      field = OwnPositionReport(AppSettings, form.bValidFix);
    } catch (const CommentTooLongError&) {
      ShowMessage(form.WindowWidget(), kCommentTooLongMessage);
      return;
    }
    form.TransmitPacket(BeaconPacket(field),
                        includeRadio ? LinkChoice::All() : LinkChoice::AprsIsOnly());
  } catch (...) {
    kcommon::LogCaughtFailure("sending the position beacon");
  }
}

void SendMyWeather(MessagingWindow& form) {
  try {
    const WeatherValues values = OwnWeatherValues(AppSettings);
    const QDateTime utc = form.transmitter().UtcNow();
    form.TransmitPacket(BeaconPacket(WeatherReport(values, utc)), LinkChoice::All());
  } catch (...) {
    kcommon::LogCaughtFailure("sending the weather beacon");
  }
}
