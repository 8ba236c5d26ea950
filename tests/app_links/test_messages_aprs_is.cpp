// Messages through a loopback APRS-IS server: this window (A, N1AAA) and a
// second Kestrova program (B, N1ABC) with its own program and settings
// folders, connecting at start-up; a scripted station that repeats a
// numbered message; a server that acknowledges in the pass that reads the
// message; and two windows exchanging messages across restarts.
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "LinksFixture.h"
#include "messaging/MessageRows.h"
#include "messaging/frmMessage.h"
#include "peers/aprsis_server/AprsIsServer.h"
#include "links/AprsIsLink.h"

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

  void ConnectA() { Connect(server.Port()); }

  // Starts the window and connects it to the server at 127.0.0.1:port.
  void Connect(quint16 port) {
    Load();
    auto& v = vars::frmTcp;
    v.sServerAddress = "127.0.0.1";
    v.iServerPort = port;
    v.bServerBeacon = false;
    w->tcpLink->ConnectServer();
    ASSERT_TRUE(w->links.bServerConnected());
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
  w->lists.mnuSendMessage()->trigger();
  ASSERT_TRUE(server.WaitForReceived(
      [](const std::string& l) { return l == "N1AAA>APK440,TCPIP*::N1ABC    :hello{1"; }, 10000));
  ASSERT_EQ(w->lists.lvSentList()->topLevelItemCount(), 1);

  // B acknowledges; A's sent row loses its bold.
  ASSERT_TRUE(server.WaitForReceived(
      [](const std::string& l) { return l == "N1ABC>APK440,TCPIP*::N1AAA    :ack1"; }, 20000));
  ASSERT_TRUE(applinks::WaitFor([&] { return !Bold(w->lists.lvSentList(), 0); }, 10000));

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
  ASSERT_EQ(w->lists.lvMessageList()->topLevelItemCount(), 1);
  EXPECT_TRUE(Bold(w->lists.lvMessageList(), 0));
  EXPECT_EQ(MessageRowCells(w->lists.lvMessageList()->topLevelItem(0))[4], "ping");
  EXPECT_EQ(w->lists.tvMessageBoxes()->Node("Inbox")->text(0), "Inbox (1)");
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
  ASSERT_TRUE(
      applinks::WaitFor([&] { return w->lists.lvMessageList()->topLevelItemCount() == 1; }));
  ASSERT_EQ(w->lists.lvSentList()->topLevelItemCount(), 1);
  EXPECT_FALSE(Bold(w->lists.lvSentList(), 0));
}

// ---------------------------------------------------------------- two windows
//
// Window A is this test's; window B is this test program run again as a
// program of its own (its own private bus and Talvero), playing the second
// window's part below. Both are on the loopback relay server.

constexpr char kPeerFolder[] = "KESTROVA_PEER_FOLDER";
constexpr char kPeerPort[] = "KESTROVA_PEER_PORT";
constexpr char kPeerRun[] = "KESTROVA_PEER_RUN";

// The rows of a message file as "To/From: text {id}" (inbox: "From/To"),
// with " waiting" for a bold sent row.
QStringList FileRows(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {"<no " + path + ">"};
  QStringList rows;
  for (const QString& line : QString::fromUtf8(f.readAll()).split("\r\n", Qt::SkipEmptyParts)) {
    const QStringList c = line.split("#####");
    rows << c.value(0) + "/" + c.value(1) + ": " + c.value(4) + " {" + c.value(5) + "}" +
                (c.value(6) == "bold" ? " waiting" : "");
  }
  return rows;
}

// A list of the window in the same form; `sent` marks its bold rows.
QStringList ListRows(QTreeWidget* list, bool sent) {
  QStringList rows;
  for (QTreeWidgetItem* item : MessageRows(list)) {
    const QStringList c = MessageRowCells(item);
    rows << c[0] + "/" + c[1] + ": " + c[4] + " {" + c[5] + "}" +
                (sent && IsMessageRowBold(item) ? " waiting" : "");
  }
  return rows;
}

