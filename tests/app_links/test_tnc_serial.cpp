// A fake TNC on a pseudo-terminal through the real engine: the dialog is
// answered, the command files go out, monitor lines become stations,
// disconnect restores the TNC.
#include <MapControl.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QTreeWidget>

#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "LinksFixture.h"
#include "common/PtyDevice.h"
#include "peers/loopback/Loopback.h"
#include "map/MapPushpins.h"
#include "map/frmGpsPanel.h"
#include "messaging/MessageRows.h"
#include "links/GpsLink.h"
#include "links/RawDataWindows.h"
#include "links/SerialPorts.h"
#include "links/TncLink.h"
#include "links/commDialog.h"
#include "map/LinkState.h"
#include "stations/StationKeys.h"

namespace {

// Fixture that puts a fake TNC on a pseudo-terminal and connects to it through the real link
// dialog.
class TncSerialTest : public applinks::MainWindowOnBus {
 protected:
  QString PtyPath() const { return QString::fromStdString(tnc.Path()); }

  // Answers the link dialog with the serial TNC on the pty at 9600 baud.
  void AnswerSerialDialog(bool gps = false) {
    // Index 0 of the connection choice is the serial TNC; index 1 selects the socket, as the
    // dialog-refusal test shows. chkAdd is set so the heard stations get pushpins.
    AnswerNextModal([this, gps](QWidget* modal) {
      auto* d = qobject_cast<commDialog*>(modal);
      ASSERT_NE(d, nullptr);
      d->cboConnect->setCurrentIndex(0);
      d->cboSerialPort->setEditText(PtyPath());
      d->cboSerialBaud->setCurrentText("9600");
      d->chkTncGps->setChecked(gps);
      d->chkAdd->setChecked(true);
      d->HandleCommand("Connect");
    });
  }

  QString NodeText(const QString& key) const {
    const StationTreeItem n = w->tvStationList->Node(key);
    return n ? n->text(0) : QStringLiteral("<none>");
  }

