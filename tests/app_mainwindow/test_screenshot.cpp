// Developer aid, not run by default: writes a picture of the main window
// after start-up with a few stations to $KESTROVA_SCREENSHOT.

#include <QLineEdit>
#include <QTemporaryDir>

#include "TestSupport.h"
#include "core/Settings.h"
#include "core/SettingsStore.h"
#include "shell/frmMain.h"

namespace {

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
  for (const S& s : stations) {
    const QString folder = FolderKey(s.src, kFolderPositions);
    const QString key = StationNodeKey(folder, s.call);
    w.SetTreeNode(folder, key, s.call, s.sym);
    w.SetTreeNode(key, DetailNodeKey(key, "Lat"), QStringLiteral("Lat: %1\u00B0").arg(s.lat), "Parallel");
    w.SetTreeNode(key, DetailNodeKey(key, "Lon"), QStringLiteral("Lon: %1\u00B0").arg(s.lon), "Parallel");
    w.SetTreeNode(key, DetailNodeKey(key, "Path"), "Path: WIDE1-1,WIDE2-1", "Path");
    w.SetTreeNode(key, DetailNodeKey(key, "Received"), "Received: 14/12/2026 18:30:12", "Received");
    w.tvStationList->RefreshFolderCount(s.src, kFolderPositions);
    auto& map = w.mpCtrl->map();
    map.addPushpin(map.location(s.lat, s.lon), QString(s.call) + "(" + QString(s.src).left(1).toLower() + ")");
  }
  w.SetTreeNode("RFStatus", StationNodeKey("RFStatus", "W7DIGI"), "W7DIGI", "Report");
  w.tvStationList->RefreshFolderCount("RF", kFolderStatus);
  w.tvStationList->expandItem(w.tvStationList->Node("RF"));
  w.tvStationList->expandItem(w.tvStationList->Node("RFPositions"));
  w.tvStationList->expandItem(w.tvStationList->Node(StationNodeKey("RFPositions", "KD7ABC-9")));
  w.tvStationList->expandItem(w.tvStationList->Node("TCP"));
  w.mpCtrl->map().setView(45.5, -122.7, 400);
  w.txtPacket->setText("KD7ABC-9>APRS,WIDE1-1,WIDE2-1:!4531.38N/12240.56W>Mobile");
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  EXPECT_TRUE(w.grab().save(out));
  UseSettingsStore(nullptr);
}

}  // namespace
