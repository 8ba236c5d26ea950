// The radio link through the AGW choice of the dialog, with direwolf as the
// AGW Packet Engine (audio made by gen_packets, no sound card).
#include <MapControl.h>

#include <QComboBox>
#include <QLineEdit>

#include "LinksFixture.h"
#include "peers/direwolf/Direwolf.h"
#include "shell/TncLink.h"
#include "shell/commDialog.h"
#include "stations/StationKeys.h"

namespace {

class TncAgwTest : public applinks::MainWindowOnBus {
 protected:
  void SetUp() override {
    MainWindowOnBus::SetUp();
    ASSERT_TRUE(direwolf.Error().empty()) << direwolf.Error();
  }

  void ConnectThroughTheDialog() {
    AnswerNextModal([this](QWidget* modal) {
      auto* d = qobject_cast<commDialog*>(modal);
      ASSERT_NE(d, nullptr);
      d->cboConnect->setCurrentIndex(1);
      d->txtSocketAddress->setText("127.0.0.1");
      d->txtSocketPort->setText(QString::number(direwolf.AgwPort()));
      d->HandleCommand("Connect");
    });
    w->mnuConnect->trigger();
    ASSERT_TRUE(applinks::WaitFor([&] { return Panel(1) == "Connected to AGW Packet Engine"; }))
        << Panel(1).toStdString() << direwolf.Log();
    EXPECT_TRUE(w->bSocketConnected);
  }

  // Plays a marker until it comes back, so direwolf monitors for us.
  void WaitUntilMonitoring() {
    const std::string marker = "N0CALL>APRS:>monitoring";
    for (int attempt = 0; attempt < 10; ++attempt) {
      ASSERT_TRUE(direwolf.Play({marker}));
      if (applinks::WaitFor([&] { return w->txtPacket->text() == QString::fromStdString(marker); },
                            3000))
        return;
    }
    FAIL() << "no monitored frame came back:\n" << direwolf.Log();
  }

  QString NodeText(const QString& key) const {
    const StationTreeItem n = w->tvStationList->Node(key);
    return n ? n->text(0) : QStringLiteral("<none>");
  }

  peers::Direwolf direwolf{KESTROVA_LOOPBACK_BIND};
};

TEST_F(TncAgwTest, StationsHeardByDirewolfAppear) {
  Load();
  vars::commDialog.bAddRFSymbol = true;
  ConnectThroughTheDialog();
  WaitUntilMonitoring();
  ASSERT_TRUE(direwolf.Play({"N0CALL>APRS,WIDE1-1:!4903.50N/07201.75W-Test comment",
                             "N0CALL-9>T2SP0W,WIDE2-2:`c51!f?>/]\"3x}=",
                             "N2AGW>APRS:=4903.50N/07201.75W>over AGW"}));
  // direwolf's own status beacon is listed too: count the positions.
  ASSERT_TRUE(
      applinks::WaitFor([&] { return NodeText("RFPositions") == "Positions (3)"; }, 20000))
      << NodeText("RFPositions").toStdString() << direwolf.Log();
  for (const QString call : {"N0CALL", "N0CALL-9", "N2AGW"}) {
    EXPECT_NE(FindStation(w->Stations, "RF", call), nullptr) << call.toStdString();
    EXPECT_TRUE(bool(w->mpCtrl->map().findPushpin(call + "(r)"))) << call.toStdString();
  }
  w->mnuConnect->trigger();
  EXPECT_EQ(Panel(1), "TNC disconnected");
  EXPECT_FALSE(w->bSocketConnected);
  EXPECT_FALSE(w->tncLink->aprs.Holds());
}

TEST_F(TncAgwTest, DirewolfEndingClosesTheLink) {
  Load();
  ConnectThroughTheDialog();
  direwolf.Stop();
  ASSERT_TRUE(applinks::WaitFor(
      [&] { return Panel(1) == "AGW connection unexpectedly closed"; }))
      << Panel(1).toStdString();
  EXPECT_FALSE(w->bSocketConnected);
  EXPECT_FALSE(w->tncLink->aprs.Holds());
}

}  // namespace
