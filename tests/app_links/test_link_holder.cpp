// The link holder against the real engine: calls, events that release the
// object inside a call, status order, the connect guard.
#include <QComboBox>
#include <QLineEdit>
#include <QTcpServer>

#include "LinksFixture.h"
#include "bus/Proxies.h"
#include "core/EngineLink.h"
#include "peers/agw_fake/AgwFake.h"
#include "links/AprsIsLink.h"
#include "links/TncLink.h"
#include "links/commDialog.h"

namespace {

using Holder = EngineLink<kbus::Aprsparser, talvero::IAprsparserEvents>;

// Releases the holder's object from inside the first ReportRawData.
struct ReleasingSink : talvero::IAprsparserEvents {
  // Set after the holder is built, because the holder needs the sink first.
  Holder* holder = nullptr;
  int raw = 0;
  void ReportRawData(talvero::Text) override {
    ++raw;
    // Releasing here means the object goes away while Call is still running on it.
    holder->Release();
  }
};

TEST(LinkHolder, ACallTellsWhetherAnEventReleasedTheObject) {
  ReleasingSink sink;
  QStringList status;
  // The second argument receives the status texts that calls pass, such as "before" below.
  Holder holder(&sink, [&](const QString& t) { status << t; });
  sink.holder = &holder;
  holder.Create();
  ASSERT_TRUE(holder.Holds());
  // A call without events keeps the object.
  EXPECT_TRUE(holder.Call([](kbus::Aprsparser& o) { o.GetTimeZoneBias(); }, "before"));
  EXPECT_EQ(status, QStringList{"before"});
  // FeedPacket delivers its events inside the call; the first releases.
  EXPECT_FALSE(holder.Call([](kbus::Aprsparser& o) { o.FeedPacket("N0CALL>APRS:>hello"); }));
  EXPECT_EQ(sink.raw, 1);
  EXPECT_FALSE(holder.Holds());
  // Calling with nothing held is a run-time error.
  EXPECT_THROW(holder.Call([](kbus::Aprsparser&) {}), RuntimeError);
}

TEST(LinkHolder, AHolderDestroyedInsideItsOwnCallEndsTheCallSafely) {
  // Deletes the holder from inside the call's first event.
  struct DeletingSink : talvero::IAprsparserEvents {
    Holder* holder = nullptr;
    // std::exchange clears the pointer before deleting, so a second event finds nullptr and
    // deletes nothing, since deleting a null pointer does nothing.
    void ReportRawData(talvero::Text) override { delete std::exchange(holder, nullptr); }
  };
  DeletingSink sink;
  // Allocated on the heap because the sink deletes it; nothing else owns it.
  auto* holder = new Holder(&sink, {});
  sink.holder = holder;
  holder->Create();
  // The second FeedPacket runs after the holder is gone. Call must still return false and end
  // without using the deleted holder.
  EXPECT_FALSE(holder->Call([](kbus::Aprsparser& o) {
    o.FeedPacket("N0CALL>APRS:>first");
    o.FeedPacket("N0CALL>APRS:>second");
  }));
  // A null pointer here shows that the delete ran.
  EXPECT_EQ(sink.holder, nullptr);
}

TEST(LinkHolder, AFailingCallThrowsWhileTheObjectIsHeld) {
  // A plain events object with no overrides serves as a sink that ignores every event.
  talvero::IAprsparserEvents sink;
  Holder holder(&sink, {});
  holder.Create();
  // Opening /dev/null as a serial TNC fails inside the engine. Call turns that into RuntimeError
  // while the object stays held, unlike the release cases above.
  EXPECT_THROW(holder.Call([](kbus::Aprsparser& o) { o.OpenSerialTnc("/dev/null", 9600, "xxxx"); }),
               RuntimeError);
  EXPECT_TRUE(holder.Holds());
}

TEST(LinkHolder, OnlyOneConnectAtATime) {
  talvero::IAprsparserEvents sink;
  Holder holder(&sink, {});
  {
    // BeginConnect returns a guard that tests true when it won. While that guard lives,
    // Connecting() is true and any further BeginConnect returns a false guard.
    auto first = holder.BeginConnect();
    ASSERT_TRUE(first);
    EXPECT_TRUE(holder.Connecting());
    EXPECT_FALSE(holder.BeginConnect());
  }
  // Leaving the scope destroys the guard and clears the connecting state, so a new connect can
  // begin.
  EXPECT_FALSE(holder.Connecting());
  EXPECT_TRUE(holder.BeginConnect());
}

class TncLinkTest : public applinks::MainWindowOnBus {};

// A loopback port where nothing listens.
quint16 ClosedPort() {
  // Listening on port 0 lets the system pick a free loopback port. Closing the server leaves that
  // port with nothing listening on it.
  QTcpServer s;
  s.listen(QHostAddress::LocalHost, 0);
  const quint16 port = s.serverPort();
  s.close();
  return port;
}

TEST_F(TncLinkTest, AgwToAClosedPortEndsFailedAndReleased) {
  Load();
  vars::commDialog.sSocketAddress = "127.0.0.1";
  vars::commDialog.iSocketPort = ClosedPort();
  w->tncLink->ConnectAgwEngine();
  const QString failed = "AGW connection failed: no connection (check the address and port, and that the AGW Packet Engine runs)";
  // The AGW connect fails asynchronously and reports through an event, so the test waits on the
  // panel text.
  ASSERT_TRUE(applinks::WaitFor([&] { return Panel(1) == failed; })) << Panel(1).toStdString();
  EXPECT_FALSE(w->tncLink->aprs.Holds());
  EXPECT_FALSE(w->links.bSocketConnected());
  // Nothing writes over the event's text afterwards. The engine's reader
  // events have no order with anything the test could wait for: a while for
  // a late one to show.
  applinks::Serve(200);
  EXPECT_EQ(Panel(1), failed);
}

// An AGW Packet Engine on a fixed loopback port above 32767, whatever the
// machine's ephemeral range: the first free one of a few.
class HighPortAgw {
 public:
  HighPortAgw() {
    // Tries eight fixed ports in turn and keeps the first socket that both binds and listens.
    for (quint16 port = 47321; port < 47329; ++port) {
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      const sockaddr_in address = peers::LoopbackAddress(port);
      if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, 8) == 0) {
        fd_ = fd;
        port_ = port;
        return;
      }
      const int error = errno;
      ::close(fd);
      // Any error other than the port being in use ends the search with Port() still 0, which
      // makes the test below skip.
      if (error != EADDRINUSE) return;
    }
  }
  ~HighPortAgw() {
    if (fd_ >= 0) ::close(fd_);
  }
  quint16 Port() const { return port_; }  // 0: none was free

  bool Accept(int ms = 5000) {
    pollfd p{fd_, POLLIN, 0};
    // Returns false without accepting when there is no listening socket or no connection arrives
    // within ms.
    if (fd_ < 0 || ::poll(&p, 1, ms) <= 0) return false;
    client_ = peers::Connection(::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC));
    return client_.Valid();
  }
  // True when a whole frame came within `ms`.
  bool ReadFrame(int ms = 5000) {
    // Reads the 36-byte header first, then builds a frame from it to learn the data length, and
    // requires exactly that many more bytes.
    const auto header = client_.ReceiveExactly(36, ms);
    return header && client_.ReceiveExactly(peers::AgwFrame{*header, {}}.Length(), ms);
  }
  bool Send(std::string_view bytes) { return client_.Send(bytes); }

 private:
  int fd_ = -1;
  quint16 port_ = 0;
  peers::Connection client_;
};