// Every number is acknowledged exactly as received, the reply-ack form too:
// on APRS-IS whatever the compose dialog chose last, with no number of its
// own, and never listed.
TEST_F(MessagesOverAprsIsTest, EveryNumberIsAcknowledgedAsReceived) {
  vars::frmMessage.bSendRF = false;
  vars::frmMessage.bSendTCP = false;
  ConnectA();
  ASSERT_TRUE(server.WaitForLogins(1));
  const std::pair<std::string, std::string> cases[] = {
      {"Hi{42", "ack42"}, {"Hello{W1}", "ackW1}"}, {"Reply{AB}7", "ackAB}7"}};
  for (const auto& [message, ack] : cases)
    server.Inject("W1AW>APRS,TCPIP*,qAC,KTEST::N1AAA    :" + message);
  for (const auto& [message, ack] : cases) {
    const std::string line = "N1AAA>APK440,TCPIP*::W1AW     :" + ack;
    EXPECT_TRUE(applinks::WaitFor([&] { return Received(line) == 1; }, 10000)) << message;
  }
  ASSERT_TRUE(
      applinks::WaitFor([&] { return w->lists.lvMessageList()->topLevelItemCount() == 3; }));
  const auto lines = server.Received();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find(":ack") != std::string::npos; }),
            3);
  EXPECT_EQ(w->lists.lvSentList()->topLevelItemCount(), 0);
  ASSERT_TRUE(w->close());
  QFile sent(ProgramFile("Sent.txt"));
  if (sent.open(QIODevice::ReadOnly)) {
    EXPECT_FALSE(sent.readAll().contains("ack")) << "an acknowledgement was listed";
  }
  EXPECT_EQ(FileRows(ProgramFile("Inbox.txt")),
            QStringList({"W1AW/N1AAA: Hi {42}", "W1AW/N1AAA: Hello {W1}}",
                         "W1AW/N1AAA: Reply {AB}7}"}));
}

TEST_F(MessagesOverAprsIsTest, TwoWindowsExchangeAcrossRestarts) {
  QTemporaryDir b;
  ASSERT_TRUE(b.isValid());
  auto startB = [&](int run) {
    auto peer = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kPeerFolder, b.path());
    env.insert(kPeerPort, QString::number(server.Port()));
    env.insert(kPeerRun, QString::number(run));
    peer->setProcessEnvironment(env);
    peer->setProcessChannelMode(QProcess::ForwardedChannels);
    peer->start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=MessagesOverAprsIsTest.DISABLED_SecondWindow",
                 "--gtest_also_run_disabled_tests"});
    EXPECT_TRUE(peer->waitForStarted(10000));
    return peer;
  };
  // Window A goes on serving its events while B runs.
  auto endsWell = [](QProcess& peer) {
    return applinks::WaitFor([&] { return peer.state() == QProcess::NotRunning; }, 90000) &&
           peer.exitStatus() == QProcess::NormalExit && peer.exitCode() == 0;
  };
  auto restartA = [&] {
    ASSERT_TRUE(w->close());
    w.reset();
    vars::frmMessage = frmMessageVars();  // a new run numbers from 1 again
    ConnectA();
  };

  ConnectA();
  std::unique_ptr<QProcess> peer = startB(1);
  ASSERT_TRUE(server.WaitForLogins(2, 60000)) << "B did not log in";

  // A message each way, each acknowledged at once; B's is a reply.
  ComposeMessage("N1BBB", "hello", false);
  ASSERT_TRUE(applinks::WaitFor(
      [&] {
        return w->lists.lvMessageList()->topLevelItemCount() == 1 &&
               !Bold(w->lists.lvSentList(), 0);
      },
      60000));
  // A station that never answers.
  ComposeMessage("N1ZZZ", "anyone there?", false);
  // B ends; A's next message finds nobody to answer it.
  ASSERT_TRUE(endsWell(*peer));
  ComposeMessage("N1BBB", "are you back?", false);

  // Both start again; the waiting message, sent again, is answered late.
  restartA();
  peer = startB(2);
  ASSERT_TRUE(server.WaitForLogins(4, 60000)) << "B did not log in again";
  ASSERT_EQ(w->lists.lvSentList()->topLevelItemCount(), 3);
  w->lists.lvSentList()->topLevelItem(2)->setSelected(true);
  w->lists.mnuMsgSendAgain()->trigger();
  ASSERT_TRUE(endsWell(*peer));
  ASSERT_TRUE(
      applinks::WaitFor([&] { return w->lists.lvMessageList()->topLevelItemCount() == 2; }));

  const QStringList sentA = {"N1BBB/N1AAA: hello {1}", "N1ZZZ/N1AAA: anyone there? {2} waiting",
                             "N1BBB/N1AAA: are you back? {3}"};
  const QStringList inboxA = {"N1BBB/N1AAA: hi back {1}", "N1BBB/N1AAA: welcome back {1}"};
  EXPECT_EQ(ListRows(w->lists.lvSentList(), true), sentA);
  EXPECT_EQ(ListRows(w->lists.lvMessageList(), false), inboxA);
  ASSERT_TRUE(w->close());
  EXPECT_EQ(FileRows(ProgramFile("Sent.txt")), sentA);
  EXPECT_EQ(FileRows(ProgramFile("Inbox.txt")), inboxA);
  EXPECT_EQ(FileRows(b.filePath("Sent.txt")),
            QStringList({"N1AAA/N1BBB: hi back {1}", "N1AAA/N1BBB: welcome back {1}"}));
  EXPECT_EQ(FileRows(b.filePath("Inbox.txt")),
            QStringList({"N1AAA/N1BBB: hello {1}", "N1AAA/N1BBB: are you back? {3}"}));
}

