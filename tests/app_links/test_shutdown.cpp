// Closing the main window with every link up: the map question, the TNC's
// restore lines before its port closes, the server and receivers let go, the
// layout, settings and lists written; Cancel keeps everything.
#include <MapControl.h>

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QGuiApplication>
#include <QScreen>
#include <QMessageBox>
#include <QTextStream>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QTimer>
#include <QWindow>

#include <csignal>
#include <unistd.h>

#include "LinksFixture.h"
#include "app_mainwindow/ModalSequence.h"
#include "common/FullFileSystem.h"
#include "common/PtyDevice.h"
#include "core/MessageBox.h"
#include "core/SaveFailures.h"
#include "messaging/MessageView.h"
#include "peers/aprsis_server/AprsIsServer.h"
#include "links/AprsIsLink.h"
#include "links/GpsLink.h"
#include "links/RawDataWindows.h"
#include "shell/Shutdown.h"
#include "shell/Termination.h"
#include "links/TncLink.h"
#include "links/WxLink.h"
#include "shell/frmRegion.h"

namespace {

class ShutdownTest : public applinks::MainWindowOnBus {
 protected:
  // The settings file as text.
  QString StoredText() const {
    QFile f(CurrentSettingsStore().FileName());
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
  }
  // Serial TNC, GPS and APRS-IS connected at start-up.
  void StoreLinks(const QString& tncPath, const QString& gpsPath, quint16 serverPort) {
    Store("SerialAutoConnect", "True");
    Store("AutoConnectType", "True");
    Store("SerialPort", tncPath);
    Store("LastBaudRate", "9600");
    Store("AutoGPS", "True");
    Store("GPSPort", gpsPath);
    Store("GPSBaud", "4800");
    Store("AutoTCP", "True");
    Store("PrimaryServer", "127.0.0.1");
    Store("PrimaryPort", QString::number(serverPort));
    Store("Call", "N0CALL");
  }
  void AnswerMapQuestion(QMessageBox::StandardButton button, QString* text = nullptr) {
    AnswerNextModal([button, text](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      ASSERT_NE(box, nullptr);
      if (text) *text = box->text();
      box->done(button);
    });
  }
  // Closes the window, answering No when the map asks to be saved.
  bool CloseAnsweringNo() {
    if (!w->mpCtrl->activeMap()->saved()) AnswerMapQuestion(QMessageBox::No);
    return w->close();
  }
};

TEST_F(ShutdownTest, ClosingRestoresTheTncClosesEveryLinkAndSavesEverything) {
  ktest::FakeDevice tnc, receiver;
  peers::AprsIsServer server;
  ASSERT_FALSE(tnc.Path().empty());
  WriteProgramFile("originalsettings.txt", "MONITOR OFF\r\nCONV\r\n");
  const QString log = ProgramFile("tnc.log");
  Store("TNCLog", log);
  StoreLinks(QString::fromStdString(tnc.Path()), QString::fromStdString(receiver.Path()),
             server.Port());
  Load();
  ASSERT_TRUE(w->links.bSerialConnected());
  ASSERT_TRUE(w->links.bGpsConnected());
  ASSERT_TRUE(server.WaitForLogins(1));
  ktest::FakeDevice station;
  w->wxLink->ShowDialog = [&] {
    vars::frmWx.sWxPort = QString::fromStdString(station.Path());
    vars::frmWx.lWxBaud = 2400;
  };
  w->mnuConnectWx->trigger();
  ASSERT_TRUE(w->links.bWxConnected());
  tnc.Send("N0CALL>APRS:!4903.50N/07201.75W-heard\r\n");
  ASSERT_TRUE(applinks::WaitFor([&] { return w->RawData->TncLoaded(); }));
  w->mpCtrl->map().setStyle(3);
  ASSERT_FALSE(w->mpCtrl->activeMap()->saved());
  TrackedStations.RF.Set("K1ABC", "K1ABC");
  ServerHistory.Set("127.0.0.1", "127.0.0.1");
  AppSettings.Set("Comment", "left as it was");

  // Cancel: nothing closed, nothing written.
  AnswerMapQuestion(QMessageBox::Cancel);
  EXPECT_FALSE(w->close());
  EXPECT_TRUE(w->links.bSerialConnected() && w->links.bGpsConnected() && w->links.bServerConnected() && w->links.bWxConnected());
  EXPECT_EQ(server.ClientCount(), 1u);
  EXPECT_FALSE(StoredText().contains("MainLeft"));
  // Yes, then Cancel in Save As: the same.
  {
    ModalSequence answers({Press(QMessageBox::Yes), Choose("")});
    EXPECT_FALSE(w->close());
    EXPECT_EQ(answers.Handled(), 2);
  }
  EXPECT_TRUE(w->links.bSerialConnected() && w->links.bServerConnected());
  EXPECT_FALSE(w->mpCtrl->activeMap()->saved());

  QString question;
  AnswerMapQuestion(QMessageBox::No, &question);
  EXPECT_TRUE(w->close());
  EXPECT_EQ(question, "Do you want to save the current map?");
  EXPECT_EQ(tnc.ReceiveUntil("CONV\r"), "\x03MONITOR OFF\rCONV\r");
  EXPECT_TRUE(tnc.SlaveClosed());
  EXPECT_TRUE(receiver.SlaveClosed());
  EXPECT_TRUE(station.SlaveClosed());
  EXPECT_TRUE(server.WaitForClientCount(0));
  EXPECT_FALSE(w->tncLink->aprs.Holds() || w->tcpLink->aprstcp.Holds() || w->gpsLink->gps.Holds() ||
               w->wxLink->wx.Holds());
  EXPECT_TRUE(w->mpCtrl->activeMap()->saved());

  const QString stored = StoredText();
  for (const char* key : {"MainLeft", "MainTop", "MainWidth", "MainHeight", "ShowTreeView",
                          "WindowSplit", "TrackStationPosition", "AutoGPS", "FLDelay",
                          "ShowRFUnknown", "rfFilterOn"})
    EXPECT_TRUE(stored.contains(QString(key) + "=")) << key;
  EXPECT_TRUE(stored.contains("Region=1"));
  EXPECT_TRUE(stored.contains("Comment=left as it was"));
  EXPECT_TRUE(stored.contains("K1ABC"));
  QFile servers(ProgramFile("servers.txt"));
  ASSERT_TRUE(servers.open(QIODevice::ReadOnly));
  EXPECT_TRUE(servers.readAll().startsWith("127.0.0.1"));
  QFile tncLog(log);
  ASSERT_TRUE(tncLog.open(QIODevice::ReadOnly));
  EXPECT_TRUE(tncLog.readAll().contains("N0CALL>APRS:!4903.50N/07201.75W-heard"));
}

TEST_F(ShutdownTest, TheNextStartRestoresTheWindowWithoutAskingTheRegion) {
  CurrentSettingsStore().DeleteSetting("Region");
  AnswerNextModal([](QWidget* modal) {
    auto* region = qobject_cast<frmRegion*>(modal);
    ASSERT_NE(region, nullptr);
    region->selectedRegion = 2;
    region->accept();
  });
  Load();
  ASSERT_EQ(w->mpCtrl->region(), 2);
  w->SetOuterGeometryTwips(1500, 1200, 9000, 7000);
  double split = 2600;
  w->SizeControls(split);
  const QRect before = w->frameGeometry();
  ASSERT_TRUE(CloseAnsweringNo());
  w.reset();

  ModalAnswer* asked = AnswerNextModal([](QWidget* modal) { CloseDialog(modal); });
  Load();
  ASSERT_TRUE(ktest::ServePending());
  EXPECT_FALSE(asked->Answered());
  EXPECT_EQ(w->mpCtrl->region(), 2);
  EXPECT_EQ(w->frameGeometry().size(), before.size());
  EXPECT_NEAR(w->SplitPosition(), 2600, 1);
}

TEST_F(ShutdownTest, StoredGeometryComesBackUnchangedOverRestarts) {
  const QStringList keys = {"MainLeft", "MainTop", "MainWidth", "MainHeight"};
  auto stored = [&] {
    QStringList values;
    for (const QString& key : keys) values << CurrentSettingsStore().Read(key).value_or("-");
    return values;
  };
  // A first run stores the window it fitted to the screen.
  Load();
  ASSERT_TRUE(CloseAnsweringNo());
  w.reset();
  const QStringList first = stored();
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_NEAR(first[2].toDouble(), PixelsToTwips(screen.width()) * 0.8, PixelsToTwips(1));
  EXPECT_NEAR(first[3].toDouble(), PixelsToTwips(screen.height()) * 0.8, PixelsToTwips(1));
  // Those, then values that fall between whole pixels, come back unchanged.
  for (const QStringList& start : {first, QStringList{"1234.5", "777", "7777", "5001"}}) {
    for (int i = 0; i < keys.size(); ++i) Store(keys[i], start[i]);
    for (int run = 0; run < 3; ++run) {
      Load();
      ASSERT_TRUE(CloseAnsweringNo());
      w.reset();
      EXPECT_EQ(stored(), start) << "run " << run;
    }
  }
}

// A maximised window stores its place as it is, and a stored place that fills
// the screen comes back maximised, run after run.
TEST_F(ShutdownTest, AMaximisedWindowStoresItsPlaceAndComesBackMaximised) {
  const QStringList keys = {"MainLeft", "MainTop", "MainWidth", "MainHeight"};
  auto stored = [&] {
    QStringList values;
    for (const QString& key : keys) values << CurrentSettingsStore().Read(key).value_or("-");
    return values;
  };
  auto waitMaximised = [&] {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    auto filled = [&] {
      return w->isMaximized() && w->frameGeometry().width() >= screen.width() - frmMain::kFillSlack;
    };
    applinks::WaitFor(filled);
  };
  Load();
  w->SetOuterGeometryTwips(1500, 1200, 6000, 4500);
  w->show();
  w->showMaximized();
  waitMaximised();
  ASSERT_TRUE(w->isMaximized());
  const QRect frame = w->frameGeometry();
  ASSERT_TRUE(CloseAnsweringNo());
  w.reset();
  const QStringList first = stored();
  EXPECT_EQ(first, (QStringList{QString::number(PixelsToTwips(frame.x())), QString::number(PixelsToTwips(frame.y())),
                                QString::number(PixelsToTwips(frame.width())),
                                QString::number(PixelsToTwips(frame.height()))}));
  for (int run = 0; run < 2; ++run) {
    Load();
    w->show();
    waitMaximised();
    EXPECT_TRUE(w->isMaximized()) << "run " << run;
    // Put back to normal, it is a window inside the screen.
    const QRect screen = w->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(w->normalGeometry())) << "run " << run;
    EXPECT_LT(w->normalGeometry().width(), screen.width()) << "run " << run;
    ASSERT_TRUE(CloseAnsweringNo());
    w.reset();
    EXPECT_EQ(stored(), first) << "run " << run;
  }
}

