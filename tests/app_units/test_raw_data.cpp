#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTimer>

#include "common/FullFileSystem.h"
#include "core/SaveFailures.h"
#include "core/Settings.h"
#include "links/RawDataWindows.h"
#include "shell/frmMain.h"
#include "UnitSupport.h"

#include <gtest/gtest.h>


namespace {

QByteArray ReadBytes(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return "<missing>";
  return f.readAll();
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// The texts of the log-failure boxes up, which are then closed.
QStringList LogFailureTexts() {
  QStringList texts;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(w);
    if (!box || box->objectName() != "LogFailureBox" || !box->isVisible()) continue;
    EXPECT_FALSE(box->isModal());
    texts << box->text();
  }
  return texts;
}

class RawDataTest : public testing::Test {
 protected:
  void SetUp() override {
    TakeSaveFailures();
    ASSERT_TRUE(dir_.isValid());
    AppSettings.RemoveAll();
    AppSettings.Set("TNCLog", "");
    AppSettings.Set("TCPLog", "");
    AppSettings.Set("LogTcpData", "True");
  }
  void TearDown() override {
    AppSettings.RemoveAll();
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "LogFailureBox") delete w;
    TakeSaveFailures();
  }
  QString File(const QString& name) const { return dir_.path() + "/" + name; }

  QTemporaryDir dir_;
  RawDataWindows windows_{nullptr};
};

TEST_F(RawDataTest, AppendsLinesAndLogsThemAsTheyArrive) {
  AppSettings.Set("TNCLog", File("tnc.log"));
  WriteBytes(File("tnc.log"), "old run\r\n");
  EXPECT_FALSE(windows_.TncLoaded());
  windows_.TncRawData("K1ABC>APRS:!4903.50N/07201.75W-first");
  ASSERT_TRUE(windows_.TncLoaded());
  frmTnc* w = windows_.Tnc();
  EXPECT_FALSE(w->isVisible());  // loaded hidden
  EXPECT_EQ(w->windowTitle(), "TNC Data");
  // Written before the next line comes, replacing the old file.
  EXPECT_EQ(ReadBytes(File("tnc.log")), "K1ABC>APRS:!4903.50N/07201.75W-first\r\n");
  w->AddTNCData("W1XYZ>APRS:>status \u00e9");
  EXPECT_EQ(w->Text(), "K1ABC>APRS:!4903.50N/07201.75W-first\r\nW1XYZ>APRS:>status \u00e9\r\n");
  EXPECT_TRUE(w->txtTNCData->document()->isEmpty());  // hidden: nothing laid out
  w->show();
  EXPECT_EQ(w->txtTNCData->blockCount(), 2);
  EXPECT_EQ(w->txtTNCData->textCursor().position(), w->txtTNCData->document()->characterCount() - 1);
  EXPECT_EQ(ReadBytes(File("tnc.log")), w->Text().toUtf8());

  // The exit write leaves the same file.
  windows_.UnloadAll();
  EXPECT_EQ(ReadBytes(File("tnc.log")),
            "K1ABC>APRS:!4903.50N/07201.75W-first\r\nW1XYZ>APRS:>status \xc3\xa9\r\n");
}

TEST_F(RawDataTest, NoLogWithoutSettingOrLines) {
  WriteBytes(File("tcp.log"), "kept");
  AppSettings.Set("TCPLog", File("tcp.log"));
  windows_.TncRawData("K1ABC>APRS:>no log");  // "TNCLog" empty
  windows_.TcpData();                         // loaded, but no line
  windows_.UnloadAll();
  EXPECT_EQ(ReadBytes(File("tcp.log")), "kept");
  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files), QStringList({"tcp.log"}));
}

TEST_F(RawDataTest, LogTcpDataIsReadAtEachLine) {
  AppSettings.Set("TCPLog", File("tcp.log"));
  struct {
    const char* setting;
    bool kept;
  } cases[] = {{"True", true}, {"false", false}, {"1", true}, {"0", false},
               {"yes", false}, {"", false},      {"TRUE", true}};
  QString expected;
  int n = 0;
  for (const auto& c : cases) {
    AppSettings.Set("LogTcpData", c.setting);
    EXPECT_EQ(LogTcpDataOn(), c.kept) << c.setting;
    const QString line = QString("N0CALL>APRS:>line %1").arg(++n);
    windows_.TcpRawData(line);
    if (c.kept) expected += line + "\r\n";
  }
  EXPECT_EQ(windows_.TcpData()->Text(), expected);
  EXPECT_EQ(ReadBytes(File("tcp.log")), expected.toUtf8());
}

