// A server program that stops answering or dies under the window: the
// window's command ends within its limit while the window answers input,
// and a dead server fails every link it served, which then reopen through
// a fresh server.
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <csignal>
#include <sys/socket.h>
#include <functional>

#include "LinksFixture.h"
#include "common/PtyDevice.h"
#include "bus/Client.h"
#include "peers/aprsis_server/AprsIsServer.h"
#include "links/AprsIsLink.h"
#include "links/GpsLink.h"
#include "stations/StationStore.h"

namespace {

class EngineFaultsTest : public applinks::MainWindowOnBus {
 protected:
  AprsIsLink& Link() { return *w->tcpLink; }
  void ConnectAprsIs(quint16 port) {
    vars::frmTcp.sServerAddress = "127.0.0.1";
    vars::frmTcp.iServerPort = port;
    Link().ConnectServer();
  }
  static QString At(quint16 port) { return QString("127.0.0.1:%1").arg(port); }
  // Connects to the server at `port`: the engine's process, 0 when the link
  // did not come up.
  uint ConnectedEnginePid(quint16 port) {
    ConnectAprsIs(port);
    if (Panel(2) != "Connected to " + At(port)) {
      ADD_FAILURE() << Panel(2).toStdString();
      return 0;
    }
    return kbustest::ServerPid(Link().aprstcp->Object().Server());
  }
};

// Kills the test's own server process when the test ends, stopped or not,
// and waits until it has gone, so that later tests start a fresh one.
struct KillAtEnd {
  uint pid;
  ~KillAtEnd() {
    kbustest::SignalProcess(pid, SIGKILL);
    applinks::WaitFor([this] { return !kbustest::ProcessAlive(pid); });
  }
};

}  // namespace

TEST_F(EngineFaultsTest, AStoppedEngineFailsTheCommandInTimeWhileTheWindowAnswers) {
  peers::AprsIsServer server;
  Load();
  const uint pid = ConnectedEnginePid(server.Port());
  ASSERT_NE(pid, 0u);
  KillAtEnd killer{pid};
  ASSERT_TRUE(kbustest::SignalProcess(pid, SIGSTOP));

  // Typing while the disconnect waits for the stopped engine.
  QLineEdit probe;
  probe.show();
  bool typedWhileWaiting = false;
  QTimer::singleShot(2000, &probe, [&] {
    QTest::keyClicks(&probe, "ok");
    typedWhileWaiting = Link().aprstcp.InCall() && probe.text() == "ok";
  });
  // A wait without a limit would be ended here, by the engine's death.
  bool killed = false;
  QTimer::singleShot(20000, &probe, [pid, &killed] {
    killed = true;
    kbustest::SignalProcess(pid, SIGKILL);
  });
  QElapsedTimer took;
  took.start();
  Link().mnuConnectServer_Click();
  EXPECT_GE(took.elapsed(), 4000);
  EXPECT_FALSE(killed) << "the disconnect waited " << took.elapsed() << " ms";
  EXPECT_TRUE(typedWhileWaiting);
  const QString stuck = "APRS server connection failed: the APRS engine does not answer";
  EXPECT_TRUE(Panel(2).startsWith(stuck)) << Panel(2).toStdString();
  EXPECT_FALSE(w->links.bServerConnected());
  EXPECT_FALSE(Link().aprstcp.Holds());
  auto* box = w->findChild<QMessageBox*>("ServerNotAnswering");
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->isVisible());
  EXPECT_EQ(box->text(), "The APRS engine (Talvero) does not answer. Its links are closed.");

  // The next connect does not wait for the stopped engine again: it makes
  // no call (a call serves the event loop while it waits, so the timer
  // would see it).
  Link().ShowDialog = [] { vars::frmTcp.bCancel = false; };
  bool calledAgain = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] { calledAgain = calledAgain || Link().aprstcp.InCall(); });
  watch.start(0);
  took.restart();
  Link().mnuConnectServer_Click();
  watch.stop();
  EXPECT_FALSE(calledAgain) << "the connect took " << took.elapsed() << " ms";
  EXPECT_TRUE(Panel(2).startsWith(stuck)) << Panel(2).toStdString();
  EXPECT_EQ(w->findChildren<QMessageBox*>("ServerNotAnswering").size(), 1);
}