// Stored places that do not fill the screen come back as normal windows on
// the screen, frame included; the ones that do come back maximised.
TEST_F(ShutdownTest, AStoredPlaceComesBackOnTheScreenOrMaximisedWhenItFillsIt) {
  const QRect a = QGuiApplication::primaryScreen()->availableGeometry();
  const double W = PixelsToTwips(a.width()), H = PixelsToTwips(a.height());
  struct Case {
    const char* what;
    double left, top, width, height;
    bool maximised;
  };
  const Case cases[] = {
      {"inside", 1500, 900, 6000, 4500, false},
      {"above and left of the screen", -3000, -2000, 6000, 4500, false},
      {"beyond the right and bottom edges", W - 1000, H - 500, 6000, 4500, false},
      {"a little smaller than the screen", 0, 0, W - PixelsToTwips(frmMain::kFillSlack + 20), H - 3000, false},
      {"the screen's size", 0, 0, W, H, true},
      {"a frame beyond the screen", -15, -15, W + 30, H + 90, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Store("MainLeft", QString::number(c.left));
    Store("MainTop", QString::number(c.top));
    Store("MainWidth", QString::number(c.width));
    Store("MainHeight", QString::number(c.height));
    Load();
    w->show();
    applinks::WaitFor([&] { return w->isMaximized() == c.maximised; });
    EXPECT_EQ(w->isMaximized(), c.maximised);
    EXPECT_TRUE(a.contains(c.maximised ? w->normalGeometry() : w->frameGeometry()));
    ASSERT_TRUE(CloseAnsweringNo());
    w.reset();
  }
}

TEST_F(ShutdownTest, GroupsThatStartUpNeverLoadedKeepTheirStoredValues) {
  // A bad value ends start-up at the TNC settings: GPS and later groups stay
  // unloaded and are not saved over.
  Store("ConnectSocket", "sometimes");
  Store("GPSPort", "/dev/stored-gps");
  Load();
  ASSERT_TRUE(w->StartupFailed());
  vars::frmGps.sGPSPort = "/dev/other";
  vars::frmTcp.sServerAddress = "127.0.0.9";
  ASSERT_TRUE(CloseAnsweringNo());
  const QString stored = StoredText();
  EXPECT_TRUE(stored.contains("GPSPort=/dev/stored-gps"));
  EXPECT_TRUE(stored.contains("ConnectSocket=sometimes"));
  EXPECT_TRUE(stored.contains("PrimaryServer=127.0.0.9"));  // loaded before the failure
  EXPECT_TRUE(stored.contains("MainWidth="));
}

TEST_F(ShutdownTest, ACloseDuringAnEngineCallWaitsForIt) {
  ktest::FakeDevice tnc;
  WriteProgramFile("originalsettings.txt", "CONV\r\n");
  Store("SerialAutoConnect", "True");
  Store("AutoConnectType", "True");
  Store("SerialPort", QString::fromStdString(tnc.Path()));
  Store("LastBaudRate", "9600");
  Load();
  ASSERT_TRUE(w->links.bSerialConnected());
  w->Unload->RetryMs = 5;
  if (!w->mpCtrl->activeMap()->saved()) AnswerMapQuestion(QMessageBox::No);
  // Asked for inside a call on the TNC: put off until the call returned.
  bool closedInside = true;
  w->tncLink->aprs.Call([&](kbus::Aprsparser& o) {
    closedInside = w->close();
    o.WriteToSerialTnc("PING");
  });
  EXPECT_FALSE(closedInside);
  EXPECT_FALSE(w->Unload->Done());
  ASSERT_TRUE(applinks::WaitFor([&] { return w->Unload->Done(); }));
  EXPECT_EQ(tnc.ReceiveUntil("CONV\r"), "PING\r\x03" "CONV\r");
}

TEST_F(ShutdownTest, ADeadTncNeverHoldsUpTheExit) {
  auto tnc = std::make_unique<ktest::FakeDevice>();
  peers::AprsIsServer server;
  WriteProgramFile("originalsettings.txt", "CONV\r\n");
  StoreLinks(QString::fromStdString(tnc->Path()), "/dev/no-such-gps", server.Port());
  Load();
  ASSERT_TRUE(w->links.bSerialConnected());
  ASSERT_TRUE(server.WaitForLogins(1));
  tnc.reset();  // the TNC is gone: writing the restore lines fails
  EXPECT_TRUE(CloseAnsweringNo());
  EXPECT_TRUE(server.WaitForClientCount(0));
  EXPECT_FALSE(w->tncLink->aprs.Holds());
  EXPECT_TRUE(StoredText().contains("MainWidth="));
}

TEST_F(ShutdownTest, YesSavesTheMapAndAMinimisedWindowKeepsItsStoredGeometry) {
  Store("MainLeft", "1234");
  Load();
  w->mapDoc.SetMainMapFile(ProgramFile("home.ptm"));
  w->mpCtrl->map().setStyle(3);
  w->setWindowState(Qt::WindowMinimized);
  ASSERT_TRUE(w->isMinimized());
  AnswerMapQuestion(QMessageBox::Yes);
  ASSERT_TRUE(w->close());
  EXPECT_TRUE(QFile::exists(ProgramFile("home.ptm")));
  const QString stored = StoredText();
  EXPECT_TRUE(stored.contains("MainLeft=1234"));
  EXPECT_FALSE(stored.contains("MainWidth="));
  EXPECT_TRUE(stored.contains("WindowSplit="));
}

TEST_F(ShutdownTest, TheSettingsFileIsWrittenOnceAtTheEndOfTheExit) {
  Store("Call", "N0CALL");
  Load();
  const QString before = StoredText();
  QString midway = "<not reached>";
  // The message files are saved between the settings groups.
  w->Unload->SaveMessageLists = [&] { midway = StoredText(); };
  ASSERT_TRUE(CloseAnsweringNo());
  EXPECT_EQ(midway, before);
  EXPECT_TRUE(StoredText().contains("MainWidth="));
  EXPECT_TRUE(StoredText().contains("FLDelay="));
}

TEST_F(ShutdownTest, ACloseCommandWhileTheMapQuestionIsUpIsIgnored) {
  Load();
  w->show();
  w->Messages->AddInboxRow({"N1ABC", "N0CALL", "", "t", "kept", "1"}, false, QString());
  w->mpCtrl->map().setStyle(3);
  bool stillRunning = false;
  AnswerNextModal([&](QWidget* modal) {
    w->mnuFileClose->trigger();  // File > Close, as the accessibility interface does it
    w->close();
    stillRunning = w->Unload->Running() && modal->isVisible();
    static_cast<QMessageBox*>(modal)->done(QMessageBox::No);
  });
  // The first close comes from the window manager, to the window itself.
  QCloseEvent fromWindowManager;
  QCoreApplication::sendEvent(w->windowHandle(), &fromWindowManager);
  EXPECT_TRUE(fromWindowManager.isAccepted());
  EXPECT_TRUE(stillRunning);
  EXPECT_TRUE(w->Unload->Done());
  EXPECT_TRUE(QFile::exists(ProgramFile("Inbox.txt")));
  EXPECT_TRUE(StoredText().contains("MainWidth="));
}

TEST_F(ShutdownTest, ATerminatingSignalEndsWithoutTheMapQuestionAndSavesTheRest) {
  peers::AprsIsServer server;
  Store("AutoTCP", "True");
  Store("PrimaryServer", "127.0.0.1");
  Store("PrimaryPort", QString::number(server.Port()));
  Store("Call", "N0CALL");
  Load();
  ASSERT_TRUE(server.WaitForLogins(1));
  w->mapDoc.SetMainMapFile(ProgramFile("home.ptm"));
  w->mpCtrl->map().setStyle(3);  // changed, and never asked about
  w->Messages->AddInboxRow({"N1ABC", "N0CALL", "", "t", "kept", "1"}, false, QString());
  CloseMainWindowOnTermination();
  // A box of the operator's is up when the signal comes.
  QStringList asked;
  QTimer::singleShot(0, w.get(), [&] {
    ShowMessage(w.get(), "busy");
    asked << "busy";
  });
  QTimer::singleShot(100, [] { ::kill(::getpid(), SIGTERM); });
  // Should the box still be up long after, the test ends all the same.
  QTimer::singleShot(6000, [] {
    if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) box->reject();
  });
  const bool done = applinks::WaitFor([&] { return w->Unload->Done(); }, 5000);
  for (int s : {SIGTERM, SIGINT, SIGHUP}) ::signal(s, SIG_DFL);
  ASSERT_TRUE(done);
  EXPECT_EQ(asked, QStringList({"busy"}));
  EXPECT_TRUE(server.WaitForClientCount(0));
  EXPECT_FALSE(QFile::exists(ProgramFile("home.ptm")));
  EXPECT_TRUE(QFile::exists(ProgramFile("Inbox.txt")));
  EXPECT_TRUE(StoredText().contains("MainWidth="));
}

