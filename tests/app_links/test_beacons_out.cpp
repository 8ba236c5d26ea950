// The own beacons on real peers: direwolf as the AGW Packet Engine, the
// loopback APRS-IS server, and a serial TNC on a pseudo-terminal. What goes
// out is read back by decode_aprs.
#include <QComboBox>
#include <QCheckBox>
#include <QDateTime>
#include <QLineEdit>

#include <string>
#include <vector>

#include "LinksFixture.h"
#include "common/PtyDevice.h"
#include "peers/aprsis_server/AprsIsServer.h"
#include "peers/direwolf/DecodeAprs.h"
#include "peers/direwolf/Direwolf.h"
#include "links/AprsIsLink.h"
#include "links/TncLink.h"
#include "links/commDialog.h"

namespace {

const char* const kPosition = "!5130.00N/00015.00W>PHG5132mobile";
// Weather after its time stamp.
const char* const kWeather = "c220s004g005t077r001p010P005h50b09900";

// Stores one station's settings before each test, and gives the tests helpers to drive beacon
// ticks, open the links and check what decode_aprs reads from the sent lines.
class BeaconsOutTest : public applinks::MainWindowOnBus {
 protected:
  void SetUp() override {
    MainWindowOnBus::SetUp();
    // Each test calls Load only after these values are stored.
    for (const auto& [k, v] : std::initializer_list<std::pair<const char*, const char*>>{
             {"Call", "N0CALL"}, {"Dest", "APRS"}, {"Path", "WIDE2-2"}, {"Symbol", "9"},
             {"Lat", "51.5"}, {"Lon", "-0.25"}, {"Power", "25"}, {"Height", "20"}, {"Gain", "3"},
             {"Directivity", "90"}, {"Comment", "mobile"},
             {"WindDir", "220"}, {"WindSpeed", "4"}, {"Gust", "5"}, {"Temperature", "77"},
             {"Rain1", "1"}, {"Rain24", "10"}, {"Rain12", "5"}, {"Humidity", "50"},
             {"Pressure", "9900"}})
      Store(QLatin1String(k), QLatin1String(v));
  }

  // Beacon intervals of one tick each; the test drives the ticks.
  void EveryTick() {
    // With intervals of one tick and the counts at 0, the next intervalTimer_Timer call sends both
    // beacons.
    w->beacons.SetPositionBeaconInterval(1);
    w->beacons.SetWeatherBeaconInterval(1);
    w->beacons.SetPositionBeaconCount(0);
    w->beacons.SetWeatherBeaconCount(0);
  }

  void ConnectServer(quint16 port, bool beacon) {
    auto& v = vars::frmTcp;
    v.sServerAddress = "127.0.0.1";
    v.iServerPort = port;
    v.bServerBeacon = beacon;
    w->tcpLink->ConnectServer();
    // An ASSERT in a void helper only returns from the helper, so the calling test goes on.
    // Panel(2) holds the server link's status text.
    ASSERT_TRUE(w->links.bServerConnected()) << Panel(2).toStdString();
  }

  void ConnectAgw(quint16 port) {
    // The handler answers the dialog that mnuConnect opens. Index 1 picks the socket connection,
    // where the serial test picks 0.
    AnswerNextModal([port](QWidget* modal) {
      auto* d = qobject_cast<commDialog*>(modal);
      ASSERT_NE(d, nullptr);
      d->cboConnect->setCurrentIndex(1);
      d->txtSocketAddress->setText("127.0.0.1");
      d->txtSocketPort->setText(QString::number(port));
      d->HandleCommand("Connect");
    });
    w->mnuConnect->trigger();
    ASSERT_TRUE(applinks::WaitFor([&] { return w->links.bSocketConnected(); })) << Panel(1).toStdString();
  }