TEST_F(RawDataTest, SettingChangedMidRunStartsTheNewFileWithTheWholeText) {
  windows_.TncRawData("A>B:1");
  AppSettings.Set("TNCLog", File("a.log"));
  windows_.TncRawData("A>B:2");
  EXPECT_EQ(ReadBytes(File("a.log")), "A>B:1\r\nA>B:2\r\n");
  AppSettings.Set("TNCLog", File("b.log"));
  windows_.TncRawData("A>B:3");
  EXPECT_EQ(ReadBytes(File("b.log")), "A>B:1\r\nA>B:2\r\nA>B:3\r\n");
  // Changed again after the last line: the exit write follows the setting.
  AppSettings.Set("TNCLog", File("c.log"));
  windows_.UnloadAll();
  EXPECT_EQ(ReadBytes(File("c.log")), "A>B:1\r\nA>B:2\r\nA>B:3\r\n");
}

TEST_F(RawDataTest, LogInMissingFolderIsToldAtOnceAndNotedAtExit) {
  const QString path = File("missing/tcp.log");
  AppSettings.Set("TCPLog", path);
  MessageBoxes boxes;
  windows_.TcpRawData("A>B:1");
  windows_.TcpRawData("A>B:2");  // lines keep coming in
  EXPECT_EQ(windows_.TcpData()->LineCount(), 2);
  // Told at once, in a box that waits for no answer, and only once.
  const QStringList told = LogFailureTexts();
  ASSERT_EQ(told.size(), 1);
  EXPECT_TRUE(told[0].contains(path)) << told[0].toStdString();
  EXPECT_TRUE(told[0].contains("No such file or directory")) << told[0].toStdString();
  // At exit it is noted, with the reason, for the close to tell.
  windows_.UnloadAll();
  const QList<SaveFailure> failures = TakeSaveFailures();
  ASSERT_EQ(failures.size(), 1);
  EXPECT_EQ(failures[0].what, "Failed to save tcp log to " + path);
  EXPECT_TRUE(failures[0].reason.contains("No such file or directory")) << failures[0].reason.toStdString();
  EXPECT_EQ(boxes.Texts(), QStringList());
}

// The log of a last run, on a disk filled behind it.
class RawDataOnFullDisk : public RawDataTest {
 protected:
  void SetUp() override {
    RawDataTest::SetUp();
    if (!disk.Mounted()) GTEST_SKIP() << "no file system of its own can be mounted here";
    disk.Fill("tcp.log", old);
  }
  FullFileSystem disk;
  const QString path = disk.Path() + "/tcp.log";
  const QByteArray old = QByteArray("N0OLD>APRS:>a line of the last run\r\n").repeated(150);
};

// A disk that fills up while lines come: the log never loses what it held
// nor ends on a cut line, the first failure is told once, and the log
// catches up when there is room again.
TEST_F(RawDataOnFullDisk, NeverShortensTheLogWhichCatchesUpWhenThereIsRoom) {
  AppSettings.Set("TCPLog", path);
  QByteArray text;
  int n = 0;
  auto feed = [&](int count) {
    for (int i = 0; i < count; ++i, ++n) {
      const QString line = QString("S%1>APRS,TCPIP*:>%2").arg(n, 5, 10, QChar('0')).arg(QString(60, 'z'));
      windows_.TcpRawData(line);
      text += line.toUtf8() + "\r\n";
    }
    QCoreApplication::processEvents();  // the flush after a burst
  };
  feed(10);
  EXPECT_EQ(ReadBytes(path), old);  // the old run stays whole
  QStringList told = LogFailureTexts();
  ASSERT_EQ(told.size(), 1);
  EXPECT_TRUE(told[0].contains(path) && told[0].contains("No space left on device")) << told[0].toStdString();

  disk.Free();
  feed(1);
  EXPECT_EQ(ReadBytes(path), text);  // every line of the run, none lost

  const qsizetype before = text.size();
  disk.FillUp();
  feed(300);
  const QByteArray during = ReadBytes(path);
  EXPECT_GE(during.size(), before);
  EXPECT_LT(during.size(), text.size());
  EXPECT_TRUE(text.startsWith(during));
  EXPECT_TRUE(during.endsWith("\r\n"));  // whole lines only
  EXPECT_EQ(LogFailureTexts().size(), 1);  // once per run

  disk.Free();
  feed(1);
  EXPECT_EQ(ReadBytes(path), text);
  windows_.UnloadAll();
  EXPECT_EQ(ReadBytes(path), text);
  EXPECT_TRUE(TakeSaveFailures().isEmpty());
}

