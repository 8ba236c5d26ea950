// The APRS-IS link against loopback APRS-IS servers through the real engine:
// login line, reports, lost connections, reconnects and the backup server.
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QToolTip>
#include <QMessageBox>

#include <atomic>
#include <string>
#include <thread>

#include "LinksFixture.h"
#include "peers/aprsis_server/AprsIsServer.h"
#include "links/AprsIsLink.h"
#include "links/RawDataWindows.h"
#include "stations/StationKeys.h"

namespace {

// A server that accepts every client and closes it at once.
class SlammingServer {
 public:
  // Starts the accept loop on its own thread. Each accepted client is counted and its Connection
  // goes out of scope at the end of that pass, so the server never answers anyone. The loop checks
  // stop_ again each time Accept returns.
  SlammingServer() {
    thread_ = std::thread([this] {
      while (!stop_) {
        peers::Connection c = listener_.Accept(10);
        if (c.Valid()) ++accepted_;
      }
    });
  }
  // Sets stop_ before joining, so the loop ends after its current Accept returns. Destruction can
  // therefore wait for one Accept call.
  ~SlammingServer() {
    stop_ = true;
    thread_.join();
  }
  quint16 Port() const { return listener_.Port(); }
  // How many clients reached the server. The slamming test compares this with the link's
  // ReconnectCount.
  int Accepted() const { return accepted_; }

