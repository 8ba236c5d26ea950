// The beacon timer and the own beacons on stand-in links.

#include <QTimeZone>
#include <QTimer>

#include <gtest/gtest.h>

#include "FakeLinks.h"
#include "app_mainwindow/TestSupport.h"
#include "core/Settings.h"
#include "messaging/Beacons.h"
#include "shell/frmMain.h"

namespace {

// The fixture hands ownership of FakeLinks to the transmitter and keeps links_ as a raw pointer,
// which stays valid only while w_ lives.
class BeaconTest : public testing::Test {
 protected:
  void SetUp() override {
    AppSettings.RemoveAll();
    for (const auto& [k, v] : std::initializer_list<std::pair<const char*, const char*>>{
             {"Call", "N0CALL"}, {"Dest", "APRS"}, {"Path", "WIDE2-2"}, {"Symbol", "9"},
             {"Lat", "51.5"}, {"Lon", "-0.25"}, {"WindDir", "220"}, {"WindSpeed", "4"},
             {"Gust", "5"}, {"Temperature", "77"}})
      AppSettings.Set(QLatin1String(k), QLatin1String(v));
    w_ = std::make_unique<frmMain>();
    links_ = new FakeLinks;
    w_->transmitter().SetLinks(std::unique_ptr<TransmitLinks>(links_));
  }
  // Sets both what the fake reports and the window's own connection state, so the two always
  // agree.
  void Link(bool serial, bool agw, bool server) {
    links_->serial = serial;
    w_->links.SetSerialConnected(serial);
    links_->agw = agw;
    w_->links.SetSocketConnected(agw);
    links_->server = server;
    w_->links.SetServerConnected(server);
  }
  // Ticks at which each beacon went out, over n ticks.
  std::pair<std::vector<int>, std::vector<int>> Run(int n) {
    std::vector<int> pos, wx;
    for (int i = 1; i <= n; ++i) {
      const int before = int(links_->calls.size());
      w_->intervalTimer_Timer();
      // Only calls added during this tick are scanned: ":!" marks a position beacon and ":_" a
      // weather beacon.
      for (int c = before; c < links_->calls.size(); ++c) {
        if (links_->calls[c].contains(":!")) pos.push_back(i);
        if (links_->calls[c].contains(":_")) wx.push_back(i);
      }
    }
    return {pos, wx};
  }
  frmMain& w() { return *w_; }

  std::unique_ptr<frmMain> w_;
  FakeLinks* links_ = nullptr;
};

}  // namespace

// Maps a list index to a tick count; out-of-range indexes give 0, the same as the manual entry at
// index 0.
TEST(BeaconIntervals, TicksPerListIndex) {
  const qint32 position[] = {0, 1, 2, 4, 8, 20, 40, 120, 240, 480, 1440, 2880};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(PositionIntervalTicks(i), position[i]);
  const qint32 weather[] = {0, 20, 40, 120, 240, 480, 1440, 2880};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(WeatherIntervalTicks(i), weather[i]);
  for (int i : {-1, 12, 100}) EXPECT_EQ(PositionIntervalTicks(i), 0);
  for (int i : {-1, 8}) EXPECT_EQ(WeatherIntervalTicks(i), 0);
}

TEST_F(BeaconTest, TimerCountsQualifyingTicks) {
  Link(false, false, true);
  w().beacons.SetPositionBeaconInterval(4);
  w().beacons.SetWeatherBeaconInterval(20);
  auto [pos, wx] = Run(20);
  EXPECT_EQ(pos, (std::vector<int>{4, 8, 12, 16, 20}));
  EXPECT_EQ(wx, (std::vector<int>{20}));
  // Lat 51.5 becomes 51° 30.00' N and Lon -0.25 becomes 0° 15.00' W; the server link uses the
  // TCPIP* path.
  EXPECT_EQ(links_->calls.first(), "IS N0CALL>APRS,TCPIP*:!5130.00N/00015.00W>");

  // No link for a while: the counts keep their values, no burst afterwards.
  w().beacons.SetPositionBeaconCount(2);
  Link(false, false, false);
  std::tie(pos, wx) = Run(10);
  EXPECT_TRUE(pos.empty());
  EXPECT_EQ(w().beacons.PositionBeaconCount(), 2);
  Link(false, false, true);
  std::tie(pos, wx) = Run(2);
  // With the count at 2 and interval 4, the beacon goes out after 2 more ticks (2 + 2 = 4), so the
  // idle ticks did not advance the count.
  EXPECT_EQ(pos, (std::vector<int>{2}));

  // Incomplete weather: its count does not advance; no call: nothing at all.
  AppSettings.Set("Temperature", "");
  const qint32 wxCount = w().beacons.WeatherBeaconCount();
  Run(3);
  EXPECT_EQ(w().beacons.WeatherBeaconCount(), wxCount);
  // With no call set, neither beacon is sent on any tick.
  AppSettings.Set("Call", "");
  links_->calls.clear();
  Run(8);
  EXPECT_TRUE(links_->calls.isEmpty());

  // Manual (0): no periodic beacon.
  AppSettings.Set("Call", "N0CALL");
  w().beacons.SetPositionBeaconInterval(0);
  Run(8);
  EXPECT_TRUE(links_->calls.isEmpty());
}

