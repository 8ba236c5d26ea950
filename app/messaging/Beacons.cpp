/*
 * Sends the station's own position and weather beacons on a timer tick. BeaconTimerTick is the
 * entry point: through the shared BeaconTickGuard it makes sure only one RunTick runs at a time,
 * and it defers a tick while the transmitter is busy. RunTick refreshes whether the position and
 * weather data are complete, then advances each beacon's tick count in BeaconState. It sends a
 * beacon through SendMyPosition or SendMyWeather when that count reaches the beacon's interval.
 * Both senders build an OutgoingPacket from the settings and hand it to the transmitter.
 */
#include "messaging/Beacons.h"

#include "core/MessageBox.h"
#include "core/Settings.h"
#include "map/LinkState.h"
#include "map/OwnFix.h"
#include "messaging/OwnBeaconFields.h"
#include "messaging/TransmitPacket.h"
#include "CaughtFailure.h"

namespace {

// The source call, destination and path come from the settings on every call, so a changed setting
// takes effect with the next beacon.
OutgoingPacket BeaconPacket(const QString& information) {
  return {BeaconSourceCall(AppSettings), AppSettings.Item(QStringLiteral("Dest")),
          AppSettings.Item(QStringLiteral("Path")), information};
}

}  // namespace

// Maps a list index to a tick count by table lookup. Index 3 gives 4 ticks, and 11 gives 2880; a
// negative index or one past the table gives 0.
qint32 PositionIntervalTicks(qint16 index) {
  static const qint32 ticks[] = {0, 1, 2, 4, 8, 20, 40, 120, 240, 480, 1440, 2880};
  return index >= 0 && index < qint16(std::size(ticks)) ? ticks[index] : 0;
}

qint32 WeatherIntervalTicks(qint16 index) {
  static const qint32 ticks[] = {0, 20, 40, 120, 240, 480, 1440, 2880};
  return index >= 0 && index < qint16(std::size(ticks)) ? ticks[index] : 0;
}

// Completeness is updated even while no link is up, but counts advance only while linked. With an
// interval of 4, the count runs 1, 2, 3, 4, sends on the fourth tick and goes back to 0.
void BeaconSender::RunTick() {
  const bool linked = links_.AnyTransmitUp();
  beacons_.SetMyPositionComplete(OwnPositionComplete(AppSettings));
  beacons_.SetMyWeatherComplete(OwnWeatherComplete(AppSettings));
  if (!linked) return;
  if (beacons_.MyPositionComplete() && beacons_.PositionBeaconInterval() > 0) {
    beacons_.SetPositionBeaconCount(beacons_.PositionBeaconCount() + 1);
    if (beacons_.PositionBeaconCount() >= beacons_.PositionBeaconInterval()) {
      beacons_.SetPositionBeaconCount(0);
      SendMyPosition(true);
    }
  }
  if (beacons_.MyWeatherComplete() && beacons_.WeatherBeaconInterval() > 0) {
    beacons_.SetWeatherBeaconCount(beacons_.WeatherBeaconCount() + 1);
    if (beacons_.WeatherBeaconCount() >= beacons_.WeatherBeaconInterval()) {
      beacons_.SetWeatherBeaconCount(0);
      SendMyWeather();
    }
  }
}

void BeaconSender::BeaconTimerTick() {
  BeaconTickGuard& guard = beacons_.beaconTick();
  if (guard.waiting) return;
  if (guard.running) {
    // This tick collapses into one rerun, however many ticks arrive in the meantime.
    guard.waiting = true;  // the running tick runs it when it ends
    return;
  }
  if (transmitter_.Busy()) {
    guard.waiting = true;
    transmitter_.WhenIdle([this] {
      // Waiting is cleared first, because otherwise the early return above would swallow the
      // deferred tick.
      beacons_.beaconTick().waiting = false;
      BeaconTimerTick();
    });
    return;
  }
  // Setting running before RunTick makes any re-entrant tick raised inside it queue instead of
  // nesting.
  guard.running = true;
  try {
    RunTick();
  } catch (...) {
    kcommon::LogCaughtFailure("running the beacon timer");
  }
  guard.running = false;
  // A tick that was queued while this one ran is handled now, once.
  if (guard.waiting) {
    guard.waiting = false;
    BeaconTimerTick();
  }
}

void BeaconSender::SendMyPosition(bool includeRadio) {
  try {
    QString field;
    try {
      // A comment that is too long shows its message and sends nothing.
      field = OwnPositionReport(AppSettings, fix_.bValidFix());
    } catch (const CommentTooLongError&) {
      ShowMessage(&owner_, kCommentTooLongMessage);
      return;
    }
    transmitter_.TransmitPacket(BeaconPacket(field),
                                includeRadio ? LinkChoice::All() : LinkChoice::AprsIsOnly());
  } catch (...) {
    kcommon::LogCaughtFailure("sending the position beacon");
  }
}

void BeaconSender::SendMyWeather() {
  try {
    const WeatherValues values = OwnWeatherValues(AppSettings);
    const QDateTime utc = transmitter_.UtcNow();
    transmitter_.TransmitPacket(BeaconPacket(WeatherReport(values, utc)), LinkChoice::All());
  } catch (...) {
    kcommon::LogCaughtFailure("sending the weather beacon");
  }
}
