// Developer aids, not run by default: a picture of the main window after
// start-up with a few stations ($KESTROVA_SCREENSHOT), and pictures of
// single items of the screen ($KESTROVA_SHOTS).

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <random>

#include "TestSupport.h"
#include "core/Settings.h"
#include "core/SettingsStore.h"
#include "map/MapPushpins.h"
#include "messaging/frmMessage.h"
#include "messaging/frmObject.h"
#include "messaging/frmOpenMessage.h"
#include "messaging/frmPosition.h"
#include "messaging/frmStatus.h"
#include "messaging/frmWeather.h"
#include "links/RawDataWindows.h"
#include "shell/frmMain.h"
#include "shell/frmOptions.h"

namespace {

// Settings go to a store in a temporary directory, so the picture's window size and split never
// touch the operator's file. They are saved before frmMain is built, so that Form_Load reads them.
TEST(MainWindowPicture, DISABLED_Screenshot) {
  const QString out = qEnvironmentVariable("KESTROVA_SCREENSHOT", "/tmp/kestrova-main.png");
  QTemporaryDir dir;
  UseSettingsStore(std::make_unique<SettingsStore>(dir.path() + "/k.ini"));
  for (auto [k, v] : {std::pair{"Region", "1"}, {"Call", "N0CALL-9"}, {"WindowSplit", "3600"},
                      {"MainLeft", "0"}, {"MainTop", "0"}, {"MainWidth", "19200"},
                      {"MainHeight", "12000"}})
    CurrentSettingsStore().SaveSetting(k, v);
  frmMain w;
  w.Form_Load();
  w.show();
  struct S { const char* src; const char* call; double lat, lon; const char* sym; };
  const S stations[] = {{"RF", "KD7ABC-9", 45.523, -122.676, "Car"},
                        {"RF", "W7DIGI", 45.611, -122.512, "Digi"},
                        {"RF", "N7XYZ", 45.402, -122.801, "House"},
                        {"TCP", "VE7ABC-7", 49.283, -123.121, "Jogger"},
                        {"TCP", "K1WX", 42.360, -71.058, "Weather"}};
  // Each station gets a node in its source's positions folder with four detail rows, then a
  // refreshed folder count. Its pushpin label adds the source's first letter in lower case, for
  // example KD7ABC-9(r) for RF.
  for (const S& s : stations) {
    const QString folder = FolderKey(s.src, kFolderPositions);
    const QString key = StationNodeKey(folder, s.call);
    w.tvStationList->SetTreeNode(folder, key, s.call, s.sym);
    w.tvStationList->SetTreeNode(key, DetailNodeKey(key, "Lat"), QStringLiteral("Lat: %1\u00B0").arg(s.lat), "Parallel");
    w.tvStationList->SetTreeNode(key, DetailNodeKey(key, "Lon"), QStringLiteral("Lon: %1\u00B0").arg(s.lon), "Parallel");
    w.tvStationList->SetTreeNode(key, DetailNodeKey(key, "Path"), "Path: WIDE1-1,WIDE2-1", "Path");
    w.tvStationList->SetTreeNode(key, DetailNodeKey(key, "Received"), "Received: 14/12/2026 18:30:12", "Received");
    w.tvStationList->RefreshFolderCount(s.src, kFolderPositions);
    auto& map = w.mpCtrl->map();
    map.addPushpin(map.location(s.lat, s.lon), QString(s.call) + "(" + QString(s.src).left(1).toLower() + ")");
  }
  // A status report under RF, so that folder shows a second counted subfolder in the picture.
  w.tvStationList->SetTreeNode("RFStatus", StationNodeKey("RFStatus", "W7DIGI"), "W7DIGI", "Report");
  w.tvStationList->RefreshFolderCount("RF", kFolderStatus);
  w.tvStationList->expandItem(w.tvStationList->Node("RF"));
  w.tvStationList->expandItem(w.tvStationList->Node("RFPositions"));
  w.tvStationList->expandItem(w.tvStationList->Node(StationNodeKey("RFPositions", "KD7ABC-9")));
  w.tvStationList->expandItem(w.tvStationList->Node("TCP"));
  w.mpCtrl->map().setView(45.5, -122.7, 400);
  w.txtPacket->setText("KD7ABC-9>APRS,WIDE1-1,WIDE2-1:!4531.38N/12240.56W>Mobile");
  // Twenty passes of the event loop let layout and paints catch up. grab then draws the window
  // itself, not the screen around it.
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  EXPECT_TRUE(w.grab().save(out));
  UseSettingsStore(nullptr);
}

}  // namespace