TEST_F(TncLinkTest, AutoConnectToAPortAbove32767AndAPeerThatLies) {
  HighPortAgw agw;
  // Skips rather than fails when all eight ports are busy.
  if (agw.Port() == 0) GTEST_SKIP() << "no free loopback port above 32767";
  ASSERT_GT(agw.Port(), 32767);
  Store("SerialAutoConnect", "True");
  Store("AutoConnectType", "False");
  Store("SocketAddress", "127.0.0.1");
  Store("SocketPort", QString::number(agw.Port()));
  Load();
  // The stored port, above 32767, must come back unchanged in the integer field.
  EXPECT_EQ(vars::commDialog.iSocketPort, agw.Port());
  ASSERT_TRUE(agw.Accept());
  ASSERT_TRUE(agw.ReadFrame());  // the monitor request
  ASSERT_TRUE(applinks::WaitFor([&] { return Panel(1) == "Connected to AGW Packet Engine"; }))
      << Panel(1).toStdString();
  // A header announcing 4 GiB of data is no frame: the link fails at once.
  ASSERT_TRUE(agw.Send(peers::AgwFrameBytes('U', "N0CALL", "APRS", "", 0xFFFFFFFFu)));
  ASSERT_TRUE(applinks::WaitFor([&] {
    return Panel(1) == "AGW connection failed: connection lost (check that the AGW Packet Engine still runs)";
  })) << Panel(1).toStdString();
  // The oversized header ends the link entirely and releases the engine object.
  EXPECT_FALSE(w->links.bSocketConnected());
  EXPECT_FALSE(w->tncLink->aprs.Holds());
}

TEST_F(TncLinkTest, PortOutsideOneTo65535IsNeverOpened) {
  Load();
  // Covers zero, a negative port and ports above 65535. 65536 + 8000 would become 8000 if cut to
  // 16 bits.
  for (const qint32 port : {0, -1, 65536, 65536 + 8000}) {
    SCOPED_TRACE(port);
    vars::commDialog.sSocketAddress = "127.0.0.1";
    vars::commDialog.iSocketPort = port;
    // The generation counter advances whenever an engine object is made, so an unchanged value
    // shows none was created for a refused port.
    const quint64 generation = w->tncLink->aprs.Generation();
    w->tncLink->ConnectAgwEngine();
    EXPECT_EQ(Panel(1), "TNC connection failed");
    EXPECT_FALSE(w->tncLink->aprs.Holds());
    EXPECT_EQ(w->tncLink->aprs.Generation(), generation) << "an engine object was made";
  }
}