// The exit write on a disk that is still full leaves the old log as it was
// and notes the reason.
TEST_F(RawDataOnFullDisk, AnExitWriteLeavesTheOldLogWhole) {
  for (int i = 0; i < 50; ++i) windows_.TcpRawData(QString("S%1>APRS:>after the disk filled").arg(i));
  AppSettings.Set("TCPLog", path);  // named only now: the exit write is the first
  windows_.UnloadAll();
  EXPECT_EQ(ReadBytes(path), old);
  const QList<SaveFailure> failures = TakeSaveFailures();
  ASSERT_EQ(failures.size(), 1);
  EXPECT_EQ(failures[0].what, "Failed to save tcp log to " + path);
  EXPECT_TRUE(failures[0].reason.contains("No space left on device")) << failures[0].reason.toStdString();
}

// The exit write to a log on a read-only file system tells the system's
// reason for the call that failed, and the old log stays.
TEST_F(RawDataTest, AnExitWriteOnAReadOnlyFileSystemSaysSo) {
  FullFileSystem disk;
  if (!disk.Mounted()) GTEST_SKIP() << "no file system of its own can be mounted here";
  const QString path = disk.Path() + "/tcp.log";
  {
    QFile log(path);
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write("N0OLD>APRS:>last run\r\n");
  }
  disk.MakeReadOnly();
  windows_.TcpRawData("S1>APRS:>this run");
  AppSettings.Set("TCPLog", path);  // named only now: the exit write is the first
  windows_.UnloadAll();
  EXPECT_EQ(ReadBytes(path), "N0OLD>APRS:>last run\r\n");
  const QList<SaveFailure> failures = TakeSaveFailures();
  ASSERT_EQ(failures.size(), 1);
  EXPECT_TRUE(failures[0].reason.endsWith(": Read-only file system")) << failures[0].reason.toStdString();
}

TEST_F(RawDataTest, MainWindowViewMenuShowsHidesAndUnchecks) {
  frmMain w;
  ASSERT_TRUE(w.RawData);
  w.show();
  w.mnuViewTncData->trigger();
  frmTnc* tnc = w.RawData->Tnc();
  EXPECT_TRUE(tnc->isVisible());
  EXPECT_TRUE(w.mnuViewTncData->isChecked());
  EXPECT_EQ(tnc->parentWidget(), &w);
  w.mnuViewTncData->trigger();
  EXPECT_FALSE(tnc->isVisible());
  EXPECT_FALSE(w.mnuViewTncData->isChecked());

  // Closing by its close box hides it; lines keep coming in.
  w.mnuViewTcpData->trigger();
  frmTcpData* tcp = w.RawData->TcpData();
  ASSERT_TRUE(w.mnuViewTcpData->isChecked());
  tcp->close();
  EXPECT_FALSE(tcp->isVisible());
  EXPECT_FALSE(w.mnuViewTcpData->isChecked());
  EXPECT_EQ(w.RawData->TcpData(), tcp);  // still loaded
  w.RawData->TcpRawData("A>B:hidden");
  EXPECT_EQ(tcp->Text(), "A>B:hidden\r\n");
}

TEST_F(RawDataTest, WindowsOpenInsideTheScreenCascadedFromTheOwner) {
  QWidget owner;
  const QRect area = owner.screen()->availableGeometry();
  RawDataWindows windows(&owner);
  owner.move(area.topLeft() + QPoint(10, 10));
  owner.resize(200, 150);
  owner.show();
  windows.ToggleTnc();
  windows.ToggleTcpData();
  const QPoint corner = owner.frameGeometry().topLeft();
  EXPECT_EQ(windows.Tnc()->pos(), corner + QPoint(40, 40));
  EXPECT_EQ(windows.TcpData()->pos(), corner + QPoint(80, 80));

  // The owner near the bottom-right corner: still all on the screen, also
  // when shown again after the owner moved.
  windows.ToggleTnc();
  windows.ToggleTcpData();
  owner.move(area.bottomRight() - QPoint(150, 100));
  windows.TcpData()->move(area.bottomRight() - QPoint(100, 100));
  windows.ToggleTnc();
  windows.ToggleTcpData();
  for (RawDataWindow* w : {static_cast<RawDataWindow*>(windows.Tnc()),
                           static_cast<RawDataWindow*>(windows.TcpData())})
    EXPECT_TRUE(area.contains(w->frameGeometry())) << w->objectName().toStdString();
}