 private:
  peers::Listener listener_;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  // Declared last so listener_, stop_ and accepted_ are already built when the constructor starts
  // the thread that uses them.
  std::thread thread_;
};

// Sets the primary and backup servers in vars::frmTcp directly, where ConnectServer reads them,
// instead of going through the dialog.
class AprsIsLinkTest : public applinks::MainWindowOnBus {
 protected:
  void Primary(quint16 port, const QString& filter = {}) {
    auto& v = vars::frmTcp;
    v.sServerAddress = "127.0.0.1";
    v.iServerPort = port;
    v.sServerFilter = filter;
  }
  // Turns reconnecting on with the given number of attempts. The backup filter "m/5" lets a test
  // tell a backup login by how the login line ends.
  void Backup(quint16 port, int attempts) {
    auto& v = vars::frmTcp;
    v.bReconnectServer = true;
    // iReconnectAttempt is a 16-bit field.
    v.iReconnectAttempt = qint16(attempts);
    v.sBackupServer = "127.0.0.1";
    v.iBackupPort = port;
    v.sBackupFilter = "m/5";
  }
  AprsIsLink& Link() { return *w->tcpLink; }
  static QString At(quint16 port) { return QString("127.0.0.1:%1").arg(port); }
  static QString ReceiveOnly() { return " (receive only: no passcode)"; }
  // The exact status-panel text for a connection the server closed or lost after it was open.
  // Tests compare Panel(2) to it whole.
  static QString Lost() {
    return "APRS server connection failed: connection closed by the server or lost "
           "(check the port (14580 for a filtered feed) or try another server)";
  }
  // The note that a receive-only login does not relay what is sent.
  QList<QMessageBox*> ReceiveOnlyNotes() const {
    // Only visible boxes count, so a note closed with close() is no longer reported even while the
    // box still exists as a child of the window.
    QList<QMessageBox*> shown;
    for (QMessageBox* box : w->findChildren<QMessageBox*>("ReceiveOnly"))
      if (box->isVisible()) shown << box;
    return shown;
  }
};

TEST_F(AprsIsLinkTest, LogsInWithThePasscodeAndTakesReports) {
  peers::AprsIsServer server;
  // The passcode the server accepts: a refused one makes the link receive only.
  const QString passcode = QString::number(peers::AprsIsPasscode("N0CALL"));
  // The file holds another call's entry, a line without a colon, and then the matching entry. The
  // login for N0CALL-5 must still find "n0call", matched without the SSID and ignoring case.
  WriteProgramFile("igatepw.txt", ("k1abc:111\r\nno colon here\r\nn0call:" + passcode + "\r\n").toUtf8());
  Store("Call", "N0CALL-5");
  Load();
  // A short reconnect pause, so a reconnect does not slow the test.
  Link().ReconnectPauseMs = 50;
  Primary(server.Port(), "r/45/-93/100");
  Link().ConnectServer();
  ASSERT_TRUE(server.WaitForLogins(1));
  const QString vers = QString(" vers Kestrova %1.%2").arg(KESTROVA_VERSION_MAJOR).arg(KESTROVA_VERSION_MINOR);
  // The login line is "user <call> pass <code> vers Kestrova <major>.<minor> <filter>", with the
  // filter last.
  EXPECT_EQ(QString::fromStdString(server.Logins()[0]),
            "user N0CALL-5 pass " + passcode + vers + " r/45/-93/100");
  EXPECT_EQ(Panel(2), "Connected to " + At(server.Port()));
  EXPECT_TRUE(w->links.bServerConnected());
  EXPECT_TRUE(w->links.bLoginSent());

  server.Inject("K1ABC>APRS,TCPIP*:!4903.50N/07201.75W-via the net");
  ASSERT_TRUE(applinks::WaitFor(
      [&] { return FindStation(w->stores.Stations(), "TCP", "K1ABC") != nullptr; }));
  EXPECT_EQ(w->tvStationList->Node("TCP")->text(0), "TCP reports (1)");
  // The raw lines reach the TCP Data window, which never shows the passcode.
  ASSERT_TRUE(w->RawData->TcpDataLoaded());
  const QString text = w->RawData->TcpData()->Text();
  EXPECT_TRUE(text.contains("K1ABC>APRS,TCPIP*:!4903.50N/07201.75W-via the net\r\n"));
  // The passcode sent in the login must not appear in the raw data the window shows.
  EXPECT_FALSE(text.contains(passcode));

  // The operator disconnects.
  Link().mnuConnectServer_Click();
  // The menu item disconnects an open link, so the engine object is released and the panel says
  // closed.
  EXPECT_EQ(Panel(2), "APRS server connection closed");
  EXPECT_FALSE(w->links.bServerConnected());
  EXPECT_FALSE(Link().aprstcp.Holds());
}

// Ports 0, -1 and 65536 lie just outside 1..65535. An unchanged Generation shows that no engine
// object was even created for them.
TEST_F(AprsIsLinkTest, PortOutsideOneTo65535IsNeverOpened) {
  Load();
  for (const qint32 port : {0, -1, 65536}) {
    SCOPED_TRACE(port);
    vars::frmTcp.sServerAddress = "127.0.0.1";
    vars::frmTcp.iServerPort = port;
    const quint64 generation = Link().aprstcp.Generation();
    Link().ConnectServer();
    EXPECT_EQ(Panel(2), "APRS server connection failed");
    EXPECT_FALSE(Link().aprstcp.Holds());
    EXPECT_EQ(Link().aprstcp.Generation(), generation) << "an engine object was made";
  }
}

// Without a stored Call the link connects but sends no login. "# after" is written through the
// engine after everything the window wrote, so the server receiving it alone proves nothing went
// before it.
TEST_F(AprsIsLinkTest, NoCallNoLogin) {
  peers::AprsIsServer server;
  Load();
  Primary(server.Port());
  Link().ConnectServer();
  ASSERT_TRUE(server.WaitForClientCount(1));
  EXPECT_EQ(Panel(2), "Connected to " + At(server.Port()));
  ASSERT_TRUE(WriteToServerAfterTheWindow("# after"));
  ASSERT_TRUE(server.WaitForReceived([](const std::string& l) { return l == "# after"; }));
  EXPECT_EQ(server.Received(), std::vector<std::string>{"# after"});
  EXPECT_TRUE(server.Logins().empty());
  EXPECT_FALSE(w->links.bLoginSent());
}

// With one attempt allowed, the first loss reconnects to the primary (" [1]"). Once the primary
// refuses, the next attempt goes to the backup (" [B]"), which makes ReconnectCount 2.
TEST_F(AprsIsLinkTest, ReconnectsToThePrimaryThenToTheBackup) {
  auto primary = std::make_unique<peers::AprsIsServer>();
  peers::AprsIsServer backup;
  const quint16 primaryPort = primary->Port();
  Store("Call", "N0CALL");
  Load();
  Link().ReconnectPauseMs = 50;
  Primary(primaryPort);
  Backup(backup.Port(), 1);
  Link().ConnectServer();
  ASSERT_TRUE(primary->WaitForLogins(1));

  primary->DropClients();
  ASSERT_TRUE(applinks::WaitFor([&] { return Panel(2) == Lost(); }));
  EXPECT_TRUE(Link().ReconnectPending());  // queued, not run inside the event
  ASSERT_TRUE(applinks::WaitFor(
      [&] { return Panel(2) == "Connected to " + At(primaryPort) + " [1]" + ReceiveOnly(); }));
  ASSERT_TRUE(primary->WaitForLogins(2));

  primary.reset();  // drops the client and refuses from now on
  ASSERT_TRUE(applinks::WaitFor(
      [&] { return Panel(2) == "Connected to " + At(backup.Port()) + " [B]" + ReceiveOnly(); }));
  ASSERT_TRUE(backup.WaitForLogins(1));
  EXPECT_TRUE(QString::fromStdString(backup.Logins()[0]).endsWith(" m/5"));
  EXPECT_EQ(Link().ReconnectCount, 2);
  EXPECT_TRUE(w->links.bServerConnected());
}

// With three attempts, the first connect and three retries reach the slamming server, giving four
// accepts. The fourth count goes to the backup, whose port -1 is never opened, as the port-range
// test shows. After that nothing is pending.
TEST_F(AprsIsLinkTest, AServerThatClosesAtOnceNeverLeavesTheLinkUp) {
  SlammingServer server;
  Store("Call", "N0CALL");
  Load();
  Link().ReconnectPauseMs = 20;
  Primary(server.Port());
  Backup(0, 3);
  // An out-of-range backup port, so the backup attempt fails without reaching any server.
  vars::frmTcp.iBackupPort = -1;
  Link().ConnectServer();
  // Every loss reconnects after a pause until the attempts are used up.
  ASSERT_TRUE(applinks::WaitFor([&] { return Link().ReconnectCount == 4 && !Link().ReconnectPending(); }));
  // The engine's reader events have no order with anything the test could
  // wait for: a while for a late loss to start another attempt.
  applinks::Serve(200);
  EXPECT_EQ(Link().ReconnectCount, 4);
  EXPECT_EQ(server.Accepted(), 4);
  EXPECT_FALSE(w->links.bServerConnected());
  EXPECT_FALSE(Link().aprstcp.Holds());
  // The panel keeps the cause of the last loss at the primary.
  EXPECT_EQ(Panel(2), Lost());
}

TEST_F(AprsIsLinkTest, ARefusedConnectEndsFailed) {
  // The port of a listener destroyed at the end of the block, so a connect there is refused.
  quint16 closedPort;
  {
    peers::Listener gone;
    closedPort = gone.Port();
  }
  Load();
  Primary(closedPort);
  // Zero attempts. A refused first connect never queues a reconnect in any case.
  Backup(0, 0);
  Link().ConnectServer();
  EXPECT_EQ(Panel(2),
            "APRS server connection failed: Connection refused "
            "(check the server name and port, and that the server runs)");
  EXPECT_FALSE(w->links.bServerConnected());
  EXPECT_FALSE(Link().aprstcp.Holds());
  EXPECT_FALSE(Link().ReconnectPending());  // only a lost open connection reconnects
}

// Each failure shows the system's reason and a hint suited to it: refused points at name, port and
// server, and an empty host name points at the name only.
TEST_F(AprsIsLinkTest, AFailedConnectSaysWhyAndWhatToCheck) {
  quint16 closedPort;
  {
    peers::Listener gone;
    closedPort = gone.Port();
  }
  const struct {
    const char* what;
    QString server;
    quint16 port;
    QString text;
  } rows[] = {
      {"refused", "127.0.0.1", closedPort,
       "APRS server connection failed: Connection refused (check the server name and port, and "
       "that the server runs)"},
      {"no host name", "", 14580,
       "APRS server connection failed: Name or service not known (check the server name)"},
  };
  Load();
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    Primary(r.port);
    vars::frmTcp.sServerAddress = r.server;
    Link().ConnectServer();
    EXPECT_EQ(Panel(2), r.text);
    EXPECT_EQ(w->sbStatusBar->Panel(2)->toolTip(), r.text);  // in full where the panel is narrow
    EXPECT_FALSE(w->links.bServerConnected());
  }
}