// The program itself, ended by a signal once its window is up, leaves no
// working copy of its settings in the temporary folder.
TEST_F(ShutdownTest, TheProgramLeavesNoTemporaryCopyOfItsSettingsBehind) {
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  const QString tmp = home.filePath("tmp");
  ASSERT_TRUE(QDir().mkpath(tmp));
  ASSERT_TRUE(QDir().mkpath(home.filePath("program")));
  {
    QSettings ini(home.filePath("config/Kestrova/Kestrova.ini"), QSettings::IniFormat);
    ini.setValue("Settings/Region", "1");
  }
  auto storeCopies = [&] {
    QStringList found;
    QDirIterator it(tmp, {"store.ini"}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) found << it.next();
    return found;
  };
  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("KESTROVA_HOME", home.filePath("program"));
  env.insert("XDG_CONFIG_HOME", home.filePath("config"));
  env.insert("TMPDIR", tmp);
  env.insert("QT_QPA_PLATFORM", "offscreen");
  program.setProcessEnvironment(env);
  program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  program.start(QStringLiteral(KESTROVA_EXE), {});
  ASSERT_TRUE(program.waitForStarted(10000));
  const bool opened = applinks::WaitFor([&] { return !storeCopies().isEmpty(); }, 30000);
  program.terminate();
  ASSERT_TRUE(program.waitForFinished(20000));
  ASSERT_TRUE(opened) << "the program never opened its settings";
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(storeCopies(), QStringList());
}

