// Reports sent by hand over the radio link with direwolf as the AGW Packet
// Engine (and APRS-IS on a loopback server): the lines in direwolf's
// transmit log are read by decode_aprs.
#include <MapControl.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <cmath>

#include "DirewolfLink.h"
#include "messaging/ReportCommands.h"
#include "messaging/ReportVars.h"
#include "messaging/frmObject.h"
#include "messaging/frmPosition.h"
#include "messaging/frmStatus.h"
#include "messaging/frmWeather.h"
#include "peers/aprsis_server/AprsIsServer.h"
#include "peers/direwolf/DecodeAprs.h"
#include "links/AprsIsLink.h"

namespace {

class ReportsOverRadioTest : public applinks::DirewolfLinkTest {
 protected:
  // Base set-up comes first. The test then stops at once if decode_aprs is missing, and resets the
  // report variables. Call and Dest are stored before Load, so every packet starts "N1AAA>APK440".
  // Direwolf is connected only after the window exists.
  void SetUp() override {
    DirewolfLinkTest::SetUp();
    ASSERT_TRUE(peers::DecodeAprs::Missing().empty()) << peers::DecodeAprs::Missing();
    vars::ResetReportVars();
    Store("Call", "N1AAA");
    Store("Dest", "APK440");
    Load();
    ConnectToDirewolf();
  }
  void TearDown() override {
    // Dialogs still open at the end of a test are deleted before the base tear-down runs.
    if (PositionDialog()) delete PositionDialog();
    if (ObjectDialog()) delete ObjectDialog();
    DirewolfLinkTest::TearDown();
  }