TEST_F(AprsIsLinkTest, AReceiveOnlyLoginSaysSoAndTheFirstSendTellsWhyOnce) {
  // The same round runs without an igatepw.txt and with one. The entry is written under the bare
  // call N0CALL while the station is N0CALL-9.
  for (const bool passcode : {false, true}) {
    SCOPED_TRACE(passcode ? "with a passcode" : "without a passcode");
    peers::AprsIsServer server;
    if (passcode) WriteProgramFile("igatepw.txt", QString("N0CALL:%1\r\n").arg(peers::AprsIsPasscode("N0CALL")).toUtf8());
    Store("Call", "N0CALL-9");
    Store("Lat", "42.36");
    Store("Lon", "-71.06");
    Load();
    Primary(server.Port());
    vars::frmTcp.bServerBeacon = true;
    Link().ConnectServer();
    ASSERT_TRUE(server.WaitForLogins(1));
    // Field 3 of "user N0CALL-9 pass <code> ..." is the code. It is -1 when no passcode is found.
    EXPECT_EQ(QString::fromStdString(server.Logins()[0]).section(' ', 3, 3),
              passcode ? QString::number(peers::AprsIsPasscode("N0CALL")) : "-1");
    EXPECT_EQ(Panel(2), "Connected to " + At(server.Port()) + (passcode ? "" : ReceiveOnly()));
    EXPECT_EQ(Link().ReceiveOnly(), !passcode);
    // the beacon after the login is the first transmission
    ASSERT_TRUE(server.WaitForReceived([](const std::string& l) { return l.rfind("N0CALL-9>", 0) == 0; }));
    // Lets the queued events run, so the note raised by the first transmission has been shown
    // before it is counted.
    ASSERT_TRUE(ktest::ServePending());
    ASSERT_EQ(ReceiveOnlyNotes().size(), passcode ? 0 : 1);
    if (!passcode) {
      QMessageBox* note = ReceiveOnlyNotes().first();
      EXPECT_TRUE(note->isVisible());
      // The note is not modal, so it does not block the event loop that feeds the link.
      EXPECT_FALSE(note->isModal());
      EXPECT_EQ(note->windowTitle(), "Kestrova");
      EXPECT_TRUE(note->text().contains("receive only"));
      EXPECT_TRUE(note->text().contains(ProgramFile("igatepw.txt")));
      note->close();
    }
    // later transmissions say nothing more
    w->beaconSender->SendMyPosition(false);
    ASSERT_TRUE(ktest::ServePending());
    EXPECT_EQ(ReceiveOnlyNotes().size(), 0);
    // Destroys the window, so the next pass loads a fresh one. The passcode file goes too, so it
    // cannot leak into a later run.
    w.reset();
    QFile::remove(ProgramFile("igatepw.txt"));
  }
}