namespace {

// Each writes pictures of the whole screen (window manager included when
// there is one) into $KESTROVA_SHOTS (default /tmp/kestrova-shots). Run
// under a display, for example:
//   QT_QPA_PLATFORM=xcb DISPLAY=:99 app_mainwindow_tests
//     --gtest_also_run_disabled_tests --gtest_filter='ScreenPictures.*'

class ScreenPictures : public testing::Test {
 protected:
  // Pictures go into a folder made if missing. Each test gets its own settings file in dir_, so
  // every run starts from the same call, destination and own position.
  void SetUp() override {
    folder_ = qEnvironmentVariable("KESTROVA_SHOTS", "/tmp/kestrova-shots");
    QDir().mkpath(folder_);
    UseSettingsStore(std::make_unique<SettingsStore>(dir_.path() + "/k.ini"));
    for (auto [k, v] : {std::pair{"Region", "1"}, {"Call", "N0CALL-9"}, {"Dest", "APRS"},
                        {"Lat", "42.3601"}, {"Lon", "-71.0589"}, {"WindowSplit", "3000"}})
      CurrentSettingsStore().SaveSetting(k, v);
  }
  // The window is destroyed first, and MainForm is then cleared, so the global never outlives the
  // form it points at.
  void TearDown() override {
    w.reset();
    MainForm = nullptr;
    UseSettingsStore(nullptr);
  }
  // MainForm is set before Form_Load runs, and the maximized window is given time to settle before
  // any picture.
  void Load() {
    w = std::make_unique<frmMain>();
    MainForm = w.get();
    w->Form_Load();
    w->showMaximized();
    Settle();
  }
  // qWait serves events while it waits, so pending paints and timers run during the 600 ms
  // default.
  static void Settle(int ms = 600) {
    QTest::qWait(ms);
  }
  // grabWindow(0) takes the whole primary screen, so dialogs, message boxes and any window frame
  // show up too.
  void Shot(const QString& name) {
    Settle();
    const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
    EXPECT_TRUE(screen.save(folder_ + "/" + name + ".png")) << name.toStdString();
  }
  std::unique_ptr<frmMain> w;
  QString folder_;
  QTemporaryDir dir_;
};

TEST_F(ScreenPictures, DISABLED_OwnStationInACrowd) {
  Load();
  auto& map = w->mpCtrl->map();
  // A fixed seed of 3 makes the crowd identical on every run. The 4000 pins spread normally around
  // the own position, with symbols cycling 1 to 40.
  std::mt19937 rng(3);
  std::normal_distribution<double> lat(42.36, 0.25), lon(-71.06, 0.35);
  for (int i = 0; i < 4000; ++i) {
    mapctl::Pushpin p = map.addPushpin(map.location(lat(rng), lon(rng)), QString("K%1ABC-%2(t)").arg(i % 10).arg(i % 16));
    p.setSymbol(1 + i % 40);
    p.setNameLabel(1);
  }
  // a tracked station's breadcrumbs laid after the others, right beside the own station
  for (int i = 0; i < 12; ++i) {
    // Each crumb steps 0.004 in latitude and 0.006 in longitude, so the twelve reach 0.044 and
    // 0.066 from the own station. They are laid in the below layer.
    mapctl::Pushpin crumb = map.addPushpin(map.location(42.3601 + 0.004 * i, -71.0589 + 0.006 * i), "W1TRK-7(t)*");
    crumb.setNameLabel(1);
    crumb.setLayer(mapctl::kLayerBelow);
  }
  // one station right on the own station, heard after it
  map.addPushpin(map.location(42.3602, -71.0587), "N1NEXT-5(t)").setNameLabel(1);
  // The own station is added after every pin, so the crowd is already there when it is placed.
  w->AddMyStationNode();
  // The same centre is shown at two scales, 150 and 1200, one picture each.
  for (const auto& [name, scale] : {std::pair{"own-crowd-county", 150.0}, {"own-crowd-town", 1200.0}}) {
    map.setView(42.3601, -71.0589, scale);
    Shot(name);
  }
}

TEST_F(ScreenPictures, DISABLED_PlaceNames) {
  Load();
  auto& map = w->mpCtrl->map();
  Shot("places-start-view");
  map.setView(45.5, -74.5, 25);
  Shot("places-country-montreal");
  map.setView(42.0, -86.0, 25);
  Shot("places-country-chicago");
}

// Both links are set connected first. Each dialog is built with new and deleted right after its
// picture, so only one is on screen at a time.
TEST_F(ScreenPictures, DISABLED_ReportDialogs) {
  Load();
  w->links.SetSocketConnected(true);
  w->links.SetServerConnected(true);
  std::vector<std::pair<QString, QDialog*>> dialogs = {
      {"dialog-position", new frmPosition(w->Reports())}, {"dialog-object", new frmObject(w->Reports())},
      {"dialog-status", new frmStatus(w->Reports())},     {"dialog-weather", new frmWeather(w->Reports())},
      {"dialog-message", new frmMessage(w->Reports())},   {"dialog-open-message", new frmOpenMessage(w.get())}};
  for (auto& [name, d] : dialogs) {
    d->show();
    d->raise();
    Shot(name);
    d->hide();
    delete d;
  }
  // no link ticked: Send greyed and why
  w->links.SetServerConnected(false);
  // This one lives on the stack, so it is destroyed when the test ends.
  frmStatus status(w->Reports());
  status.show();
  Shot("dialog-status-send-off");
  status.hide();
}

TEST_F(ScreenPictures, DISABLED_TcpDataWindow) {
  // Saved before Load, so the new window reads the logging setting at start-up.
  CurrentSettingsStore().SaveSetting("LogTcpData", "True");
  Load();
  // Sixty long lines, each far wider than the 640-pixel window sized below.
  for (int i = 0; i < 60; ++i)
    w->RawData->TcpRawData(QString("K%1ABC-%2>APRS,TCPIP*,qAC,T2BOSTON:!4221.61N/07103.53W>Mobile station "
                                   "number %3 with a long comment that goes on well past the right edge "
                                   "of the window, and on, and on")
                               .arg(i % 10).arg(i % 16).arg(i));
  w->RawData->ToggleTcpData();
  w->RawData->TcpData()->resize(640, 320);
  Shot("tcp-data-window");
}

TEST_F(ScreenPictures, DISABLED_SettingsCheckOnAnotherTab) {
  Load();
  w->mnuViewOptions->trigger();
  frmOptions* d = w->frmOptionsForm;
  ASSERT_NE(d, nullptr);
  d->raise();
  d->activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(d));
  d->SSTab1->setCurrentIndex(1);
  Settle();
  QTest::mouseClick(d->txtLat, Qt::LeftButton);
  d->txtLat->clear();
  // 95 is beyond the ±90 degree range of latitude, so the check should refuse it when the tab
  // changes.
  QTest::keyClicks(d->txtLat, "95");
  // going to the Weather tab leaves the refused latitude behind
  QTimer::singleShot(800, [this] {
    Shot("settings-check-message");
    if (QWidget* box = QApplication::activeModalWidget()) box->close();
  });
  QTabBar* tabs = d->SSTab1->tabBar();
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
  Settle(1500);
  // Once the box is gone, this picture shows where the dialog was left.
  Shot("settings-check-back-on-its-tab");
  d->close();
}

}  // namespace