TEST_F(EngineFaultsTest, AKilledServerFailsItsLinkWhichReopensThroughAFreshServer) {
  peers::AprsIsServer server;
  ktest::FakeDevice receiver;
  ASSERT_FALSE(receiver.Path().empty());
  struct Row {
    const char* server;
    std::function<void()> open;            // the link's first connect
    std::function<uint()> pid;             // its server process
    int panel;
    QString failed;                        // how the link's failure text begins
    std::function<void()> reopen;          // what reopens it (none: it reopens by itself)
    QString reopened;                      // the text once it is open again
  };
  Load();
  Link().ReconnectPauseMs = 50;
  vars::frmTcp.bReconnectServer = true;
  vars::frmTcp.iReconnectAttempt = 3;
  auto connectGps = [&] {
    vars::frmGps.sGPSPort = QString::fromStdString(receiver.Path());
    vars::frmGps.lGPSBaud = 4800;
    vars::frmGps.bConnect = true;
    w->gpsLink->ConnectGps();
  };
  const Row rows[] = {
      {"Talvero", [&] { ConnectAprsIs(server.Port()); },
       [&] { return kbustest::ServerPid(Link().aprstcp->Object().Server()); }, 2,
       "APRS server connection failed", {}, "Connected to " + At(server.Port()) + " [1]"},
      {"Nimbrel", connectGps,
       [&] { return kbustest::ServerPid(w->gpsLink->gps->Object().Server()); }, 3,
       "GPS connection error", connectGps, "Acquiring GPS..."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.server);
    row.open();
    const uint pid = row.pid();
    ASSERT_NE(pid, 0u);
    kbustest::SignalProcess(pid, SIGKILL);  // the test's own server, started for this test
    QElapsedTimer noticed;
    noticed.start();
    ASSERT_TRUE(applinks::WaitFor([&] { return Panel(row.panel).startsWith(row.failed); }))
        << Panel(row.panel).toStdString();
    // Told by the bus that the server ended, not found out by a call's limit.
    EXPECT_TRUE(Panel(row.panel).contains(QStringLiteral(" ended")))
        << Panel(row.panel).toStdString() << " after " << noticed.elapsed() << " ms";
    if (row.reopen) row.reopen();
    ASSERT_TRUE(applinks::WaitFor([&] { return Panel(row.panel) == row.reopened; }))
        << Panel(row.panel).toStdString();
    const uint fresh = row.pid();
    EXPECT_NE(fresh, 0u);
    EXPECT_NE(fresh, pid);
  }
  EXPECT_TRUE(w->links.bServerConnected());
  EXPECT_TRUE(w->links.bGpsConnected());
}

// This process's listening sockets.
int ListeningSockets() {
  int listening = 0;
  for (const QString& name : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::System)) {
    int accepts = 0;
    socklen_t size = sizeof accepts;
    if (getsockopt(name.toInt(), SOL_SOCKET, SO_ACCEPTCONN, &accepts, &size) == 0 && accepts)
      ++listening;
  }
  return listening;
}

// Engines killed one after the other under the window: each new engine's
// lines reach the window through the one listener it keeps, and none that
// has gone leaves a listening socket behind.
TEST_F(EngineFaultsTest, EnginesThatComeAndGoLeaveNoListenerBehind) {
  peers::AprsIsServer server;
  Load();
  vars::frmTcp.bReconnectServer = false;
  int listening = -1;
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    const uint pid = ConnectedEnginePid(server.Port());
    ASSERT_NE(pid, 0u);
    KillAtEnd killer{pid};
    ASSERT_TRUE(server.WaitForClientCount(1));
    const QString status = QString("round %1").arg(round);
    server.Inject("N1ABC>APRS,TCPIP*:>" + status.toStdString());
    const auto heard = [&] {
      const StationRecord* r = FindStation(w->stores.Stations(), "TCP", "N1ABC");
      return r && r->Item("Status") == status;
    };
    ASSERT_TRUE(applinks::WaitFor(heard, 10000));
    if (listening < 0) listening = ListeningSockets();
    EXPECT_EQ(ListeningSockets(), listening);
    kbustest::SignalProcess(pid, SIGKILL);  // the test's own server, started for this test
    ASSERT_TRUE(applinks::WaitFor([&] { return !w->links.bServerConnected(); }, 10000));
  }
  EXPECT_EQ(ListeningSockets(), listening);
}