  // Waits for the transmitted line that begins with `prefix` and decodes it.
  std::string SentAndDecoded(const std::string& prefix) {
    // A failed wait only records a failure. The method still goes on and returns whatever
    // TransmittedLine finds for the prefix.
    EXPECT_TRUE(direwolf.WaitForLog(prefix, 30000)) << direwolf.Log();
    const std::string line = TransmittedLine(prefix);
    const auto decoded = peers::DecodeAprs::Decode({line});
    // Decode returns results keyed by line. A line it could not decode gives "<not decoded>", so
    // the callers' find checks fail and print the text instead of at() throwing.
    return decoded.count(line) ? line + "\n" + decoded.at(line) : line + "\n<not decoded>";
  }
};

TEST_F(ReportsOverRadioTest, PositionPickedOnTheMapGoesOutOnRadioAndAprsIs) {
  peers::AprsIsServer server;
  vars::frmTcp.sServerAddress = "127.0.0.1";
  vars::frmTcp.iServerPort = server.Port();
  // The server beacon is off, so the only line the server receives from this client is the
  // hand-sent report.
  vars::frmTcp.bServerBeacon = false;
  w->tcpLink->ConnectServer();
  ASSERT_TRUE(w->links.bServerConnected());
  w->mnuSendPosition->trigger();
  frmPosition* d = PositionDialog();
  ASSERT_NE(d, nullptr);
  // Each click toggles its box. The checks further down need the report to go out both by radio
  // and to the server.
  d->chkRF->click();
  d->chkTCP->click();
  w->mpCtrl->setMousePointer(0);
  // Pointer mode 0 plus the PinPoint tool make the next canvas click fill the dialog's latitude
  // and longitude.
  d->ToolbarButton("PinPoint")->trigger();
  mapctl::MapDocument& map = w->mpCtrl->map();
  const mapctl::Location target = map.location(48.25, 11.5, 0);
  QTest::mouseClick(w->mpCtrl->canvas(), Qt::LeftButton, {},
                    QPoint(map.locationToX(target), map.locationToY(target)));
  const double lat = d->txtLat->text().toDouble(), lon = d->txtLon->text().toDouble();
  EXPECT_NEAR(lat, 48.25, 1.5);  // a pixel of the whole-world view
  EXPECT_NEAR(lon, 11.5, 1.5);
  // The picked latitude must be rounded to five decimals: 48.123456 would fail, 48.12346 passes.
  EXPECT_EQ(lat, std::round(lat * 1e5) / 1e5);
  d->txtPower->setText("25");
  d->txtHeight->setText("20");
  d->txtGain->setText("3");
  d->txtDir->setText("90");
  d->cboSymbol->setCurrentIndex(9);  // Car
  d->txtComment->setText("picked");
  d->OK_Click();

  const std::string text = SentAndDecoded("N1AAA>APK440,WIDE2-2:!");
  // The same information field reaches the APRS-IS server.
  const std::string radio = TransmittedLine("N1AAA>APK440,WIDE2-2:!");
  // Everything after the first ':' of the radio line must reach the server unchanged, with only
  // the path replaced by TCPIP*.
  const std::string info = radio.substr(radio.find(':') + 1);
  EXPECT_TRUE(server.WaitForReceived(
      [&](const std::string& l) { return l == "N1AAA>APK440,TCPIP*:" + info; }, 10000))
      << info;
  EXPECT_NE(text.find("Position, normal car"), std::string::npos) << text;
  // The decoder shows 25 W, height 20, 3 dBi, and direction 90 as E.
  EXPECT_NE(text.find("25 W height=20 3dBi E"), std::string::npos) << text;
  // Degrees and minutes of the picked point, as the decoder prints them.
  const auto dm = [](double v, int width) {
    // Degrees are zero-padded to the width, and minutes get 7 characters with 4 decimals. For
    // example, 48.25 gives "48 15.0000" and 11.5 gives "011 30.0000".
    const int deg = int(std::floor(std::abs(v)));
    return QString("%1 %2").arg(deg, width, 10, QChar('0')).arg((std::abs(v) - deg) * 60, 7, 'f', 4, QChar('0'));
  };
  const std::string where = ("N " + dm(lat, 2) + ", E " + dm(lon, 3)).toStdString();
  // The last two characters are dropped, so the match does not depend on the final minute digits.
  EXPECT_NE(text.find(where.substr(0, where.size() - 2)), std::string::npos) << where << "\n" << text;
}

TEST_F(ReportsOverRadioTest, ObjectActiveThenCancelled) {
  // Pass 0 fills in the object and sends it live. Pass 1 changes only the state, and the killed
  // line still names LEADER.
  for (int state : {0, 1}) {
    w->mnuSendObject->trigger();
    frmObject* d = ObjectDialog();
    ASSERT_NE(d, nullptr);
    // The box is clicked only when unchecked, because the dialog may keep its state between
    // passes.
    if (!d->chkRF->isChecked()) d->chkRF->click();
    if (state == 0) {
      d->txtName->setText("leader");
      d->txtLat->setText("51.5");
      d->txtLon->setText("-0.25");
      d->cboSymbol->setCurrentIndex(1);
    }
    d->cboState->setCurrentIndex(state);
    d->OK_Click();
  }
  const std::string live = SentAndDecoded("N1AAA>APK440,WIDE2-2:;LEADER   *");
  EXPECT_NE(live.find("Object, \"LEADER\""), std::string::npos) << live;
  // 51.5 is 51° 30' N and -0.25 is 0° 15' W.
  EXPECT_NE(live.find("N 51 30.0000, W 000 15.0000"), std::string::npos) << live;
  const std::string killed = SentAndDecoded("N1AAA>APK440,WIDE2-2:;LEADER   _");
  EXPECT_NE(killed.find("Killed Object, \"LEADER\""), std::string::npos) << killed;
  // The UTC day, hour and minute.
  const std::string stamp = killed.substr(std::string("N1AAA>APK440,WIDE2-2:;LEADER   _").size(), 7);
  const QDateTime utc = QDateTime::currentDateTimeUtc();
  EXPECT_EQ(stamp.substr(0, 2), utc.toString("dd").toStdString()) << stamp;
  EXPECT_EQ(stamp.back(), 'z');
}

TEST_F(ReportsOverRadioTest, StatusAndWeather) {
  // The answer is registered before the menu item is triggered, because the modal status dialog
  // blocks the trigger until it is answered.
  AnswerNextModal([](QWidget* m) {
    auto* d = qobject_cast<frmStatus*>(m);
    ASSERT_NE(d, nullptr);
    d->chkRF->click();
    d->txtStatus->setText("On the air");
    d->OK_Click();
  });
  w->mnuSendStatus->trigger();
  const std::string status = SentAndDecoded("N1AAA>APK440,WIDE2-2:>");
  EXPECT_NE(status.find("Status Report\nOn the air"), std::string::npos) << status;

  AnswerNextModal([](QWidget* m) {
    auto* d = qobject_cast<frmWeather*>(m);
    ASSERT_NE(d, nullptr);
    d->chkRF->click();
    d->txtDir->setText("220");
    d->txtSpeed->setText("4");
    d->txtGust->setText("5");
    d->txtTemp->setText("-5");
    d->txtHumidity->setText("50");
    d->txtPressure->setText("9900");
    d->OK_Click();
  });
  w->mnuSendWeather->trigger();
  const std::string weather = SentAndDecoded("N1AAA>APK440,WIDE2-2:_");
  EXPECT_NE(weather.find("wind 4.0 mph, direction 220, gust 5, temperature -5"), std::string::npos)
      << weather;
  EXPECT_NE(weather.find("humidity 50"), std::string::npos) << weather;
}

}  // namespace