TEST_F(ShutdownTest, SettingsThatCannotBeWrittenAreToldInABoxNamingTheFileAndTheReason) {
  FullFileSystem disk;
  if (!disk.Mounted()) GTEST_SKIP() << "no file system of its own can be mounted here";
  const QByteArray old = "[Settings]\nRegion=1\nCall=OLD\n";
  disk.Fill("Kestrova.ini", old);
  const QString ini = disk.Path() + "/Kestrova.ini";
  UseSettingsStore(std::make_unique<SettingsStore>(ini));
  Load();
  AppSettings.Set("Call", "N1NEW");
  w->mpCtrl->activeMap()->setSaved(true);
  QString told;
  AnswerMapQuestion(QMessageBox::Ok, &told);
  ASSERT_TRUE(w->close());
  EXPECT_TRUE(told.contains(ini)) << told.toStdString();
  EXPECT_TRUE(told.contains("No space left on device")) << told.toStdString();
  EXPECT_FALSE(w->Unload->SettingsFailure().isEmpty());
  QFile file(ini);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), old);  // the old file stays whole
  EXPECT_TRUE(CurrentSettingsStore().Unsaved());
  EXPECT_TRUE(CurrentSettingsStore().WriteFailed());
}

// Every file that cannot be written at File > Close is told in one box that
// names it with the reason, and the messages of this run that were not saved.
TEST_F(ShutdownTest, FilesThatCannotBeWrittenAreToldInOneBoxWithTheMessagesNotSaved) {
  FullFileSystem disk;
  if (!disk.Mounted()) GTEST_SKIP() << "no file system of its own can be mounted here";
  const QByteArray inbox = "N9OLD#####N0CALL#####WIDE1-1#####01/02/2026 10:00:00#####an old one#####7\r\n";
  const QString home = disk.Path() + "/program";
  disk.Fill("program/Inbox.txt", inbox);
  qputenv("KESTROVA_HOME", home.toUtf8());
  Store("TCPLog", disk.Path() + "/tcp.log");
  Store("Call", "N0CALL");
  Load();
  w->mpCtrl->activeMap()->setSaved(true);
  w->Messages->AddInboxRow({"N1ABC", "N0CALL", "", "t", "received this run", "1"}, false, QString());
  ServerHistory.Set("new.example", "new.example");
  w->RawData->TcpRawData("N1ABC>APRS,TCPIP*:>a raw line");
  QString told;
  AnswerMapQuestion(QMessageBox::Ok, &told);
  ASSERT_TRUE(w->close());
  qputenv("KESTROVA_HOME", ProgramFolder().toUtf8());
  for (const QString& part : {"The inbox could not be saved to " + home + "/Inbox.txt.",
                              "The APRS server list could not be saved to " + home + "/servers.txt.",
                              "Failed to save tcp log to " + disk.Path() + "/tcp.log",
                              QString("No space left on device"), QString("from N1ABC: \"received this run\"")})
    EXPECT_TRUE(told.contains(part)) << part.toStdString() << "\n" << told.toStdString();
  EXPECT_FALSE(told.contains("Unknown error")) << told.toStdString();
  QFile file(home + "/Inbox.txt");
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), inbox);  // the old file stays whole
  EXPECT_TRUE(AnySaveFailed());
  EXPECT_TRUE(StoredText().contains("MainWidth="));  // the settings elsewhere are saved
}