  // An empty path means no pty could be made, so each test that needs one asserts this first.
  ktest::FakeDevice tnc;
};

TEST_F(TncSerialTest, ConnectReceiveAndDisconnect) {
  ASSERT_FALSE(tnc.Path().empty());
  // LF-only lines go out one by one; the empty line is dropped.
  WriteProgramFile("tncsettings.txt", "MYCALL N0CALL\n\nMONITOR ON\n");
  // Sent on disconnect after the same byte, with its CRLF line ends turned into single CRs.
  WriteProgramFile("originalsettings.txt", "MONITOR OFF\r\nCONV\r\n");
  Load();
  EXPECT_EQ(Panel(1), "TNC not connected");
  AnswerSerialDialog();
  w->mnuConnect->trigger();
  EXPECT_EQ(Panel(1), "Connected to port " + PtyPath() + " at 9600bps");
  EXPECT_TRUE(w->links.bSerialConnected());
  EXPECT_EQ(tnc.ReceiveUntil("MONITOR ON\r"), "\x03MYCALL N0CALL\rMONITOR ON\r");

  // The filter drops one station; one tracked station moves.
  vars::frmFilter.bRFFilterOn = true;
  // Calls matching N9* are rejected. N9REJ must reach no record, node or pushpin, yet it still
  // shows in the raw window.
  FilterTexts.RF.Set("rfFilterReject", "N9*");
  vars::frmFilter.bRFTracked = false;  // else only tracked stations would pass
  vars::frmMain.bShowTrackLine = true;
  // K1ABC is tracked. Its two lower-case reports, at 4903.50N and then 4904.50N, must leave one
  // breadcrumb and one line.
  TrackedStations.RF.Set("K1ABC", "K1ABC");
  const QStringList lines = {"N0CALL>APRS,WIDE1-1:!4903.50N/07201.75W-Test comment",
                             "N1CALL>APRS:!/5L!!<*e7>7P[",
                             "N0CALL-9>T2SP0W,WIDE2-2:`c51!f?>/]\"3x}=",
                             "n2low>APRS:=4903.50N/07201.75W>lower case",
                             "N9REJ>APRS:!4903.50N/07201.75W-rejected",
                             "k1abc>APRS:!4903.50N/07201.75W-",
                             "k1abc>APRS:!4904.50N/07201.75W>",
                             // Its raw line comes after every event of the line before.
                             "N0CALL>APRS:>end"};
  // A TNC prompt line comes first. The raw window's count and text must hold only the packet
  // lines, so the prompt is not among them.
  tnc.Send(("cmd:\r\n" + lines.join("\r\n") + "\r\n").toStdString());
  ASSERT_TRUE(applinks::WaitFor([&] {
    return w->RawData->TncLoaded() && w->RawData->Tnc()->LineCount() == lines.size();
  })) << NodeText("RF").toStdString();
  // Five positions; the last line is a status of N0CALL, whose events follow
  // its raw line.
  EXPECT_TRUE(applinks::WaitFor([&] { return NodeText("RF") == "RF reports (6)"; }))
      << NodeText("RF").toStdString();
  EXPECT_EQ(NodeText("RFPositions"), "Positions (5)");
  // Each station must have its node with the Lat and Received details, a record, and an (r)
  // pushpin. The pushpin's symbol must match the record's, and its note must start with the
  // source.
  for (const QString call : {"N0CALL", "N1CALL", "N0CALL-9", "n2low", "k1abc"}) {
    SCOPED_TRACE(call.toStdString());
    const QString station = StationNodeKey("RFPositions", call);
    EXPECT_EQ(NodeText(station), call);
    EXPECT_TRUE(w->tvStationList->Exists(DetailNodeKey(station, "Lat")));
    EXPECT_TRUE(w->tvStationList->Exists(DetailNodeKey(station, "Received")));
    const StationRecord* r = FindStation(w->stores.Stations(), "RF", call);
    ASSERT_NE(r, nullptr);
    mapctl::Pushpin pin = w->mpCtrl->map().findPushpin(call + "(r)");
    ASSERT_TRUE(bool(pin));
    EXPECT_EQ(pin.symbol(), SymbolNumber(r->Item("Symbol")));
    EXPECT_TRUE(pin.note().startsWith("RF, "));
  }
  EXPECT_EQ(FindStation(w->stores.Stations(), "RF", "N9REJ"), nullptr);
  EXPECT_FALSE(w->tvStationList->Exists(StationNodeKey("RFPositions", "N9REJ")));
  EXPECT_FALSE(bool(w->mpCtrl->map().findPushpin("N9REJ(r)")));
  // The tracked station left a breadcrumb and a line.
  mapctl::Pushpin crumb = w->mpCtrl->map().findPushpin("k1abc(r)*");
  ASSERT_TRUE(bool(crumb));
  EXPECT_EQ(w->stores.TrackPins()["RF"]["K1ABC"], QList<mapctl::Pushpin>({crumb}));
  EXPECT_EQ(w->stores.TrackLines()["RF"]["K1ABC"].size(), 1);
  // The live pin moved to the second fix: 49 degrees plus 4.50 minutes is 49 + 4.5 / 60 = 49.075.
  EXPECT_NEAR(w->mpCtrl->map().findPushpin("k1abc(r)").location().latitude(), 49.075, 1e-9);
  // Every line, the rejected one too, in the TNC Data window and the last in the box.
  EXPECT_EQ(w->RawData->Tnc()->Text(), lines.join("\r\n") + "\r\n");
  // The packet box shows the last line received.
  EXPECT_EQ(w->txtPacket->text(), lines.last());

  // The disconnect sends the stored original settings back to the TNC.
  w->mnuConnect->trigger();
  EXPECT_EQ(Panel(1), "TNC disconnected");
  EXPECT_FALSE(w->links.bSerialConnected());
  EXPECT_FALSE(w->tncLink->aprs.Holds());
  EXPECT_EQ(tnc.ReceiveUntil("CONV\r"), "\x03MONITOR OFF\rCONV\r");
}

TEST_F(TncSerialTest, AnAckTheTncHearsAtOnceMarksTheMessage) {
  // Own call and destination for outgoing messages.
  Store("Call", "N1AAA");
  Store("Dest", "APK440");
  Load();
  AnswerSerialDialog();
  w->mnuConnect->trigger();
  ASSERT_TRUE(w->links.bSerialConnected());
  // The TNC hears the answer as soon as the information field is written;
  // a message after the ack shows when the ack has been handled.
  std::thread station([this] {
    tnc.ReceiveUntil(":N1ABC    :hello{1\r");
    tnc.Send("N1ABC>APRS,WIDE1-1::N1AAA    :ack1\r\nN1ABC>APRS::N1AAA    :after the ack\r\n");
  });
  // Sent with an ack requested. Once the message list holds one row, the second message has been
  // handled, and so has the ack before it.
  ComposeMessage("N1ABC", "hello", true);
  station.join();
  ASSERT_TRUE(
      applinks::WaitFor([&] { return w->lists.lvMessageList()->topLevelItemCount() == 1; }));
  ASSERT_EQ(w->lists.lvSentList()->topLevelItemCount(), 1);
  // A sent row that is no longer bold is the test's sign that the ack matched.
  EXPECT_FALSE(IsMessageRowBold(w->lists.lvSentList()->topLevelItem(0)));
}

TEST_F(TncSerialTest, AutoConnectWithGpsSendsTheStoredSentenceAndRate) {
  ASSERT_FALSE(tnc.Path().empty());
  // Stored so that Load() alone connects to the pty with TNC GPS on. Rate list position 15 stands
  // for 60 seconds, as the rate table test also shows.
  Store("SerialAutoConnect", "True");
  Store("AutoConnectType", "True");
  Store("SerialPort", PtyPath());
  Store("LastBaudRate", "9600");
  Store("TncGps", "True");
  Store("SentenceIndex", "1");
  Store("UpdateRateIndex", "15");
  Load();  // no "tncsettings.txt": not even the command-mode byte for it
  EXPECT_EQ(Panel(1), "Connected to port " + PtyPath() + " at 9600bps");
  EXPECT_EQ(GpsFixInterval, 60);
  // Only the GPS commands follow the byte, ending with the stored rate, LTM 60.
  EXPECT_EQ(tnc.ReceiveUntil("LTM 60\r"), "\x03GBAUD 4800\rGPSTEXT $GPRMC\rLTMH OFF\rLTM 60\r");

  // A speed set while connected is cleared on disconnect, and the rate is reset with LTM 0.
  AppSettings.Set("Speed", "12");
  w->tncLink->ToggleTncConnection();
  EXPECT_EQ(Panel(1), "TNC disconnected");
  EXPECT_EQ(AppSettings.Item("Speed"), "");
  EXPECT_EQ(tnc.ReceiveUntil("LTM 0\r"), "\x03LTM 0\r");
}

TEST_F(TncSerialTest, ATncThatGoesAwayEndsTheLinkAndSaysSo) {
  ASSERT_FALSE(tnc.Path().empty());
  Load();
  // TNC GPS is on, so the hang-up must also drop the fix and the speed.
  AnswerSerialDialog(true);
  w->mnuConnect->trigger();
  ASSERT_TRUE(w->links.bSerialConnected());
  w->fix.SetValidFix(true);
  AppSettings.Set("Speed", "12");
  // The fake TNC hangs up, and the link notices without any command.
  tnc.HangUp();
  ASSERT_TRUE(applinks::WaitFor([&] { return !w->tncLink->aprs.Holds(); }));
  EXPECT_EQ(Panel(1), "TNC connection failed: the serial port stopped working (check the cable and the TNC)");
  EXPECT_FALSE(w->links.bSerialConnected());
  EXPECT_FALSE(w->fix.bValidFix());
  EXPECT_EQ(AppSettings.Item("Speed"), "");
  // The next toggle offers a new connect rather than a disconnect.
  applinks::ModalAnswer* dialog =
      AnswerNextModal([](QWidget* m) { static_cast<QDialog*>(m)->reject(); });
  // The dialog is rejected here, which leaves the failure text in the panel.
  w->mnuConnect->trigger();
  EXPECT_EQ(dialog->ClassName(), "commDialog");
  EXPECT_EQ(Panel(1), "TNC connection failed: the serial port stopped working (check the cable and the TNC)");
}

TEST_F(TncSerialTest, AFailedConnectSaysWhyAndWhatToCheck) {
  ASSERT_FALSE(tnc.Path().empty());
  quint16 closedPort;
  {
    // The port is read and the listener destroyed at the end of the block, leaving a port where
    // nothing listens.
    peers::Listener gone;
    closedPort = gone.Port();
  }
  // another program holds the port
  const int holder = ::open(tnc.Path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
  // A path that does not exist. The third row instead uses the program folder, which exists but is
  // not a serial port.
  const QString missing = ProgramFile("no-such-tty");
  const struct {
    const char* what;
    bool agw;
    QString port;
    QString text;
  } rows[] = {
      {"busy", false, PtyPath(),
       "TNC connection failed: Device or resource busy (another program uses the port: close it there first)"},
      {"missing", false, missing,
       "TNC connection failed: No such file or directory (check the port name and that the TNC is plugged in)"},
      {"not a serial port", false, ProgramFolder(),
       "TNC connection failed: Not a serial port (check the port name: it must be a serial port)"},
      {"no AGW Packet Engine", true, QString::number(closedPort),
       "AGW connection failed: no connection (check the address and port, and that the AGW Packet Engine runs)"},
  };
  Load();
  // The dialog variables are set directly and the connect is called without the dialog. Each
  // failure must leave both link flags down.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    auto& d = vars::commDialog;
    d.bConnectSocket = r.agw;
    d.sSocketAddress = "127.0.0.1";
    d.iSocketPort = r.agw ? r.port.toInt() : 8000;
    d.sSerialPort = r.port;
    d.lLastBaudRate = 9600;
    if (r.agw)
      w->tncLink->ConnectAgwEngine();
    else
      w->tncLink->ConnectSerialTnc();
    ASSERT_TRUE(applinks::WaitFor([&] { return Panel(1) == r.text; })) << Panel(1).toStdString();
    EXPECT_FALSE(w->links.bSerialConnected());
    EXPECT_FALSE(w->links.bSocketConnected());
    EXPECT_FALSE(w->tncLink->aprs.Holds());
  }
  ::close(holder);
}

TEST_F(TncSerialTest, EachDialogOffersItsOwnLastBaudRate) {
  ASSERT_FALSE(tnc.Path().empty());
  // The shared list position holds the GPS's choice (saved last).
  Store("SerialPort", PtyPath());
  // The TNC's last rate is 1200 and the GPS's is 4800, while BaudIndex holds the GPS choice. Each
  // dialog must still offer its own rate.
  Store("LastBaudRate", "1200");
  Store("BaudIndex", "2");
  Store("GPSBaud", "4800");
  Load();
  QString offered;
  AnswerNextModal([&](QWidget* modal) {
    auto* d = qobject_cast<commDialog*>(modal);
    ASSERT_NE(d, nullptr);
    offered = d->cboSerialBaud->currentText();
    d->HandleCommand("Connect");  // Enter
  });
  w->mnuConnect->trigger();
  EXPECT_EQ(offered, "1200");
  EXPECT_EQ(Panel(1), "Connected to port " + PtyPath() + " at 1200bps");
  // The GPS dialog, built on the same link state, offers its own 4800.
  frmGps gps(w->links, w.get());
  EXPECT_EQ(gps.cboBaud->currentText(), "4800");
}

TEST_F(TncSerialTest, DialogRefusesAPortTheGpsUsesAndABadSocketPort) {
  ASSERT_FALSE(tnc.Path().empty());
  Load();
  // The GPS is marked as connected on the pty, so the TNC dialog must refuse that port.
  w->links.SetGpsConnected(true);
  vars::frmGps.sGPSPort = PtyPath();
  commDialog d(w->links, w.get());
  // Another name of the same device is the same port.
  const QString other = PtyPath().replace("/dev/", "/dev/./");
  d.cboSerialPort->setEditText(other);
  d.cboSerialBaud->setCurrentText("9600");
  applinks::ModalAnswer* box = AnswerNextModal([](QWidget* m) { static_cast<QDialog*>(m)->accept(); });
  d.HandleCommand("Connect");
  EXPECT_EQ(box->Text(), "You are already connected to GPS on " + other + "!");
  EXPECT_EQ(box->Title(), "Kestrova");
  // Result 0 and no stored baud show that the dialog was not accepted.
  EXPECT_EQ(d.result(), 0);
  EXPECT_EQ(vars::commDialog.lSerialBaud, 0);

  d.cboConnect->setCurrentIndex(1);
  // A port with letters is refused with a box and left as typed. 8001 is then accepted, storing
  // the socket choice, the port and the baud taken from the serial combo.
  d.txtSocketPort->setText("80x");
  box = AnswerNextModal([](QWidget* m) { static_cast<QDialog*>(m)->accept(); });
  d.HandleCommand("Connect");
  EXPECT_TRUE(box->Answered());
  EXPECT_EQ(vars::commDialog.lSerialBaud, 0);
  EXPECT_EQ(d.txtSocketPort->text(), "80x");
  d.txtSocketPort->setText("8001");
  d.HandleCommand("Connect");
  EXPECT_EQ(vars::commDialog.lSerialBaud, 9600);
  EXPECT_TRUE(vars::commDialog.bConnectSocket);
  EXPECT_EQ(vars::commDialog.iSocketPort, 8001);
}

TEST(TncGpsRate, FromTheListPosition) {
  // Positions up to 10 are seconds as they stand. Above that the steps grow: 11 is 20, 15 is 60,
  // 19 is 100, 20 is 150 and 23 is 300.
  const std::pair<int, int> cases[] = {{0, 0}, {1, 1}, {10, 10}, {11, 20}, {15, 60},
                                       {19, 100}, {20, 150}, {23, 300}};
  for (auto [index, seconds] : cases) EXPECT_EQ(TncGpsUpdateRate(index), seconds) << index;
}

}  // namespace