// Servers that cannot be started fail each link with that cause and what to
// check, the link's own text first.
TEST_F(EngineFaultsTest, AServerThatCannotBeStartedSaysSo) {
  ASSERT_EQ(applinks::gBus->Run(TALVERO_EXE, {"/UnregServer"}), 0);
  ASSERT_EQ(applinks::gBus->Run(NIMBREL_EXE, {"/UnregServer"}), 0);
  struct Reregister {
    ~Reregister() {
      applinks::gBus->Run(TALVERO_EXE, {"/RegServer"});
      applinks::gBus->Run(NIMBREL_EXE, {"/RegServer"});
    }
  } reregister;
  Load();
  const struct {
    std::function<void()> open;
    int panel;
    QString text;
    QString server;
  } rows[] = {
      {[&] { ConnectAprsIs(4); }, 2, "APRS server connection failed", "the APRS engine"},
      {[&] {
         vars::commDialog.bConnectSocket = true;
         vars::commDialog.sSocketAddress = "127.0.0.1";
         vars::commDialog.iSocketPort = 4;
         w->tncLink->ConnectAgwEngine();
       },
       1, "TNC connection failed", "the APRS engine"},
      {[&] {
         vars::frmGps.sGPSPort = "COM1";
         vars::frmGps.lGPSBaud = 4800;
         vars::frmGps.bConnect = true;
         w->gpsLink->ConnectGps();
       },
       3, "GPS connection failed", "the GPS reader"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text.toStdString());
    row.open();
    EXPECT_EQ(Panel(row.panel), row.text + ": " + row.server + " could not be started");
  }
  // The system's answer and what to check come in a box that does not wait,
  // one for each server program: the TNC link's failure adds none.
  QList<QMessageBox*> boxes = w->findChildren<QMessageBox*>("NotStarted");
  ASSERT_EQ(boxes.size(), 2);
  for (QMessageBox* box : boxes) {
    EXPECT_TRUE(box->isVisible());
    EXPECT_FALSE(box->isModal());
    EXPECT_TRUE(box->text().contains("The system said: ")) << box->text().toStdString();
    EXPECT_TRUE(box->text().endsWith("Check that scripts/run registered it.")) << box->text().toStdString();
  }
  EXPECT_TRUE(boxes[0]->text().startsWith("The APRS engine (Talvero) could not be started"));
  EXPECT_TRUE(boxes[0]->text().contains("Talvero.Aprsparser")) << boxes[0]->text().toStdString();
  EXPECT_TRUE(boxes[1]->text().startsWith("The GPS reader (Nimbrel) could not be started"));
  // The operator's next try, once the box was closed, adds none either.
  boxes[0]->close();
  rows[0].open();
  EXPECT_EQ(Panel(2), "APRS server connection failed: the APRS engine could not be started");
  int shown = 0;
  for (QMessageBox* box : w->findChildren<QMessageBox*>("NotStarted")) shown += box->isVisible();
  EXPECT_EQ(shown, 1);
}

// An engine that ends under a live link and cannot be started again: the
// reconnects that follow fail one after another, with one box between them.
TEST_F(EngineFaultsTest, ReconnectsToAnEngineThatCannotBeStartedAddNoBoxes) {
  peers::AprsIsServer server;
  Load();
  Link().ReconnectPauseMs = 50;
  vars::frmTcp.bReconnectServer = true;
  vars::frmTcp.iReconnectAttempt = 3;
  const uint pid = ConnectedEnginePid(server.Port());
  ASSERT_NE(pid, 0u);
  ASSERT_EQ(applinks::gBus->Run(TALVERO_EXE, {"/UnregServer"}), 0);
  struct Reregister {
    ~Reregister() { applinks::gBus->Run(TALVERO_EXE, {"/RegServer"}); }
  } reregister;
  kbustest::SignalProcess(pid, SIGKILL);  // the test's own server, started for this test
  // Three attempts on the primary, then no backup: the chain ends.
  ASSERT_TRUE(applinks::WaitFor([&] { return Link().ReconnectCount == 4 && !Link().ReconnectPending(); }))
      << Link().ReconnectCount;
  EXPECT_EQ(Panel(2), "APRS server connection failed: the APRS engine could not be started");
  EXPECT_EQ(w->findChildren<QMessageBox*>("NotStarted").size(), 1);
}