// The program itself, ended by a signal with its settings folder or its
// program folder on a full disk, says so on stderr, with the system's reason,
// and ends with exit status 1.
TEST_F(ShutdownTest, ASignalEndWhoseFilesCannotBeWrittenSaysSoAndFails) {
  struct Case {
    bool settingsOnDisk;  // else the program folder
    const char* file;     // on the full disk
    const char* said;
  };
  for (const Case& c : {Case{true, "Kestrova/Kestrova.ini", "the settings could not be saved to "},
                        Case{false, "Inbox.txt", "the inbox could not be saved to "}}) {
    SCOPED_TRACE(c.file);
    FullFileSystem disk;
    if (!disk.Mounted()) GTEST_SKIP() << "no file system of its own can be mounted here";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    ASSERT_TRUE(QDir().mkpath(home.filePath("tmp")));
    ASSERT_TRUE(QDir().mkpath(home.filePath("program")));
    if (c.settingsOnDisk) {
      disk.Fill(c.file, "[Settings]\nRegion=1\n");
    } else {
      QSettings(home.filePath("config/Kestrova/Kestrova.ini"), QSettings::IniFormat).setValue("Settings/Region", "1");
      disk.Fill(c.file, "N9OLD#####N0CALL#####WIDE1-1#####t#####an old one#####7\r\n");
    }
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KESTROVA_HOME", c.settingsOnDisk ? home.filePath("program") : disk.Path());
    env.insert("XDG_CONFIG_HOME", c.settingsOnDisk ? disk.Path() : home.filePath("config"));
    env.insert("TMPDIR", home.filePath("tmp"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(KESTROVA_EXE), {});
    ASSERT_TRUE(program.waitForStarted(10000));
    const bool up = applinks::WaitFor(
        [&] {
          return QDirIterator(home.filePath("tmp"), {"store.ini"}, QDir::Files, QDirIterator::Subdirectories)
              .hasNext();
        },
        30000);
    // The handler is in place before the settings open, and the signal is
    // handled once the event loop runs: no need to wait for the window.
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(20000));
    ASSERT_TRUE(up) << "the program never opened its settings";
    const QString said = QString::fromLocal8Bit(program.readAllStandardError());
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    // 1, the status of a failed save; in the sanitizer build a leak would
    // end it with another (its report is in `said`, not in the test's output).
    EXPECT_EQ(program.exitCode(), 1) << said.toStdString();
    EXPECT_TRUE(said.contains(c.said + disk.Path() + "/" + c.file)) << said.toStdString();
    EXPECT_TRUE(said.contains("No space left on device")) << said.toStdString();
    EXPECT_FALSE(said.contains("Unknown error")) << said.toStdString();
  }
}

}  // namespace
