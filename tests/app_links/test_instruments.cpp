// The own station's instruments through the real servers: a GPS receiver on
// a pseudo-terminal read by Nimbrel, GPS sentences passed on by a TNC, and a
// weather station read by the weather-station stand-in.
#include <MapControl.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTest>
#include <csignal>
#include <cstdio>

#include "LinksFixture.h"
#include "common/PtyDevice.h"
#include "map/GpsFix.h"
#include "map/frmGpsPanel.h"
#include "links/GpsLink.h"
#include "links/TncLink.h"
#include "links/WxLink.h"
#include "links/commDialog.h"

namespace {

// What panel 3 says of a receiver whose port stopped working.
const QString kGpsLost = QStringLiteral(
    "GPS connection error: the serial port stopped working (check the cable and the GPS receiver)");

// An NMEA sentence with its checksum.
std::string Nmea(const std::string& body) {
  // XORs every byte of the body, which is the part between "$" and "*", then appends the sum as
  // two upper-case hex digits followed by CR LF. An empty body gives "*00".
  unsigned sum = 0;
  for (char c : body) sum ^= static_cast<unsigned char>(c);
  char tail[8];
  std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
  return "$" + body + tail;
}

// "4807.038,N,01131.000,E" for 48.1173, 11.5167.
std::string NmeaPosition(double lat, double lon) {
  char buf[64];
  // Splits a coordinate into whole degrees and decimal minutes. For 48.1173 that is 48 and
  // 0.1173*60 = 7.038, which "%0*d" and "%06.3f" turn into "4807.038,N". A negative value takes
  // the other hemisphere letter and is formatted from its absolute value, so -8.25 as a longitude
  // gives "00815.000,W".
  auto part = [](double v, int degWidth, char pos, char neg, char* out) {
    const char hemi = v < 0 ? neg : pos;
    v = std::fabs(v);
    const int deg = int(v);
    return std::snprintf(out, 32, "%0*d%06.3f,%c", degWidth, deg, (v - deg) * 60, hemi);
  };
  // Each half stays well under 32 bytes for any latitude or longitude in range, and the two joined
  // by a comma fit in the 64-byte buffer.
  char a[32], b[32];
  part(lat, 2, 'N', 'S', a);
  part(lon, 3, 'E', 'W', b);
  std::snprintf(buf, sizeof buf, "%s,%s", a, b);
  return buf;
}

std::string Rmc(double lat, double lon, double knots) {
  char body[160];
  // An RMC sentence with status A and the speed in knots formatted "%05.1f", so 20 becomes
  // "020.0". The time, course and date are fixed.
  std::snprintf(body, sizeof body, "GPRMC,123519,A,%s,%05.1f,090.0,141226,,", NmeaPosition(lat, lon).c_str(), knots);
  return Nmea(body);
}

std::string Gga(double lat, double lon, double metres) {
  char body[160];
  // A GGA sentence with fix quality 1 and eight satellites, with the altitude given in metres.
  std::snprintf(body, sizeof body, "GPGGA,123520,%s,1,08,0.9,%.1f,M,46.9,M,,", NmeaPosition(lat, lon).c_str(), metres);
  return Nmea(body);
}

class InstrumentsTest : public applinks::MainWindowOnBus {
 protected:
  QString Path(const ktest::FakeDevice& d) const { return QString::fromStdString(d.Path()); }
  frmGpsPanel& Nav() { return w->GpsPanel(); }
};

TEST_F(InstrumentsTest, GpsFixesMoveTheOwnStationTowardsThePickedDestination) {
  ktest::FakeDevice receiver;
  ASSERT_FALSE(receiver.Path().empty());
  Store("Call", "N0CALL");
  Load();
  w->mpCtrl->map().setViewSize(800, 600);
  // Stands in for the dialog the menu would show. It fills in the pseudo-terminal's path and
  // presses Connect, so triggering the menu connects without a modal.
  w->gpsLink->ShowDialog = [&] {
    frmGps d(w->links, w.get());
    d.cboPort->setEditText(Path(receiver));
    d.cboBaud->setCurrentText("4800");
    d.chkTracking->setChecked(true);
    d.HandleCommand("Connect");
  };
  w->mnuConnectGps->trigger();
  ASSERT_TRUE(w->links.bGpsConnected());
  EXPECT_EQ(Panel(3), "Acquiring GPS...");

  // The destination lies north-east of the start. Each step below moves 0.02 north and 0.01 east
  // towards it, so the distance shown must shrink with every fix.
  Nav().SetDestination(48.2, 11.6);
  double lat = 48.0, lon = 11.5;
  QStringList distances;
  for (int i = 0; i < 4; ++i, lat += 0.02, lon += 0.01) {
    // Even steps send RMC and odd steps send GGA, so both kinds of sentence must move the position
    // and the stored settings.
    receiver.Send(i % 2 ? Gga(lat, lon, 300) : Rmc(lat, lon, 20));
    // Waits until the fix and the stored Lat setting agree and both match the sent latitude. The
    // 1e-4 margin covers the three-decimal minutes, whose last digit is about 1.7e-5 degrees.
    ASSERT_TRUE(applinks::WaitFor([&] {
      return w->fix.currentLat() == AppSettings.Item("Lat").toDouble() &&
             std::fabs(w->fix.currentLat() - lat) < 1e-4;
    })) << i;
    distances << Nav().lblDistance->text();
  }
  EXPECT_EQ(Panel(3), "GPS Position Fix");
  EXPECT_EQ(Nav().lblStatus->text(), "Valid Position Fix");
  // Compares only the number before the first space, because the label also carries a unit such as
  // " miles".
  for (int i = 1; i < distances.size(); ++i)
    EXPECT_LT(distances[i].split(' ')[0].toDouble(), distances[i - 1].split(' ')[0].toDouble());
  EXPECT_TRUE(distances.last().endsWith(" miles"));
  EXPECT_TRUE(Nav().lblDuration->text().contains(QRegularExpression("^\\d+h:\\d+m:\\d+s$")))
      << Nav().lblDuration->text().toStdString();
  EXPECT_EQ(AppSettings.Item("Alt"), "990");    // 300 m, as the engine converts
  EXPECT_EQ(AppSettings.Item("Speed"), "23");   // 20 knots
  // With a call stored, the own pushpin is named after that call rather than "Me".
  mapctl::Pushpin own = w->mpCtrl->map().findPushpin("N0CALL");
  ASSERT_TRUE(bool(own));
  EXPECT_NEAR(own.location().latitude(), w->fix.currentLat(), 1e-6);
  EXPECT_EQ(own.symbol(), 111);

  // An unplugged receiver is told with its cause, and the whole text is in
  // the panel's tip however narrow the panel.
  receiver.HangUp();
  // The link notices the closed port on its own. The panel text, its tooltip and the cleared speed
  // and course are checked only once the link reports it is down.
  ASSERT_TRUE(applinks::WaitFor([&] { return !w->links.bGpsConnected(); }));
  EXPECT_EQ(Panel(3), kGpsLost);
  EXPECT_EQ(w->sbStatusBar->Panel(3)->toolTip(), kGpsLost);
  EXPECT_EQ(AppSettings.Item("Speed"), "");
  EXPECT_EQ(AppSettings.Item("Course"), "");
  EXPECT_FALSE(w->fix.bValidFix());
  EXPECT_FALSE(w->gpsLink->gps.Holds());
}

// A receiver that falls silent while its port stays open loses the fix.
TEST_F(InstrumentsTest, AFixThatIsNotRenewedIsLost) {
  ktest::FakeDevice receiver;
  ASSERT_FALSE(receiver.Path().empty());
  // Shortens the fix timeout to 400 so that each fix lapses within the waits below. The value is
  // set back to 0 at the end of the test.
  SetGpsFixTimeoutForTests(400);
  Load();
  w->gpsLink->ShowDialog = [&] {
    frmGps d(w->links, w.get());
    d.cboPort->setEditText(Path(receiver));
    d.cboBaud->setCurrentText("4800");
    d.HandleCommand("Connect");
  };
  w->mnuConnectGps->trigger();
  ASSERT_TRUE(w->links.bGpsConnected());
  // Two rounds show that a lapsed fix can be gained again on the same open link, and that the
  // speed is cleared each time it lapses.
  for (int round = 0; round < 2; ++round) {
    receiver.Send(Rmc(48.0, 11.5, 20));
    ASSERT_TRUE(applinks::WaitFor([&] { return Panel(3) == "GPS Position Fix"; })) << round;
    EXPECT_EQ(AppSettings.Item("Speed"), "23");
    ASSERT_TRUE(applinks::WaitFor([&] { return Panel(3) == "Acquiring GPS..."; })) << round;
    EXPECT_FALSE(w->fix.bValidFix());
    EXPECT_EQ(AppSettings.Item("Speed"), "");
  }
  // After the link is gone its last text stays.
  receiver.Send(Rmc(48.0, 11.5, 20));
  ASSERT_TRUE(applinks::WaitFor([&] { return Panel(3) == "GPS Position Fix"; }));
  receiver.HangUp();
  ASSERT_TRUE(applinks::WaitFor([&] { return !w->links.bGpsConnected(); }));
  // the fix's time runs out with the link gone
  ASSERT_TRUE(applinks::WaitFor([&] {
    // The watch timer is looked up by object name among the window's direct children only. If the
    // timer is missing, the wait keeps going.
    auto* watch = w->findChild<QTimer*>("GpsFixWatch", Qt::FindDirectChildrenOnly);
    return watch && !watch->isActive();
  }));
  // The lost-link text set when the link ended is not overwritten when the watch runs out
  // afterwards.
  EXPECT_EQ(Panel(3), kGpsLost);
  SetGpsFixTimeoutForTests(0);
}

TEST_F(InstrumentsTest, AStoredGpsPortConnectsAtStartUpAndAFailingOneSaysSo) {
  // With AutoGPS stored, Load connects to the stored port without a dialog. That port does not
  // exist, so the failure text carries the system's error.
  Store("AutoGPS", "True");
  Store("GPSPort", "/dev/no-such-gps");
  Store("GPSBaud", "4800");
  Load();
  EXPECT_EQ(Panel(3),
            "GPS connection failed: No such file or directory (check the port name and that the GPS receiver is "
            "plugged in)");
  EXPECT_FALSE(w->links.bGpsConnected());
  EXPECT_FALSE(w->gpsLink->gps.Holds());
}

TEST_F(InstrumentsTest, TheTncPassesGpsSentencesOn) {
  ktest::FakeDevice tnc;
  ASSERT_FALSE(tnc.Path().empty());
  Store("SerialAutoConnect", "True");
  Store("AutoConnectType", "True");
  Store("SerialPort", Path(tnc));
  Store("LastBaudRate", "9600");
  // TncGps makes the serial TNC pass the NMEA sentences it receives on to the fix. The
  // AutoConnectType and SerialAutoConnect settings bring the serial link up during Load, as
  // bSerialConnected confirms.
  Store("TncGps", "True");
  Load();
  ASSERT_TRUE(w->links.bSerialConnected());
  tnc.Send(Rmc(47.5, 8.25, 10));
  ASSERT_TRUE(applinks::WaitFor([&] { return w->fix.bValidFix(); }));
  // 47.5 and 8.25 come through the minutes format exactly (30.000 and 15.000 minutes), so the
  // settings compare as plain text.
  EXPECT_EQ(AppSettings.Item("Lat"), "47.5");
  EXPECT_EQ(AppSettings.Item("Lon"), "8.25");
  EXPECT_EQ(AppSettings.Item("Speed"), "12");
  // With no call stored, the own pushpin is named "Me".
  EXPECT_TRUE(bool(w->mpCtrl->map().findPushpin("Me")));
  EXPECT_NE(Panel(3), "GPS Position Fix");  // the TNC's fixes write no status
}

TEST_F(InstrumentsTest, FixTableOnTheWindow) {
  Load();
  w->mpCtrl->map().setViewSize(800, 600);
  // No call: the own pushpin is "Me"; losing the fix turns it to symbol 70.
  w->gpsFix->HandleGpsFix(45, 7, -1000, 90.4, 10, 1, false);
  mapctl::Pushpin me = w->mpCtrl->map().findPushpin("Me");
  ASSERT_TRUE(bool(me));
  EXPECT_EQ(me.symbol(), 200);
  EXPECT_EQ(me.layer(), mapctl::kLayerTop);  // the fix over every station
  EXPECT_EQ(AppSettings.Item("Course"), "90");
  EXPECT_FALSE(w->fix.bSameLatLon());
  // Course and speed of -1000 leave the earlier values in place, as the kept "12" from the first
  // call's speed of 10 shows. The repeated latitude and longitude set bSameLatLon.
  w->gpsFix->HandleGpsFix(45, 7, 100000, -1000, -1000, 1, false);
  EXPECT_TRUE(w->fix.bSameLatLon());
  EXPECT_EQ(AppSettings.Item("Alt"), "100000");  // beyond 16 bits
  EXPECT_EQ(AppSettings.Item("Speed"), "12");    // kept: missing in this fix
  // A zero sixth argument loses the fix. The pushpin fetched earlier shows the new symbol, and the
  // speed, the panel and the navigation labels are reset.
  w->gpsFix->HandleGpsFix(0, 0, 0, 0, 0, 0, false);
  EXPECT_EQ(me.symbol(), 70);
  EXPECT_EQ(AppSettings.Item("Speed"), "");
  EXPECT_EQ(Panel(3), "Acquiring GPS...");
  EXPECT_EQ(Nav().lblStatus->text(), "No Position Fix");
  EXPECT_EQ(Nav().lblLat->text(), "-- -- -- -- --");
}

TEST(TravelTime, HoursMinutesSecondsWithoutLeadingZeros) {
  // 3725 seconds is 1 h, 2 min (120 s) and 5 s. No field is zero-padded, not even the hours.
  EXPECT_EQ(TravelTimeText(3725), "1h:2m:5s");
  EXPECT_EQ(TravelTimeText(59), "0h:0m:59s");
  EXPECT_EQ(TravelTimeText(36000), "10h:0m:0s");
}

class WxTest : public applinks::MainWindowOnBus {};

TEST_F(WxTest, ReadingsFillTheOwnWeatherAndAnErrorEndsTheLink) {
  ktest::FakeDevice station;
  ASSERT_FALSE(station.Path().empty());
  Store("Humidity", "55");
  Load();
  w->wxLink->ShowDialog = [&] {
    frmWx d(w.get());
    // The weather dialog starts with 2400 baud selected.
    EXPECT_EQ(d.cboBaud->currentText(), "2400");
    d.cboPort->setEditText(QString::fromStdString(station.Path()));
    d.HandleCommand("Connect");
  };
  w->mnuConnectWx->trigger();
  ASSERT_TRUE(w->links.bWxConnected());
  // Readings are space-separated after "WX" and end with CR. A "-" marks a field with no reading,
  // which leaves that setting unchanged.
  station.Send("WX 270 5.4 12 72.5 1 20 10 - 10132.6\r");
  // Stored values are rounded: 72.5 gives "72" while 73.5 gives "74", as rounding half to even
  // would; 5.4 gives "5" and 10132.6 gives "10133".
  ASSERT_TRUE(applinks::WaitFor([&] { return AppSettings.Item("Temperature") == "72"; }));
  EXPECT_EQ(AppSettings.Item("WindDir"), "270");
  EXPECT_EQ(AppSettings.Item("WindSpeed"), "5");
  EXPECT_EQ(AppSettings.Item("Pressure"), "10133");
  EXPECT_EQ(AppSettings.Item("Humidity"), "55");  // no reading: unchanged
  // Only the temperature has a reading in this line, so the wind direction keeps its 270.
  station.Send("WX - - - 73.5 - - - - -\r");
  ASSERT_TRUE(applinks::WaitFor([&] { return AppSettings.Item("Temperature") == "74"; }));
  EXPECT_EQ(AppSettings.Item("WindDir"), "270");

  // A lost station is told, after its event has returned.
  QStringList messages;
  // The message hook is set before the hang-up so that the error box is captured instead of shown.
  w->wxLink->ShowMessage = [&](const QString& text) { messages << text; };
  station.HangUp();
  ASSERT_TRUE(applinks::WaitFor([&] { return !messages.isEmpty(); }));
  EXPECT_EQ(messages, QStringList{"Weather station connection error.\n\nthe weather-station server stopped "
                                  "reading the station on " +
                                  QString::fromStdString(station.Path()) +
                                  " (check the cable and the weather station)"});
  EXPECT_FALSE(w->links.bWxConnected());
  EXPECT_FALSE(w->wxLink->wx.Holds());
}

// A weather-station server that ends under an open link fails the link, and
// the box says so with what to do.
TEST_F(WxTest, AServerThatEndsIsToldWithItsCause) {
  ktest::FakeDevice station;
  ASSERT_FALSE(station.Path().empty());
  Load();
  w->wxLink->ShowDialog = [&] {
    vars::frmWx.sWxPort = QString::fromStdString(station.Path());
    vars::frmWx.lWxBaud = 2400;
  };
  w->mnuConnectWx->trigger();
  ASSERT_TRUE(w->links.bWxConnected());
  QStringList messages;
  w->wxLink->ShowMessage = [&](const QString& text) { messages << text; };
  // The pid of the server process behind the link's object. The assert on a non-zero pid keeps the
  // kill from being sent to pid 0.
  const uint pid = kbustest::ServerPid(w->wxLink->wx->Object().Server());
  ASSERT_NE(pid, 0u);
  ASSERT_TRUE(kbustest::SignalProcess(pid, SIGKILL));  // the test's own server, started for this test
  // Only the server's death ends the link here, so the message names the server ending rather than
  // the port.
  ASSERT_TRUE(applinks::WaitFor([&] { return !messages.isEmpty(); }));
  EXPECT_EQ(messages, QStringList{"Weather station connection error.\n\nthe weather-station server ended (the next "
                                  "connect starts it again)"});
  EXPECT_FALSE(w->links.bWxConnected());
  EXPECT_FALSE(w->wxLink->wx.Holds());
}

TEST_F(WxTest, NoServiceOrABadPortSaysConnectFailed) {
  Load();
  QStringList messages;
  w->wxLink->ShowMessage = [&](const QString& text) { messages << text; };
  w->wxLink->ShowDialog = [&] {
    vars::frmWx.sWxPort = "/dev/no-such-station";
    vars::frmWx.lWxBaud = 2400;
  };
  // The connect fails inside the trigger itself, so the message is already there without waiting.
  w->mnuConnectWx->trigger();
  EXPECT_EQ(messages, QStringList{"Weather station connect failed.\n\nNo such file or directory (check the port "
                                   "name and that the weather station is plugged in)"});
  EXPECT_FALSE(w->links.bWxConnected());
  // A cancelled dialog tries nothing.
  w->wxLink->ShowDialog = [] { vars::frmWx.lWxBaud = 0; };
  w->mnuConnectWx->trigger();
  EXPECT_EQ(messages.size(), 1);
}

}  // namespace
