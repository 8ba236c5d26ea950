// Messages through a loopback APRS-IS server: this window (A, N1AAA) and a
// second Kestrova program (B, N1ABC) with its own program and settings
// folders, connecting at start-up; and a scripted station that repeats a
// numbered message.
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <algorithm>

#include "LinksFixture.h"
#include "messaging/MessageRows.h"
#include "messaging/frmMessage.h"
#include "peers/aprsis_server/AprsIsServer.h"
#include "shell/AprsIsLink.h"

namespace {

class MessagesOverAprsIsTest : public applinks::MainWindowOnBus {
 protected:
  void SetUp() override {
    MainWindowOnBus::SetUp();
    Store("Call", "N1AAA");
    Store("Dest", "APK440");
    Store("WaveFile", ProgramFile("message.wav"));
    WriteProgramFile("message.wav", "RIFF");
    WriteProgramFile("igatepw.txt", Passcode("N1AAA"));
  }

  static QByteArray Passcode(const std::string& call) {
    return QByteArray::fromStdString(call + ":" + std::to_string(peers::AprsIsPasscode(call)) +
                                     "\r\n");
  }

  void ConnectA() {
    Load();
    auto& v = vars::frmTcp;
    v.sServerAddress = "127.0.0.1";
    v.iServerPort = server.Port();
    v.bServerBeacon = false;
    w->tcpLink->ConnectServer();
    ASSERT_TRUE(w->bServerConnected);
  }

  int Received(const std::string& line) {
    const auto lines = server.Received();
    return int(std::count(lines.begin(), lines.end(), line));
  }

  bool Bold(QTreeWidget* list, int i) const { return IsMessageRowBold(list->topLevelItem(i)); }

  peers::AprsIsServer server;
};

TEST_F(MessagesOverAprsIsTest, TwoOperatorsExchangeAMessage) {
  // B: the program itself, call N1ABC, connecting to the server at start-up.
  QTemporaryDir b;
  ASSERT_TRUE(b.isValid());
  {
    QSettings ini(b.filePath("config/Kestrova/Kestrova.ini"), QSettings::IniFormat);
    ini.beginGroup("Settings");
    for (const auto& [key, value] :
         {std::pair{"Call", "N1ABC"}, {"Dest", "APK440"}, {"Region", "1"}, {"AutoTCP", "True"},
          {"PrimaryServer", "127.0.0.1"}, {"ServerBeacon", "False"}})
      ini.setValue(key, value);
    ini.setValue("PrimaryPort", QString::number(server.Port()));
  }
  QDir().mkpath(b.filePath("program"));
  {
    QFile pw(b.filePath("program/igatepw.txt"));
    ASSERT_TRUE(pw.open(QIODevice::WriteOnly));
    pw.write(Passcode("N1ABC"));
  }
  QProcess programB;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("KESTROVA_HOME", b.filePath("program"));
  env.insert("XDG_CONFIG_HOME", b.filePath("config"));
  env.insert("QT_QPA_PLATFORM", "offscreen");
  programB.setProcessEnvironment(env);
  programB.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  programB.start(QStringLiteral(KESTROVA_EXE), {});
  ASSERT_TRUE(programB.waitForStarted(10000));

  ConnectA();
  ASSERT_TRUE(server.WaitForLogins(2, 60000)) << "B did not log in";

  // A sends "hello" to N1ABC on APRS-IS.
  AnswerNextModal([](QWidget* modal) {
    auto* d = qobject_cast<frmMessage*>(modal);
    ASSERT_NE(d, nullptr);
    d->txtTo->setText("N1ABC");
    d->txtMessage->setText("hello");
    if (!d->chkTCP->isChecked()) d->chkTCP->click();
    d->OK_Click();
  });
  w->mnuSendMessage->trigger();
  ASSERT_TRUE(server.WaitForReceived(
      [](const std::string& l) { return l == "N1AAA>APK440,TCPIP*::N1ABC    :hello{1"; }, 10000));
  ASSERT_EQ(w->lvSentList->topLevelItemCount(), 1);

  // B acknowledges; A's sent row loses its bold.
  ASSERT_TRUE(server.WaitForReceived(
      [](const std::string& l) { return l == "N1ABC>APK440,TCPIP*::N1AAA    :ack1"; }, 20000));
  ASSERT_TRUE(applinks::WaitFor([&] { return !Bold(w->lvSentList, 0); }, 10000));

  // B lists it once: asked to end, it writes its inbox.
  programB.terminate();
  ASSERT_TRUE(programB.waitForFinished(20000));
  EXPECT_EQ(programB.exitStatus(), QProcess::NormalExit);
  QFile inbox(b.filePath("program/Inbox.txt"));
  ASSERT_TRUE(inbox.open(QIODevice::ReadOnly)) << QDir(b.filePath("program")).entryList().join(' ').toStdString() << programB.exitCode();
  const QList<QByteArray> lines = inbox.readAll().split('\n');
  ASSERT_EQ(lines.size(), 2);  // one line and the end after its CR LF
  EXPECT_TRUE(lines[0].startsWith("N1AAA#####N1ABC#####")) << lines[0].toStdString();
  EXPECT_TRUE(lines[0].endsWith("#####hello#####1\r")) << lines[0].toStdString();
}

TEST_F(MessagesOverAprsIsTest, ARepeatedMessageIsListedOnceAndAckedEachTime) {
  ConnectA();
  ASSERT_TRUE(server.WaitForLogins(1));
  for (int i = 0; i < 3; ++i) server.Inject("K1ABC>APRS,TCPIP*,qAC,KTEST::N1AAA    :ping{7");
  const std::string ack = "N1AAA>APK440,TCPIP*::K1ABC    :ack7";
  ASSERT_TRUE(applinks::WaitFor([&] { return Received(ack) == 3; }, 10000)) << Received(ack);
  ASSERT_EQ(w->lvMessageList->topLevelItemCount(), 1);
  EXPECT_TRUE(Bold(w->lvMessageList, 0));
  EXPECT_EQ(MessageRowCells(w->lvMessageList->topLevelItem(0))[4], "ping");
  EXPECT_EQ(w->tvMessageBoxes->Node("Inbox")->text(0), "Inbox (1)");
  EXPECT_EQ(sound->played, QStringList{ProgramFile("message.wav")});
}

TEST_F(MessagesOverAprsIsTest, AnAckInTheSameReadAsTheMessageMarksIt) {
  ConnectA();
  ASSERT_TRUE(server.WaitForLogins(1));
  // The server answers the message before it reads anything else; a message
  // after the ack shows when the ack has been handled.
  server.AnswerLine("N1AAA>APK440,TCPIP*::N1ABC    :hello{1",
                    "N1ABC>APRS,TCPIP*,qAC,KTEST::N1AAA    :ack1\r\n"
                    "N1ABC>APRS,TCPIP*,qAC,KTEST::N1AAA    :after the ack");
  ComposeMessage("N1ABC", "hello", false);
  ASSERT_TRUE(applinks::WaitFor([&] { return w->lvMessageList->topLevelItemCount() == 1; }));
  ASSERT_EQ(w->lvSentList->topLevelItemCount(), 1);
  EXPECT_FALSE(Bold(w->lvSentList, 0));
}

}  // namespace