// The server's verdict on the passcode: "unverified" is receive only, like
// a login without one, and the first send says which file to mend.
TEST_F(AprsIsLinkTest, TheServersLoginVerdictIsRead) {
  // right + 1 is a passcode the server rejects, which gives the "unverified" case.
  const int right = peers::AprsIsPasscode("N0CALL");
  for (const bool accepted : {true, false}) {
    SCOPED_TRACE(accepted ? "verified" : "unverified");
    peers::AprsIsServer server;
    WriteProgramFile("igatepw.txt", QString("N0CALL:%1\r\n").arg(accepted ? right : right + 1).toUtf8());
    Store("Call", "N0CALL-9");
    Store("Lat", "42.36");
    Store("Lon", "-71.06");
    Load();
    Primary(server.Port());
    Link().ConnectServer();
    // The server's verdict arrives as a "# logresp" comment line after the login. Once it shows in
    // the raw data, the link has read it.
    ASSERT_TRUE(applinks::WaitFor([&] { return w->RawData->TcpDataLoaded() &&
                                               w->RawData->TcpData()->Text().contains("# logresp"); }));
    EXPECT_EQ(Panel(2), "Connected to " + At(server.Port()) +
                            (accepted ? "" : " (receive only: passcode not accepted)"));
    EXPECT_EQ(Link().ReceiveOnly(), !accepted);
    w->beaconSender->SendMyPosition(false);
    ASSERT_TRUE(server.WaitForReceived([](const std::string& l) { return l.rfind("N0CALL-9>", 0) == 0; }));
    ASSERT_TRUE(ktest::ServePending());
    ASSERT_EQ(ReceiveOnlyNotes().size(), accepted ? 0 : 1);
    if (!accepted) {
      const QString text = ReceiveOnlyNotes().first()->text();
      EXPECT_TRUE(text.contains("did not accept the passcode")) << text.toStdString();
      EXPECT_TRUE(text.contains(ProgramFile("igatepw.txt"))) << text.toStdString();
    }
    w.reset();
  }
}