TEST_F(RawDataTest, LongRunSavesEveryLineWhileTheBoxKeepsTheTail) {
  qputenv("TMPDIR", QFile::encodeName(File("")));
  AppSettings.Set("TCPLog", File("tcp.log"));
  frmTcpData* w = windows_.TcpData();
  w->show();
  const int total = RawDataWindow::kBoxLines + 300;
  QByteArray expected;
  auto line = [](int n) { return QString("N0CALL>APRS:>line %1").arg(n); };
  // Two bursts, each reaching the box in one go.
  for (int burst : {total - 10, 10}) {
    const int first = w->LineCount();
    for (int i = first; i < first + burst; ++i) {
      windows_.TcpRawData(line(i));
      expected += line(i).toUtf8() + "\r\n";
    }
    QCoreApplication::processEvents();
    QPlainTextEdit* box = w->txtTCPData;
    EXPECT_EQ(box->blockCount(), RawDataWindow::kBoxLines);
    EXPECT_EQ(box->document()->firstBlock().text(), line(first + burst - RawDataWindow::kBoxLines));
    EXPECT_EQ(box->document()->lastBlock().text(), line(first + burst - 1));
    EXPECT_EQ(box->textCursor().position(), box->document()->characterCount() - 1);
  }
  // The text is spooled to a private (possibly unnamed) file, not the box.
  const QStringList spools = QDir(dir_.path()).entryList({"kestrova-raw-*"}, QDir::Files);
  EXPECT_LE(spools.size(), 1);
  for (const QString& f : spools) EXPECT_EQ(QFile(File(f)).permissions() & 0x0077, 0) << "group/other access";
  EXPECT_EQ(w->Text().toUtf8(), expected);

  // The exit write goes to another file: it gets every line from the spool,
  // which is then gone.
  AppSettings.Set("TCPLog", File("exit.log"));
  windows_.UnloadAll();
  EXPECT_EQ(ReadBytes(File("exit.log")), expected);
  EXPECT_EQ(ReadBytes(File("tcp.log")), expected);
  EXPECT_TRUE(QDir(dir_.path()).entryList({"kestrova-raw-*"}, QDir::Files).isEmpty());
  qunsetenv("TMPDIR");
}

TEST_F(RawDataTest, TheBoxShowsTheNewestLineFromItsFirstColumn) {
  // Lines far wider than the box, loaded hidden and shown, then more while shown.
  const QString wide = QString("K1ABC>APRS,TCPIP*,qAC,T2TEST:>") + QString(400, 'x');
  struct Step {
    const char* what;
    int lines;
    bool showFirst;
  };
  for (const Step& step : {Step{"opened after the lines came", 80, false},
                           Step{"lines coming while it is open", 80, true}}) {
    SCOPED_TRACE(step.what);
    RawDataWindows windows(nullptr);
    frmTcpData* w = windows.TcpData();
    w->resize(400, 200);
    if (step.showFirst) w->show();
    for (int i = 0; i < step.lines; ++i) windows.TcpRawData(wide + QString::number(i));
    if (!step.showFirst) w->show();
    QCoreApplication::processEvents();
    QPlainTextEdit* box = w->txtTCPData;
    EXPECT_GT(box->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(box->horizontalScrollBar()->value(), 0);
    EXPECT_GT(box->verticalScrollBar()->maximum(), 0);
    // the newest line is the last one in view, wholly, from its first column
    const QTextBlock last = box->document()->lastBlock();
    EXPECT_EQ(last.text(), wide + QString::number(step.lines - 1));
    const QRect at = box->cursorRect(QTextCursor(last));
    EXPECT_GE(at.top(), 0);
    EXPECT_LE(at.bottom(), box->viewport()->height());
    EXPECT_LT(at.left(), 10);
    EXPECT_EQ(box->cursorForPosition(QPoint(2, box->viewport()->height() - 4)).block().text(), last.text());
    windows.UnloadAll();
  }
}

TEST_F(RawDataTest, BoxKeepsItsMarginAndReachesTheEdges) {
  frmTnc* w = windows_.Tnc();
  w->show();
  w->resize(400, 300);
  const int m = TwipsToPixels(20);
  const QRect g = w->txtTNCData->geometry();
  EXPECT_EQ(g.left(), m);
  EXPECT_EQ(g.top(), m);
  EXPECT_EQ(g.right(), 399);
  EXPECT_EQ(g.bottom(), 299);
}

}  // namespace