  // decode_aprs's report of each line must hold every fragment.
  static void ExpectDecodes(const std::vector<std::string>& lines,
                            const std::vector<std::string>& fragments) {
    // GTEST_SKIP marks the test as skipped but returns only from this helper when decode_aprs
    // cannot run.
    if (!peers::DecodeAprs::Missing().empty()) GTEST_SKIP() << peers::DecodeAprs::Missing();
    const auto decoded = peers::DecodeAprs::Decode(lines);
    for (const std::string& line : lines) {
      // Each sent line must come back exactly once as a key of the decoded map.
      ASSERT_EQ(decoded.count(line), 1u) << line;
      for (const std::string& f : fragments)
        EXPECT_NE(decoded.at(line).find(f), std::string::npos) << f << " in\n" << decoded.at(line);
    }
  }
  static const std::vector<std::string>& PositionFragments() {
    // These are decode_aprs's own wordings of the SetUp values Symbol, Power, Height, Gain,
    // Directivity and Comment.
    static const std::vector<std::string> f = {"N 51 30.0000, W 000 15.0000", "normal car",
                                               "25 W height=20 3dBi E", "mobile"};
    return f;
  }
  static const std::vector<std::string>& WeatherFragments() {
    // The rain fields are in hundredths of an inch, so r001 gives 0.01, p010 gives 0.10 over 24
    // hours and P005 gives 0.05 since midnight.
    static const std::vector<std::string> f = {"wind 4.0 mph", "direction 220", "gust 5",
                                               "temperature 77", "rain 0.01 in last hour",
                                               "rain 0.10 in last 24 hours",
                                               "rain 0.05 since midnight", "humidity 50",
                                               "barometer 29.24"};
    return f;
  }
};

// The text after `prefix` up to the line's end, from the first line of `log`
// that holds it; empty when none does.
std::string LineAfter(const std::string& log, const std::string& prefix) {
  // The returned text starts at the prefix itself. Callers rely on this: test one searches it for
  // ":_".
  const std::size_t at = log.find(prefix);
  if (at == std::string::npos) return {};
  const std::size_t end = log.find_first_of("\r\n", at);
  return log.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

std::size_t Occurrences(const std::string& log, const std::string& text) {
  std::size_t count = 0;
  // The search resumes one character after each hit, so overlapping matches count: "aa" occurs
  // twice in "aaa".
  for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
  return count;
}

TEST_F(BeaconsOutTest, AgwAndAprsIsCarryTheSameBeacons) {
  peers::Direwolf direwolf{KESTROVA_LOOPBACK_BIND};
  ASSERT_TRUE(direwolf.Error().empty()) << direwolf.Error();
  peers::AprsIsServer server;
  Load();
  // With the timer stopped, only the explicit intervalTimer_Timer calls send beacons.
  w->intervalTimer->stop();  // the test drives the ticks
  ConnectAgw(direwolf.AgwPort());

  // The login beacon goes to APRS-IS only, though the AGW link is up.
  ConnectServer(server.Port(), true);
  const std::string position = std::string("N0CALL>APRS,TCPIP*:") + kPosition;
  // Because the connect was asked to beacon, it sends a position at once, carried over the TCPIP*
  // path.
  ASSERT_TRUE(server.WaitForReceived([&](const std::string& l) { return l == position; }));

  // One driven tick: both beacons on both links.
  EveryTick();
  w->intervalTimer_Timer();
  const std::string weatherAt = "N0CALL>APRS,TCPIP*:_";
  ASSERT_TRUE(server.WaitForReceived([&](const std::string& l) {
    return l.rfind(weatherAt, 0) == 0 && l.ends_with(kWeather);
  }));
  int positions = 0;
  std::string weather;
  for (const std::string& l : server.Received()) {
    positions += l == position;
    if (l.rfind(weatherAt, 0) == 0) weather = l;
  }
  EXPECT_EQ(positions, 2);  // the login beacon and the tick's
  // The 8 extra characters are the MMddHHmm time stamp between "_" and the weather fields.
  ASSERT_EQ(weather.size(), weatherAt.size() + 8 + std::string(kWeather).size()) << weather;

  const std::string radioPosition = std::string("N0CALL>APRS,WIDE2-2:") + kPosition;
  ASSERT_TRUE(direwolf.WaitForLog(radioPosition, 15000)) << direwolf.Log();
  ASSERT_TRUE(direwolf.WaitForLog(std::string(kWeather), 15000)) << direwolf.Log();
  // direwolf sends in order: the tick's weather comes after any earlier
  // frame, so a login beacon on the radio would show as a second position
  EXPECT_EQ(Occurrences(direwolf.Log(), kPosition), 1u) << direwolf.Log();
  const std::string radioWeather = LineAfter(direwolf.Log(), "N0CALL>APRS,WIDE2-2:_");
  ASSERT_FALSE(radioWeather.empty()) << direwolf.Log();
  EXPECT_TRUE(radioWeather.ends_with(kWeather)) << radioWeather;
  // The same time stamp on both links, UTC from the radio object.
  EXPECT_EQ(radioWeather.substr(radioWeather.find(":_")), weather.substr(weather.find(":_")));

  ExpectDecodes({position, radioPosition}, PositionFragments());
  ExpectDecodes({weather, radioWeather}, WeatherFragments());
}

TEST_F(BeaconsOutTest, ASerialTncGetsTheCommandSequenceAroundEachBeacon) {
  // An empty path means the pseudo-terminal is missing, so the test stops at once.
  ktest::FakeDevice tnc;
  ASSERT_FALSE(tnc.Path().empty());
  Load();
  w->intervalTimer->stop();
  AnswerNextModal([&](QWidget* modal) {
    auto* d = qobject_cast<commDialog*>(modal);
    ASSERT_NE(d, nullptr);
    // Index 0 selects the serial connection, with the port typed as the pseudo-terminal's path.
    d->cboConnect->setCurrentIndex(0);
    d->cboSerialPort->setEditText(QString::fromStdString(tnc.Path()));
    d->cboSerialBaud->setCurrentText("9600");
    d->HandleCommand("Connect");
  });
  w->mnuConnect->trigger();
  ASSERT_TRUE(w->links.bSerialConnected()) << Panel(1).toStdString();

  EveryTick();
  w->intervalTimer_Timer();
  const std::string sent = tnc.ReceiveUntil(std::string(kWeather) + "\r");
  // This command head must precede each beacon: call sign, destination and path, then conversation
  // mode, each command ended by "\r".
  const std::string head = "\x03MYCALL N0CALL\rUNPROTO APRS VIA WIDE2-2\rCONV\r";
  const std::string expectedPosition = head + kPosition + "\r";
  ASSERT_EQ(sent.substr(0, expectedPosition.size()), expectedPosition) << sent;
  const std::string rest = sent.substr(expectedPosition.size());
  ASSERT_EQ(rest.substr(0, head.size() + 1), head + "_") << rest;
  // The weather field is what follows the head, without the final "\r": "_", the 8-character stamp
  // and kWeather.
  const std::string weatherField = rest.substr(head.size(), rest.size() - head.size() - 1);
  EXPECT_EQ(weatherField.size(), 1 + 8 + std::string(kWeather).size()) << weatherField;

  // A manual position on the radio link only: the same sequence again.
  w->mnuReportCurrentPosition_Click();
  // A manual report must repeat the whole head and the position, byte for byte.
  EXPECT_EQ(tnc.ReceiveUntil(std::string(kPosition) + "\r"), expectedPosition);

  ExpectDecodes({std::string("N0CALL>APRS,WIDE2-2:") + kPosition}, PositionFragments());
  ExpectDecodes({"N0CALL>APRS,WIDE2-2:" + weatherField}, WeatherFragments());
}

TEST_F(BeaconsOutTest, WithOnlyAprsIsLinkedTheWeatherTakesItsTimeFromThatLink) {
  peers::AprsIsServer server;
  Load();
  w->intervalTimer->stop();
  // Without the login beacon, the only line with the head below is the weather sent next.
  ConnectServer(server.Port(), false);
  // The stamps taken before and after the send bracket it, so a minute that turns over during the
  // send still matches one of them.
  auto utcStamp = [] { return QDateTime::currentDateTimeUtc().toString("MMddHHmm").toStdString(); };
  const std::string before = utcStamp();
  w->beaconSender->SendMyWeather();
  const std::string head = "N0CALL>APRS,TCPIP*:_";
  ASSERT_TRUE(server.WaitForReceived([&](const std::string& l) { return l.rfind(head, 0) == 0; }));
  const std::string after = utcStamp();
  std::string weather;
  for (const std::string& l : server.Received())
    if (l.rfind(head, 0) == 0) weather = l;
  const std::string stamp = weather.substr(head.size(), 8);
  EXPECT_TRUE(stamp == before || stamp == after) << weather;
  EXPECT_EQ(weather.substr(head.size() + 8), kWeather);
}

}  // namespace
