// The radio link through the AGW choice of the dialog, with direwolf as the
// AGW Packet Engine (audio made by gen_packets, no sound card).
#include <MapControl.h>

#include "DirewolfLink.h"
#include "links/TncLink.h"
#include "links/commDialog.h"
#include "stations/StationKeys.h"

namespace {

// Fixture for the AGW link tests, run against direwolf fed with generated audio.
class TncAgwTest : public applinks::DirewolfLinkTest {
 protected:
  void ConnectThroughTheDialog() {
    // Answers the link dialog for AGW, connects, and waits for the status panel. A failure prints
    // the panel text and direwolf's log.
    AnswerAgwDialog();
    w->mnuConnect->trigger();
    ASSERT_TRUE(applinks::WaitFor([&] { return Panel(1) == "Connected to AGW Packet Engine"; }))
        << Panel(1).toStdString() << direwolf.Log();
    EXPECT_TRUE(w->links.bSocketConnected());
  }

  QString NodeText(const QString& key) const {
    const StationTreeItem n = w->tvStationList->Node(key);
    return n ? n->text(0) : QStringLiteral("<none>");
  }
};

TEST_F(TncAgwTest, StationsHeardByDirewolfAppear) {
  Load();
  // The checks below expect an (r) pushpin for each station, so this flag is set before
  // connecting.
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
    EXPECT_NE(FindStation(w->stores.Stations(), "RF", call), nullptr) << call.toStdString();
    EXPECT_TRUE(bool(w->mpCtrl->map().findPushpin(call + "(r)"))) << call.toStdString();
  }
  // A second connect command disconnects, and the panel and link flags show it.
  w->mnuConnect->trigger();
  EXPECT_EQ(Panel(1), "TNC disconnected");
  EXPECT_FALSE(w->links.bSocketConnected());
  EXPECT_FALSE(w->tncLink->aprs.Holds());
}

TEST_F(TncAgwTest, DirewolfEndingClosesTheLink) {
  Load();
  ConnectThroughTheDialog();
  // Stopping direwolf closes the socket from its side. The link must notice and report it without
  // any command.
  direwolf.Stop();
  ASSERT_TRUE(applinks::WaitFor(
      [&] { return Panel(1) == "AGW connection unexpectedly closed"; }))
      << Panel(1).toStdString();
  EXPECT_FALSE(w->links.bSocketConnected());
  EXPECT_FALSE(w->tncLink->aprs.Holds());
}

}  // namespace
