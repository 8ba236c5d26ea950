// Every kind of line from a loopback APRS-IS server through the real engine
// into the window's TCP folders; the login and its beacon as the server sees
// them; a primary that refuses after a loss hands over to the backup.
#include <MapControl.h>

#include <QTimer>

#include <string>

#include "LinksFixture.h"
#include "map/MapPushpins.h"
#include "peers/aprsis_server/AprsIsServer.h"
#include "peers/direwolf/DecodeAprs.h"
#include "links/AprsIsLink.h"
#include "links/RawDataWindows.h"
#include "stations/StationKeys.h"

namespace {

class AprsIsFeedTest : public applinks::MainWindowOnBus {
 protected:
  void Primary(quint16 port, const QString& filter = {}) {
    auto& v = vars::frmTcp;
    v.sServerAddress = "127.0.0.1";
    v.iServerPort = port;
    v.sServerFilter = filter;
  }
  AprsIsLink& Link() { return *w->tcpLink; }
  static QString At(quint16 port) { return QString("127.0.0.1:%1").arg(port); }

  QString NodeText(const QString& key) const {
    const StationTreeItem n = w->tvStationList->Node(key);
    return n ? n->text(0) : QStringLiteral("<none>");
  }
  static QString Station(const char* folder, const QString& call) {
    return StationNodeKey(QStringLiteral("TCP") + folder, call);
  }
  QString Detail(const char* folder, const QString& call, const char* suffix) const {
    return NodeText(DetailNodeKey(Station(folder, call), QLatin1String(suffix)));
  }
  QString Item(const QString& call, const char* key) const {
    const StationRecord* r = FindStation(w->stores.Stations(), "TCP", call);
    return r ? r->Item(key) : QStringLiteral("<no record>");
  }
  bool Pin(const QString& call) const {
    return bool(w->mpCtrl->map().findPushpin(StationPushpinName("TCP", call)));
  }
};

TEST_F(AprsIsFeedTest, EveryKindOfLineLandsInTheTcpFolders) {
  peers::AprsIsServer server;
  Store("Call", "N0CALL-5");
  Load();
  vars::frmTcp.bAddTCPSymbol = true;
  vars::frmMain.ShowTCPUnknown = true;
  Primary(server.Port(), "r/49/-72/100");
  Link().ConnectServer();
  ASSERT_TRUE(server.WaitForLogins(1));

  const QStringList lines = {
      // Positions of each format.
      "PLAIN>APRS,TCPIP*,qAC,T2TEST:!4903.50N/07201.75W-plain",
      "MSGR>APRS,TCPIP*:=4903.50N/07201.75W>with messaging",
      "STAMP>APRS,TCPIP*:@092345z4903.50N/07201.75W>stamped",
      "COMP>APRS,TCPIP*:!/5L!!<*e7>7P[",
      "MICE-9>T2SP0W,TCPIP*:`c51!f?>/]\"3x}=",
      "GPS1>APRS,TCPIP*:$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A",
      // Status with time and beam, information, capabilities.
      "ST1>APRS,TCPIP*:>092345zOn the air^B7",
      "INF1>APRS,TCPIP*:Just a note",
      "IG1>APRS,TCPIP*:<IGATE,MSG_CNT=12,LOC_CNT=5",
      // Weather with and without position.
      "WX1>APRS,TCPIP*:@092345z4903.50N/07201.75W_090/005g010t077r000p000P000h50b10150",
      "WX2>APRS,TCPIP*:_10090556c220s004g005t-05r000p000P000h50b09900",
      // PHG, then course and speed of the same station; a balloon.
      "PHG1>APRS,TCPIP*:!4903.50N/07201.75W#PHG5132/A=001234digi",
      "PHG1>APRS,TCPIP*:!4903.50N/07201.75W>088/036moving",
      "BALLN>APRS,TCPIP*:/092345z4903.50N/07201.75WO000/000/A=100000",
      // An object, an item; the object is killed below.
      "N0OBJ>APRS,TCPIP*:;LEADER   *092345z4903.50N/07201.75W>088/036",
      "N0ITM>APRS,TCPIP*:)AID#2!4903.50N/07201.75WA",
      // Not decoded, and a server comment.
      "BAD>APRS,TCPIP*:%not a packet",
      "# server comment 1",
  };
  for (const QString& line : lines) server.Inject(line.toStdString());
  server.Inject("# echo user N0CALL-5 pass 12345 vers Kestrova");
  server.Inject("LAST>APRS,TCPIP*:>end");
  ASSERT_TRUE(applinks::WaitFor([&] { return Item("LAST", "Status") == "end"; }))
      << NodeText("TCP").toStdString();

  // Counts: positions (the object and item among them), status, weather, unknown.
  EXPECT_EQ(NodeText("TCPPositions"), "Positions (11)");
  EXPECT_EQ(NodeText("TCPStatus"), "Status (4)");  // ST1, INF1, IG1, LAST
  EXPECT_EQ(NodeText("TCPWeather"), "Weather (2)");
  EXPECT_EQ(NodeText("TCPUnknown"), "Unknown (1)");
  EXPECT_EQ(NodeText("TCP"), "TCP reports (18)");

  for (const QString call : {"PLAIN", "MSGR", "STAMP", "COMP", "MICE-9", "GPS1", "WX1"}) {
    SCOPED_TRACE(call.toStdString());
    EXPECT_EQ(NodeText(Station("Positions", call)), call);
    EXPECT_TRUE(w->tvStationList->Exists(DetailNodeKey(Station("Positions", call), "Lat")));
    EXPECT_FALSE(Item(call, "Lat").isEmpty());
    EXPECT_TRUE(Pin(call));
    EXPECT_TRUE(w->mpCtrl->map().findPushpin(StationPushpinName("TCP", call)).note().startsWith("TCP, "));
  }
  EXPECT_EQ(Item("PLAIN", "PositionPath"), "TCPIP*,qAC,T2TEST");
  EXPECT_EQ(Item("PLAIN", "Comment"), "plain");
  EXPECT_EQ(Detail("Positions", "STAMP", "Time"), "(DHM)09:23:45 Zulu");
  EXPECT_EQ(Detail("Positions", "GPS1", "Time"), "(HMS)12:35:19 Zulu");
  EXPECT_EQ(Item("GPS1", "Course"), "84");

  EXPECT_EQ(Detail("Status", "ST1", "Status"), "On the air");
  EXPECT_EQ(Detail("Status", "ST1", "Time"), "(DHM)09:23:45 Zulu");
  EXPECT_EQ(Item("ST1", "StatusTime"), "(DHM)09:23:45 Zulu");
  EXPECT_EQ(Detail("Status", "INF1", "Info"), "Just a note");
  EXPECT_EQ(Detail("Status", "IG1", "Capabilities"), "Igate, Msgs sent: 12, Local stations: 5");
  EXPECT_EQ(Item("IG1", "Capabilities"), "Igate, Msgs sent: 12, Local stations: 5");

  EXPECT_EQ(Detail("Weather", "WX1", "WindDir"), "Wind Direction: 90\u00B0");
  EXPECT_EQ(Detail("Weather", "WX1", "Temperature"), "Temperature: 77\u00B0F");
  EXPECT_EQ(Detail("Weather", "WX1", "Humidity"), "Humidity: 50%");
  EXPECT_EQ(Item("WX1", "Pressure"), "1015");
  EXPECT_EQ(Detail("Weather", "WX2", "Temperature"), "Temperature: -5\u00B0F");
  EXPECT_EQ(Detail("Weather", "WX2", "Time"), "(MDHM)10:09:05:56 Zulu");
  EXPECT_FALSE(w->tvStationList->Exists(Station("Positions", "WX2")));

  EXPECT_EQ(Detail("Positions", "PHG1", "Power"), "Power: 25 watts");
  EXPECT_EQ(Detail("Positions", "PHG1", "Gain"), "Gain: 3 db");
  EXPECT_EQ(Item("PHG1", "Height"), "20");
  EXPECT_TRUE(w->stores.PhgRanges()["TCP"].contains("PHG1"));
  EXPECT_EQ(Detail("Positions", "PHG1", "Course"), "Course: 88\u00B0");
  EXPECT_EQ(Detail("Positions", "PHG1", "Speed"), "Speed: 41 mph");
  EXPECT_EQ(Item("PHG1", "Alt"), "1234");
  EXPECT_EQ(Detail("Positions", "BALLN", "Altitude"), "Altitude: 100000 feet");
  EXPECT_EQ(Item("BALLN", "Alt"), "100000");

  EXPECT_EQ(Detail("Positions", "LEADER", "Sender"), "Sender: N0OBJ");
  EXPECT_EQ(Detail("Positions", "LEADER", "State"), "Valid");
  EXPECT_TRUE(Pin("LEADER"));
  EXPECT_EQ(Detail("Positions", "AID#2", "Sender"), "Sender: N0ITM");
  EXPECT_EQ(Item("AID#2", "State"), "Valid");
  EXPECT_TRUE(Pin("AID#2"));

  const StationTreeItem unknown = w->tvStationList->Node("TCPUnknown");
  ASSERT_EQ(unknown.childCount(), 1);  // the server's comment lines are not listed
  EXPECT_EQ(unknown.child(0)->text(0), "BAD>APRS,TCPIP*:%not a packet");

  // The object is killed: its pushpin leaves the map, its node stays.
  server.Inject("N0OBJ>APRS,TCPIP*:;LEADER   _092345z4903.50N/07201.75W>088/036");
  ASSERT_TRUE(applinks::WaitFor([&] { return Item("LEADER", "State") == "Cancelled"; }));
  EXPECT_FALSE(Pin("LEADER"));
  EXPECT_EQ(Detail("Positions", "LEADER", "State"), "Cancelled");
  EXPECT_EQ(NodeText("TCPPositions"), "Positions (11)");

  // Every line reached the TCP Data window, the comments too.
  ASSERT_TRUE(w->RawData->TcpDataLoaded());
  const QString raw = w->RawData->TcpData()->Text();
  for (const QString& line : lines) EXPECT_TRUE(raw.contains(line + "\r\n")) << line.toStdString();
  // A passcode echoed by a server is hidden.
  EXPECT_TRUE(raw.contains("# echo user N0CALL-5 pass ***** vers Kestrova\r\n"));
  EXPECT_FALSE(raw.contains("12345"));
}

// A raw line holding NUL bytes reaches the TCP log whole, each NUL shown as
// an escape.
TEST_F(AprsIsFeedTest, ALineWithANulByteIsLoggedWhole) {
  peers::AprsIsServer server;
  Store("Call", "N0CALL-5");
  Load();
  AppSettings.Set("LogTcpData", "True");
  AppSettings.Set("TCPLog", ProgramFile("tcp.log"));
  Primary(server.Port());
  Link().ConnectServer();
  ASSERT_TRUE(server.WaitForLogins(1));
  server.Inject(std::string("NUL1>APRS,TCPIP*:>before") + '\0' + "after" + '\0');
  server.Inject("LAST>APRS,TCPIP*:>end");
  ASSERT_TRUE(applinks::WaitFor([&] { return Item("LAST", "Status") == "end"; }));
  QFile log(ProgramFile("tcp.log"));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QByteArray logged = log.readAll();
  EXPECT_TRUE(logged.contains("NUL1>APRS,TCPIP*:>before\\0after\\0\r\nLAST>APRS,TCPIP*:>end\r\n"))
      << logged.toStdString();
}

TEST_F(AprsIsFeedTest, LoginLineAndItsBeaconOnThisLinkOnly) {
  peers::AprsIsServer server;
  // The passcode the server accepts: a refused one makes the link receive only.
  const std::string passcode = std::to_string(peers::AprsIsPasscode("N0CALL"));
  WriteProgramFile("igatepw.txt", QByteArray::fromStdString("n0call:" + passcode + "\r\n"));
  Store("Call", "N0CALL-5");
  Store("Dest", "APRS");
  Store("Lat", "51.5");
  Store("Lon", "-0.25");
  Store("Symbol", "9");
  Store("Comment", "login beacon");
  Load();
  Primary(server.Port(), "r/51/0/50");
  vars::frmTcp.bServerBeacon = true;
  Link().ConnectServer();
  ASSERT_TRUE(server.WaitForLogins(1));
  const std::string login = "user N0CALL-5 pass " + passcode + " vers Kestrova " +
                            std::to_string(KESTROVA_VERSION_MAJOR) + "." +
                            std::to_string(KESTROVA_VERSION_MINOR) + " r/51/0/50";
  EXPECT_EQ(server.Logins()[0], login);
  const std::string beacon = "N0CALL-5>APRS,TCPIP*:!5130.00N/00015.00W>login beacon";
  ASSERT_TRUE(server.WaitForReceived([&](const std::string& l) { return l == beacon; }));
  EXPECT_EQ(server.Received(), (std::vector<std::string>{login, beacon}));
  EXPECT_EQ(Panel(2), "Connected to " + At(server.Port()));

  if (!peers::DecodeAprs::Missing().empty()) GTEST_SKIP() << peers::DecodeAprs::Missing();
  const auto decoded = peers::DecodeAprs::Decode({beacon});
  ASSERT_EQ(decoded.count(beacon), 1u);
  for (const char* part : {"N 51 30.0000, W 000 15.0000", "normal car", "login beacon"})
    EXPECT_NE(decoded.at(beacon).find(part), std::string::npos) << part << " in\n"
                                                                 << decoded.at(beacon);

  // Without the beacon option, or without a position, only the login goes.
  Link().mnuConnectServer_Click();
  vars::frmTcp.bServerBeacon = false;
  Link().ConnectServer();
  ASSERT_TRUE(server.WaitForLogins(2));
  ASSERT_TRUE(WriteToServerAfterTheWindow("# after"));
  ASSERT_TRUE(server.WaitForReceived([](const std::string& l) { return l == "# after"; }));
  // the first login and beacon, this login alone, then the line after it
  EXPECT_EQ(server.Received().size(), 4u);
}

// The stored server connects at start-up, whatever the port (ephemeral
// ports lie above 32767).
TEST_F(AprsIsFeedTest, TheStoredServerConnectsAtStartUp) {
  peers::AprsIsServer server;
  Store("Call", "N0CALL");
  Store("PrimaryServer", "127.0.0.1");
  Store("PrimaryPort", QString::number(server.Port()));
  Store("AutoTCP", "True");
  Load();
  ASSERT_TRUE(server.WaitForLogins(1));
  EXPECT_EQ(Panel(2), "Connected to " + At(server.Port()) + " (receive only: no passcode)");
  EXPECT_TRUE(w->links.bServerConnected());
  EXPECT_EQ(vars::frmTcp.iServerPort, int(server.Port()));
}

TEST_F(AprsIsFeedTest, APrimaryThatRefusesAfterALossHandsOverToTheBackup) {
  auto primary = std::make_unique<peers::AprsIsServer>();
  peers::AprsIsServer backup;
  const quint16 primaryPort = primary->Port();
  Store("Call", "N0CALL");
  Load();
  Link().ReconnectPauseMs = 50;
  Primary(primaryPort);
  auto& v = vars::frmTcp;
  v.bReconnectServer = true;
  v.iReconnectAttempt = 2;
  v.sBackupServer = "127.0.0.1";
  v.iBackupPort = backup.Port();
  v.sBackupFilter = "m/10";
  Link().ConnectServer();
  ASSERT_TRUE(primary->WaitForLogins(1));

  // Every status text, also those written inside the blocking connects.
  QStringList texts;
  QTimer sample;
  QObject::connect(&sample, &QTimer::timeout, [&] {
    if (texts.isEmpty() || texts.last() != Panel(2)) texts << Panel(2);
  });
  sample.start(1);

  primary.reset();  // drops the client and refuses from now on
  ASSERT_TRUE(applinks::WaitFor([&] {
    return Panel(2) == "Connected to " + At(backup.Port()) + " [B] (receive only: no passcode)";
  })) << texts.join(" | ").toStdString();
  ASSERT_TRUE(backup.WaitForLogins(1));
  sample.stop();
  EXPECT_TRUE(QString::fromStdString(backup.Logins()[0]).endsWith(" m/10"));
  EXPECT_EQ(Link().ReconnectCount, 3);
  EXPECT_TRUE(w->links.bServerConnected());
  // Two refused attempts at the primary (counts 1 and 2), each leaving the
  // failure text for the pause, then the backup (count 3).
  const QString refused = "APRS server connection failed: Connection refused (check the server name and port, and that the server runs)";
  EXPECT_TRUE(texts.contains(refused)) << texts.join(" | ").toStdString();

  // The backup drops the client and refuses too: the chain ends there.
  backup.Stop();
  ASSERT_TRUE(applinks::WaitFor([&] { return Panel(2) == refused && !Link().ReconnectPending(); }));
  // The engine's reader events have no order with anything the test could
  // wait for: a while for a late loss to start another attempt.
  applinks::Serve(300);
  EXPECT_FALSE(Link().ReconnectPending());
  EXPECT_FALSE(w->links.bServerConnected());
  EXPECT_FALSE(Link().aprstcp.Holds());
  EXPECT_EQ(Link().ReconnectCount, 4);
}

}  // namespace
