#pragma once
// The own position and weather beacons and the 15-second beacon timer.

#include <QtGlobal>

class LinkState;
class OwnFix;
class QWidget;
class Transmitter;

// Beacon intervals in 15-second ticks by the index of the settings dialog's
// lists ("PositionInt", "WeatherInt"); 0 for Manual, -1 and any other index.
qint32 PositionIntervalTicks(qint16 index);
qint32 WeatherIntervalTicks(qint16 index);

// Ticks never nest: a tick that comes while one runs, or while a
// transmission is under way, runs once that has ended.
struct BeaconTickGuard {
  bool running = false;
  bool waiting = false;  // queued behind a transmission or the running tick
};

// The own station's beacon state: whether its position and weather data are
// complete, and the beacons' intervals and tick counts.
class BeaconState {
 public:
  bool MyPositionComplete() const { return MyPositionComplete_; }
  bool MyWeatherComplete() const { return MyWeatherComplete_; }
  qint32 PositionBeaconInterval() const { return PositionBeaconInterval_; }  // 15-second ticks
  qint32 WeatherBeaconInterval() const { return WeatherBeaconInterval_; }
  qint32 PositionBeaconCount() const { return PositionBeaconCount_; }
  qint32 WeatherBeaconCount() const { return WeatherBeaconCount_; }
  BeaconTickGuard& beaconTick() { return beaconTick_; }
  const BeaconTickGuard& beaconTick() const { return beaconTick_; }

  void SetMyPositionComplete(bool complete) { MyPositionComplete_ = complete; }
  void SetMyWeatherComplete(bool complete) { MyWeatherComplete_ = complete; }
  void SetPositionBeaconInterval(qint32 ticks) { PositionBeaconInterval_ = ticks; }
  void SetWeatherBeaconInterval(qint32 ticks) { WeatherBeaconInterval_ = ticks; }
  void SetPositionBeaconCount(qint32 count) { PositionBeaconCount_ = count; }
  void SetWeatherBeaconCount(qint32 count) { WeatherBeaconCount_ = count; }

 private:
  bool MyPositionComplete_ = false;
  bool MyWeatherComplete_ = false;
  qint32 PositionBeaconInterval_ = 0, WeatherBeaconInterval_ = 0;
  qint32 PositionBeaconCount_ = 0, WeatherBeaconCount_ = 0;
  BeaconTickGuard beaconTick_;
};

// The own beacons, on the beacon state, the links' state, the own fix and the
// transmitter; `owner` owns the message of a comment that is too long.
class BeaconSender {
 public:
  BeaconSender(BeaconState& beacons, const LinkState& links, const OwnFix& fix,
               Transmitter& transmitter, QWidget& owner)
      : beacons_(beacons), links_(links), fix_(fix), transmitter_(transmitter), owner_(owner) {}

  // The beacon timer's tick: while a link is up, counts a tick for each beacon
  // whose data are complete and whose interval is above 0, and sends it when
  // its count reaches the interval.
  void BeaconTimerTick();

  // Builds and sends the own position beacon (radio links only when
  // includeRadio; APRS-IS whenever linked). Fails silently, except that a
  // comment that is too long shows its message.
  void SendMyPosition(bool includeRadio);
  // Builds and sends the own weather beacon on every linked link; silent.
  void SendMyWeather();

 private:
  void RunTick();

  BeaconState& beacons_;
  const LinkState& links_;
  const OwnFix& fix_;
  Transmitter& transmitter_;
  QWidget& owner_;
};