// An engine stopped under a live APRS-IS link, while the server goes on
// sending: once no line has come for the limit, the window asks the engine,
// which does not answer, so the engine is named as the cause, one call limit
// later. The operator may close the link while the window waits for that
// answer: the link then stays closed.
TEST_F(EngineFaultsTest, AnEngineStoppedUnderALiveLinkIsNamedAsTheCause) {
  for (const bool closedMeanwhile : {false, true}) {
    SCOPED_TRACE(closedMeanwhile ? "closed while the engine is asked" : "left alone");
    peers::AprsIsServer server({.keepaliveMs = 200});
    Load();
    constexpr int kSilenceMs = 1500;
    Link().SilenceLimitMs = kSilenceMs;
    Link().ReconnectPauseMs = 600000;  // queued, not run
    vars::frmTcp.bReconnectServer = true;
    vars::frmTcp.iReconnectAttempt = 3;
    const uint pid = ConnectedEnginePid(server.Port());
    ASSERT_NE(pid, 0u);
    KillAtEnd killer{pid};
    ASSERT_TRUE(kbustest::SignalProcess(pid, SIGSTOP));
    QElapsedTimer took;
    took.start();
    // The question runs a nested event loop: the operator's command, run
    // from a timer, comes inside it.
    bool closedWhileAsking = false;
    Link().ShowDialog = [] { vars::frmTcp.bCancel = false; };
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, w.get(), [&] {
      if (!Link().aprstcp.InCall()) return;
      watch.stop();
      closedWhileAsking = true;
      Link().mnuConnectServer_Click();
    });
    if (closedMeanwhile) watch.start(10);
    ASSERT_TRUE(applinks::WaitFor([&] { return Panel(2).startsWith("APRS server connection failed"); }, 30000))
        << Panel(2).toStdString();
    const qint64 failedAfter = took.elapsed();
    EXPECT_TRUE(Panel(2).startsWith("APRS server connection failed: the APRS engine does not answer"))
        << Panel(2).toStdString();
    // The silence limit, then one call limit, and room for a busy machine
    // (the operator's close waits for its own call as well); well before a
    // reconnect's create limit would have named the engine.
    if (!closedMeanwhile) {
        EXPECT_LT(failedAfter, kSilenceMs + kbus::kCallLimitMs + 10000);
    }
    EXPECT_GE(failedAfter, kSilenceMs + kbus::kCallLimitMs - 500);
    applinks::Serve(50);
    EXPECT_FALSE(w->links.bServerConnected());
    EXPECT_FALSE(Link().aprstcp.Holds());
    EXPECT_EQ(Link().ReconnectPending(), !closedMeanwhile);
    EXPECT_EQ(closedWhileAsking, closedMeanwhile);
    EXPECT_EQ(w->findChildren<QMessageBox*>("ServerNotAnswering").size(), 1);
    w.reset();
  }
}

// A window that does not run for longer than the engine waits for it is
// given up: the engine ends the APRS-IS connection, and the window, once it
// runs again, fails the link with that cause and reconnects; it never shows
// "Connected" over a link that carries nothing.
TEST_F(EngineFaultsTest, AWindowGivenUpByTheEngineFailsItsLinkAndReconnects) {
  const kbustest::ShortStuckLimit limit(1500);
  ASSERT_TRUE(limit.Ok());
  peers::AprsIsServer server;
  Load();
  Link().ReconnectPauseMs = 50;
  vars::frmTcp.bReconnectServer = true;
  vars::frmTcp.iReconnectAttempt = 3;
  ConnectAprsIs(server.Port());
  ASSERT_EQ(Panel(2), "Connected to " + At(server.Port()));
  ASSERT_TRUE(server.WaitForClientCount(1));
  // The window's thread does not run while the feed goes on.
  for (int n = 0; n < 100'000; n += 5000) {
    std::string lines;
    for (int i = n; i < n + 5000; ++i) lines += "N0CALL>APRS:>line " + std::to_string(i) + "\r\n";
    server.SendRaw(lines);
  }
  EXPECT_TRUE(server.WaitForClientCount(0, 30000));
  ASSERT_TRUE(applinks::WaitFor([&] { return Panel(2).startsWith("APRS server connection failed"); }))
      << Panel(2).toStdString();
  EXPECT_TRUE(Panel(2).startsWith("APRS server connection failed: the window did not answer for 1.5 s"))
      << Panel(2).toStdString();
  ASSERT_TRUE(applinks::WaitFor([&] { return Panel(2) == "Connected to " + At(server.Port()) + " [1]"; }))
      << Panel(2).toStdString();
  EXPECT_TRUE(server.WaitForClientCount(1));
}

// An engine that was stopped before the window opens its first link: the
// creation ends at its limit with the cause, and the operator is told the
// engine does not answer.
TEST_F(EngineFaultsTest, AnEngineStoppedBeforeTheConnectSaysItDoesNotAnswer) {
  peers::AprsIsServer server;
  Load();
  // Started, and held so that it does not end by itself while stopped.
  kbus::Aprsparser starter;
  const uint pid = kbustest::ServerPid(starter.Object().Server());
  ASSERT_NE(pid, 0u);
  KillAtEnd killer{pid};
  ASSERT_TRUE(kbustest::SignalProcess(pid, SIGSTOP));
  ConnectAprsIs(server.Port());
  EXPECT_TRUE(Panel(2).startsWith("APRS server connection failed: the APRS engine does not answer"))
      << Panel(2).toStdString();
  EXPECT_FALSE(w->links.bServerConnected());
  auto* box = w->findChild<QMessageBox*>("ServerNotAnswering");
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->isVisible());
}