namespace {

TEST(SerialPorts, NamesStandForTheirDevices) {
  // COMn maps to /dev/ttyS(n-1), in either case, so COM12 is ttyS11. Bare tty names get /dev/ in
  // front and full paths stay as they are. COM0, the empty string and a/b all give an empty
  // string.
  const std::pair<const char*, const char*> cases[] = {
      {"COM1", "/dev/ttyS0"}, {"com12", "/dev/ttyS11"}, {"ttyUSB7", "/dev/ttyUSB7"},
      {"/dev/serial/by-id/none", "/dev/serial/by-id/none"}, {"COM0", ""}, {"", ""},
      {"a/b", ""}};
  for (auto [text, device] : cases) {
    const QString canonical = CanonicalSerialPort(text);
    // An existing device may resolve through links; a missing one stays as named.
    if (QFileInfo::exists(device))
      EXPECT_EQ(canonical, QFileInfo(device).canonicalFilePath()) << text;
    else
      EXPECT_EQ(canonical, device) << text;
  }
}

TEST(SerialPorts, TheDialogOffersThePortsThatExist) {
  LinkState links;
  commDialog d(links);
  // The dialog must offer exactly what AvailableSerialPorts returns, in the same order. Each entry
  // must exist and belong to one of the four device families.
  QStringList offered;
  for (int i = 0; i < d.cboSerialPort->count(); ++i) offered << d.cboSerialPort->itemText(i);
  EXPECT_EQ(offered, AvailableSerialPorts());
  for (const QString& port : offered) {
    EXPECT_TRUE(QFileInfo::exists(port)) << port.toStdString();
    EXPECT_TRUE(port.startsWith("/dev/ttyS") || port.startsWith("/dev/ttyUSB") ||
                port.startsWith("/dev/ttyACM") || port.startsWith("/dev/serial/by-id/"));
  }
}

}  // namespace