// A server that sends its banner and then nothing is a lost connection once
// the limit passes: the link fails with that cause and reconnects.
TEST_F(AprsIsLinkTest, AServerThatFallsSilentIsLost) {
  // An hour-long keepalive makes the server silent after its banner. The 1000 ms silence limit
  // then yields the "for 1 s" text.
  peers::AprsIsServer server({.keepaliveMs = 3600000});
  Load();
  Link().SilenceLimitMs = 1000;
  Link().ReconnectPauseMs = 50;
  Primary(server.Port());
  vars::frmTcp.bReconnectServer = true;
  vars::frmTcp.iReconnectAttempt = 1;
  Link().ConnectServer();
  EXPECT_EQ(Panel(2), "Connected to " + At(server.Port()));
  ASSERT_TRUE(applinks::WaitFor([&] { return !w->links.bServerConnected(); }, 20000));
  EXPECT_EQ(Panel(2), "APRS server connection failed: no data from the server for 1 s (the server or the "
                      "network connection stopped sending)");
  // Raised again so the reconnected link is not dropped for silence before the " [1]" check.
  Link().SilenceLimitMs = 600000;
  ASSERT_TRUE(applinks::WaitFor([&] { return Panel(2) == "Connected to " + At(server.Port()) + " [1]"; }))
      << Panel(2).toStdString();
  // The silent connection was let go: the server has the new one only.
  EXPECT_TRUE(server.WaitForClientCount(1));
}

// ShowDialog stands in for the dialog. A cancel leaves no engine object; without a cancel, the
// menu action connects.
TEST_F(AprsIsLinkTest, TheDialogConnectsUnlessCancelled) {
  peers::AprsIsServer server;
  Load();
  Primary(server.Port());
  Link().ShowDialog = [] { vars::frmTcp.bCancel = true; };
  Link().mnuConnectServer_Click();
  EXPECT_FALSE(Link().aprstcp.Holds());
  Link().ShowDialog = [] { vars::frmTcp.bCancel = false; };
  w->mnuConnectServer->trigger();
  ASSERT_TRUE(server.WaitForClientCount(1));
  EXPECT_TRUE(w->links.bServerConnected());
}

// Developer aid, not run by default: pictures of the whole screen with the
// APRS-IS status texts, into $KESTROVA_SHOTS (default /tmp/kestrova-shots).
TEST_F(AprsIsLinkTest, DISABLED_ScreenPictures) {
  // The DISABLED_ prefix keeps gtest from running this test unless disabled tests are asked for.
  const QString folder = qEnvironmentVariable("KESTROVA_SHOTS", "/tmp/kestrova-shots");
  QDir().mkpath(folder);
  const auto shot = [&](const QString& name) {
    // Serves events first, so the window has painted before the grab.
    applinks::Serve(800);
    EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(folder + "/" + name + ".png"));
  };
  peers::AprsIsServer server;
  Store("Call", "N0CALL-9");
  Store("Lat", "42.36");
  Store("Lon", "-71.06");
  Load();
  w->showMaximized();
  Primary(server.Port());
  vars::frmTcp.bServerBeacon = true;
  Link().ConnectServer();
  ASSERT_TRUE(server.WaitForLogins(1));
  shot("aprs-is-receive-only");
  Link().mnuConnectServer_Click();  // disconnect
  {
    // The listener is gone when the block ends, so the next connect is refused and shows the
    // failure text.
    peers::Listener gone;
    Primary(gone.Port());
  }
  Link().ConnectServer();
  QLabel* panel = w->sbStatusBar->Panel(2);
  // Shows the panel's tooltip, so the picture holds the full failure text that the narrow panel
  // may cut.
  QToolTip::showText(panel->mapToGlobal(QPoint(10, 0)), panel->toolTip(), panel);
  shot("aprs-is-refused");
}

}  // namespace