// Window B of the test above: N1BBB, its program folder kept between its
// two runs. First run: replies to A's first message. Second run: waits for
// A's message sent again, then sends one of its own. Each run ends once its
// own message is acknowledged.
TEST_F(MessagesOverAprsIsTest, DISABLED_SecondWindow) {
  const QString folder = qEnvironmentVariable(kPeerFolder);
  if (folder.isEmpty()) GTEST_SKIP() << "run by TwoWindowsExchangeAcrossRestarts";
  qputenv("KESTROVA_HOME", folder.toUtf8());
  Store("Call", "N1BBB");
  {
    QFile pw(folder + "/igatepw.txt");
    ASSERT_TRUE(pw.open(QIODevice::WriteOnly));
    pw.write(Passcode("N1BBB"));
  }
  Connect(quint16(qEnvironmentVariableIntValue(kPeerPort)));
  const bool first = qEnvironmentVariableIntValue(kPeerRun) == 1;
  QTreeWidget* inbox = w->lists.lvMessageList();
  QTreeWidget* sent = w->lists.lvSentList();
  ASSERT_TRUE(applinks::WaitFor([&] { return inbox->topLevelItemCount() == 2 - first; }, 60000));
  if (first) {
    inbox->topLevelItem(0)->setSelected(true);
    AnswerNextModal([](QWidget* modal) {
      auto* d = qobject_cast<frmMessage*>(modal);
      ASSERT_NE(d, nullptr);
      ASSERT_EQ(d->txtTo->text(), "N1AAA");
      d->txtMessage->setText("hi back");
      d->chkTCP->setChecked(true);
      d->OK_Click();
    });
    w->lists.mnuMsgReply()->trigger();
  } else {
    ComposeMessage("N1AAA", "welcome back", false);
  }
  ASSERT_EQ(sent->topLevelItemCount(), 2 - first);
  ASSERT_TRUE(applinks::WaitFor([&] { return !Bold(sent, 1 - first); }, 30000));
  ASSERT_TRUE(w->close());
}

}  // namespace