TEST_F(TncLinkTest, DialogTakesSocketPortsFrom1To65535) {
  Load();
  struct Case {
    QString text;
    qint32 port;  // 0: refused
  };
  // " 65535 " shows that surrounding spaces are accepted, and "80x" shows that trailing text is
  // refused.
  const Case cases[] = {{"1", 1},     {"44063", 44063}, {" 65535 ", 65535}, {"0", 0},
                        {"65536", 0}, {"-8000", 0},     {"80x", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    // Both values are reset before each case so a refused port can be seen to leave them
    // untouched.
    vars::commDialog.iSocketPort = 8000;
    vars::commDialog.lSerialBaud = 0;
    commDialog d(w->links, w.get());
    // Index 1 selects the socket connection in the dialog.
    d.cboConnect->setCurrentIndex(1);
    d.txtSocketPort->setText(c.text);
    if (c.port != 0) {
      d.HandleCommand("Connect");
      EXPECT_EQ(vars::commDialog.iSocketPort, c.port);
      // An accepted port also sets the serial baud to 9600, which is what lets the connect go
      // ahead.
      EXPECT_EQ(vars::commDialog.lSerialBaud, 9600);
    } else {
      // A refused port shows a modal box. This answer accepts the box and records its text.
      applinks::ModalAnswer* box =
          AnswerNextModal([](QWidget* m) { static_cast<QDialog*>(m)->accept(); });
      d.HandleCommand("Connect");
      EXPECT_EQ(box->Text(), "The socket port must be a number from 1 to 65535!");
      EXPECT_EQ(vars::commDialog.iSocketPort, 8000);
      EXPECT_EQ(vars::commDialog.lSerialBaud, 0);
    }
  }
}

TEST_F(TncLinkTest, ASecondConnectWhileTheDialogIsOpenIsRefused) {
  Load();
  int dialogs = 0;
  w->tncLink->ShowDialog = [&] {
    ++dialogs;
    // The operator presses Connect again while the first one is running.
    w->tncLink->ToggleTncConnection();
    w->tncLink->ConnectSerialTnc();
    // A zero baud ends the first connect as cancelled.
    vars::commDialog.lSerialBaud = 0;
  };
  w->mnuConnect->trigger();
  EXPECT_EQ(dialogs, 1);
  EXPECT_FALSE(w->tncLink->aprs.Holds());
  EXPECT_EQ(Panel(1), "TNC not connected");
}

TEST_F(TncLinkTest, CancellingTheDialogChangesNothing) {
  Load();
  // Rejecting the modal dialog must leave the baud at 0 and make no engine object.
  AnswerNextModal([](QWidget* d) { static_cast<QDialog*>(d)->reject(); });
  w->mnuConnect->trigger();
  EXPECT_EQ(vars::commDialog.lSerialBaud, 0);
  EXPECT_FALSE(w->tncLink->aprs.Holds());
  EXPECT_EQ(Panel(1), "TNC not connected");
}

TEST_F(TncLinkTest, ASerialPortThatCannotOpenFailsTheConnect) {
  Load();
  // A path in the program folder that does not exist, so opening it fails with "No such file or
  // directory".
  vars::commDialog.sSerialPort = ProgramFile("no-such-port");
  vars::commDialog.lLastBaudRate = 9600;
  w->tncLink->ConnectSerialTnc();
  EXPECT_EQ(Panel(1),
            "TNC connection failed: No such file or directory (check the port name and that the TNC is plugged in)");
  EXPECT_FALSE(w->links.bSerialConnected());
  EXPECT_FALSE(w->tncLink->aprs.Holds());
}

}  // namespace

namespace {

TEST_F(TncLinkTest, ThePopUpConnectTogglesTheRadioLinkOnTheRfRootOnly) {
  Load();
  int dialogs = 0, serverDialogs = 0;
  w->tncLink->ShowDialog = [&] {
    ++dialogs;
    vars::commDialog.lSerialBaud = 0;
  };
  w->tcpLink->ShowDialog = [&] {
    ++serverDialogs;
    vars::frmTcp.bCancel = true;
  };
  // With no node selected, the pop-up's Connect does nothing.
  w->mnuPopupConnect->trigger();  // nothing selected
  w->tvStationList->setCurrentItem(w->tvStationList->Node("TCP"));
  w->mnuPopupConnect->trigger();  // the APRS-IS link's own
  EXPECT_EQ(serverDialogs, 1);
  w->tvStationList->setCurrentItem(w->tvStationList->Node("RFPositions"));
  // The RF positions folder is not the RF root, so no TNC dialog opens.
  w->mnuPopupConnect->trigger();
  EXPECT_EQ(dialogs, 0);
  w->tvStationList->setCurrentItem(w->tvStationList->Node("RF"));
  w->mnuPopupConnect->trigger();
  EXPECT_EQ(dialogs, 1);
  // The toolbar's TNC button opens the same dialog as the RF root's pop-up.
  w->ConnectMenuItem("mnuTbConnectTNC")->trigger();
  EXPECT_EQ(dialogs, 2);
}

}  // namespace