TEST_F(BeaconTest, SourceCallAndLinks) {
  AppSettings.Set("BeaconTactical", "True");
  AppSettings.Set("Tactical", "EOC");
  Link(true, false, true);
  // Even though the serial link is also up, only the server link gets the packet, with the
  // tactical name as source.
  w().beaconSender->SendMyPosition(false);  // after an APRS-IS login: that link only
  EXPECT_EQ(links_->calls, QStringList({"IS EOC>APRS,TCPIP*:!5130.00N/00015.00W>"}));
  links_->calls.clear();
  AppSettings.Set("Tactical", "");
  Link(false, true, false);
  w().tvStationList->AddRoot("My", "My station");
  w().tvStationList->AddFolder("My", "MyPosition", "Position", "Position", true);
  w().tvStationList->setCurrentItem(w().tvStationList->Node("MyPosition"));
  w().mnuMyStationSend_Click();
  // The AGW link gets the configured destination and via path.
  EXPECT_EQ(links_->calls, QStringList({"AGW N0CALL|APRS|WIDE2-2|!5130.00N/00015.00W>"}));
}

TEST_F(BeaconTest, WeatherBeaconTakesTheLinkTime) {
  Link(false, false, true);
  // Local wall time, read as UTC and shifted by the server bias (-120 minutes, two hours earlier),
  // gives the stamp; one taken before and one after the send cover a minute boundary.
  auto stamp = [&] {
    const QDateTime local = QDateTime::currentDateTime();
    return QDateTime(local.date(), local.time(), QTimeZone::utc())
        .addSecs(links_->serverBias * 60)
        .toString("MMddHHmm");
  };
  const QString before = stamp();
  w().beaconSender->SendMyWeather();
  const QString after = stamp();
  ASSERT_EQ(links_->calls.size(), 1);
  const QString line = links_->calls[0];
  EXPECT_TRUE(line.startsWith("IS N0CALL>APRS,TCPIP*:_" + before) ||
              line.startsWith("IS N0CALL>APRS,TCPIP*:_" + after))
      << line.toStdString();
  // Wind direction 220, speed 4, gust 5 and temperature 77 are zero-padded to three digits; the
  // unset fields are dots.
  EXPECT_TRUE(line.endsWith("c220s004g005t077r...p...P...h..b.....")) << line.toStdString();
  // No link at all: the weather beacon ends silently.
  Link(false, false, false);
  links_->calls.clear();
  w().beaconSender->SendMyWeather();
  EXPECT_TRUE(links_->calls.isEmpty());
}

TEST_F(BeaconTest, CommentTooLongIsTheOneMessage) {
  // 44 characters is one over the 43-character limit.
  AppSettings.Set("Comment", QString(44, QLatin1Char('x')));
  Link(false, false, false);
  ModalAnswer answer(CloseDialog);
  w().mnuReportCurrentPosition_Click();  // no link: still the message
  EXPECT_EQ(answer.Text(), "Comment can not be longer than 43 characters!");
  EXPECT_EQ(answer.Title(), "Kestrova");
  EXPECT_TRUE(links_->calls.isEmpty());
}

// A tick during a transmission waits for it; ticks never nest.
TEST_F(BeaconTest, TickDuringASendWaits) {
  Link(true, false, false);
  w().beacons.SetPositionBeaconInterval(1);
  // Each engine call pumps the event loop for 5 ms, so the queued tick runs inside the first call.
  links_->eventLoopMs = 5;
  int ticksInside = 0;
  links_->duringCall = [&] {
    QTimer::singleShot(0, [&] {
      ++ticksInside;
      w().intervalTimer_Timer();  // the timer fires inside the engine call
    });
  };
  w().transmitter().TransmitPacket({"N0CALL", "APRS", "", ">status"}, LinkChoice::All());
  EXPECT_EQ(ticksInside, 1);
  // The status packet's five calls all finish before the waiting tick's beacon sends its own five,
  // which use the configured WIDE2-2 path.
  const QStringList expected = {"CMD", "TNC MYCALL N0CALL", "TNC UNPROTO APRS", "TNC CONV",
                                "TNC >status", "CMD", "TNC MYCALL N0CALL",
                                "TNC UNPROTO APRS VIA WIDE2-2", "TNC CONV",
                                "TNC !5130.00N/00015.00W>"};
  EXPECT_EQ(links_->calls, expected);

  // A tick inside a tick's own send runs after it, not inside it.
  links_->calls.clear();
  links_->duringCall = [&] { QTimer::singleShot(0, [&] { w().intervalTimer_Timer(); }); };
  w().intervalTimer_Timer();
  // Two complete beacons of five calls each; the second begins at index 5 with CMD, so the nested
  // tick started only after the first send had finished.
  ASSERT_EQ(links_->calls.size(), 10);
  EXPECT_EQ(links_->calls[5], "CMD");
  // Afterwards neither flag may remain set, or later ticks would be blocked.
  EXPECT_FALSE(w().beacons.beaconTick().running);
  EXPECT_FALSE(w().beacons.beaconTick().waiting);
}
