// Messages over the radio link with direwolf as the AGW Packet Engine: what
// we send is read back from direwolf's transmit log and by decode_aprs; what
// direwolf hears from its audio reaches the inbox and is acknowledged.
#include <QCheckBox>
#include <QLineEdit>
#include <QTreeWidget>

#include "DirewolfLink.h"
#include "messaging/MessageRows.h"
#include "messaging/frmMessage.h"
#include "peers/direwolf/DecodeAprs.h"

namespace {

class MessagesOverRadioTest : public applinks::DirewolfLinkTest {
 protected:
  void SetUp() override {
    DirewolfLinkTest::SetUp();
    Store("Call", "N1AAA");
    Store("Dest", "APK440");
    Store("WaveFile", ProgramFile("message.wav"));
    WriteProgramFile("message.wav", "RIFF");
  }

  // Composes and sends a message on the radio link.
  void Compose(const QString& to, const QString& text) {
    AnswerNextModal([to, text](QWidget* modal) {
      auto* d = qobject_cast<frmMessage*>(modal);
      ASSERT_NE(d, nullptr);
      d->txtTo->setText(to);
      d->txtMessage->setText(text);
      if (!d->chkRF->isChecked()) d->chkRF->click();
      d->OK_Click();
    });
    w->lists.mnuSendMessage()->trigger();
  }

  QStringList Cells(QTreeWidget* list, int i) const {
    return MessageRowCells(list->topLevelItem(i));
  }
  bool Bold(QTreeWidget* list, int i) const { return IsMessageRowBold(list->topLevelItem(i)); }
};

TEST_F(MessagesOverRadioTest, ExchangeWithAStationHeardByDirewolf) {
  Load();
  ConnectToDirewolf();

  // Our message goes out numbered; a decoder we did not write reads it.
  Compose("k1abc", "hello");
  const std::string hello = "N1AAA>APK440,WIDE2-2::K1ABC    :hello{1";
  ASSERT_TRUE(direwolf.WaitForLog(hello, 30000)) << direwolf.Log();
  const auto decoded = peers::DecodeAprs::Decode({hello});
  ASSERT_EQ(decoded.count(hello), 1u);
  EXPECT_NE(decoded.at(hello).find("APRS Message 1 for \"K1ABC\""), std::string::npos)
      << decoded.at(hello);
  ASSERT_EQ(w->lists.lvSentList()->topLevelItemCount(), 1);
  EXPECT_TRUE(Bold(w->lists.lvSentList(), 0));
  Compose("K1ABC", "second");
  ASSERT_TRUE(direwolf.WaitForLog("N1AAA>APK440,WIDE2-2::K1ABC    :second{2", 30000));

  // The station answers three times and acknowledges our first message.
  const std::string answer = "K1ABC>APRS,WIDE1-1::N1AAA    :hello back{42";
  ASSERT_TRUE(direwolf.Play({answer, answer, answer, "K1ABC>APRS::N1AAA    :ack1",
                             "K1ABC>APRS::N1AAA    :odd#####text{43"}));
  const std::string ack = "N1AAA>APK440,WIDE2-2::K1ABC    :ack42";
  ASSERT_TRUE(applinks::WaitFor([&] { return Transmitted(ack) >= 3; }, 30000)) << direwolf.Log();
  ASSERT_TRUE(
      applinks::WaitFor([&] { return w->lists.lvMessageList()->topLevelItemCount() == 2; }, 20000))
      << direwolf.Log();
  ASSERT_TRUE(direwolf.WaitForLog("N1AAA>APK440,WIDE2-2::K1ABC    :ack43", 30000));
  const QStringList first = Cells(w->lists.lvMessageList(), 0);
  EXPECT_EQ(first[0], "K1ABC");
  EXPECT_EQ(first[1], "N1AAA");
  EXPECT_EQ(first[4], "hello back");
  EXPECT_EQ(first[5], "42");
  EXPECT_TRUE(Bold(w->lists.lvMessageList(), 0));
  EXPECT_EQ(w->lists.UnreadMessageCount(), 2);
  EXPECT_EQ(w->lists.tvMessageBoxes()->Node("Inbox")->text(0), "Inbox (2)");
  EXPECT_EQ(Panel(4), "New Message");
  EXPECT_EQ(sound->played, QStringList({ProgramFile("message.wav"), ProgramFile("message.wav")}));
  EXPECT_FALSE(Bold(w->lists.lvSentList(), 0));  // acknowledged
  EXPECT_TRUE(Bold(w->lists.lvSentList(), 1));   // still waiting

  // Closed and started again: the rows, their order and the waiting state
  // come back; the text holding the separator reads back whole.
  w->mnuConnect->trigger();
  w->close();
  w.reset();
  Load();
  ASSERT_EQ(w->lists.lvMessageList()->topLevelItemCount(), 2);
  EXPECT_EQ(Cells(w->lists.lvMessageList(), 0)[4], "hello back");
  EXPECT_EQ(Cells(w->lists.lvMessageList(), 1)[4], "odd#####text");
  EXPECT_EQ(Cells(w->lists.lvMessageList(), 1)[5], "43");
  EXPECT_FALSE(Bold(w->lists.lvMessageList(), 0));
  ASSERT_EQ(w->lists.lvSentList()->topLevelItemCount(), 2);
  EXPECT_EQ(Cells(w->lists.lvSentList(), 0)[4], "hello");
  EXPECT_FALSE(Bold(w->lists.lvSentList(), 0));
  EXPECT_EQ(Cells(w->lists.lvSentList(), 1)[4], "second");
  EXPECT_TRUE(Bold(w->lists.lvSentList(), 1));
  EXPECT_EQ(w->lists.tvMessageBoxes()->Node("Sent")->text(0), "Sent Items (2)");
}

}  // namespace
