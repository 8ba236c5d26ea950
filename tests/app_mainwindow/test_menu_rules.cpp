// The opening rules of the menus and the Connect drop-down, the toolbar
// dispatch and Help > Contents.
#include <MapControl.h>

#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QWebEngineView>

#include "ListFixture.h"
#include "TestSupport.h"
#include "core/Settings.h"
#include "core/SettingsStore.h"
#include "shell/MenuRules.h"
#include "shell/frmMain.h"

namespace {

// Checks CommTexts alone, without a window: each case sets the five link flags and whether the own
// position is complete, then compares every caption and the enabling of Report Current Position.
TEST(MenuRules, CommCaptionsAndEnablingFollowTheLinks) {
  // One row per link combination: the menu captions with their ampersand accelerators, then the
  // toolbar drop-down captions without them, then the expected enabling.
  struct Case {
    const char* name;
    MenuState state;
    const char *connect, *server, *gps, *wx, *tbTnc, *tbServer;
    bool reportEnabled;
  };
  // Builds a MenuState from the five link flags and the own-position flag; any other field keeps
  // its default.
  auto state = [](bool serial, bool socket, bool server, bool gps, bool wx, bool own) {
    MenuState s;
    s.serial = serial, s.socket = socket, s.server = server, s.gps = gps, s.wx = wx;
    s.ownPositionComplete = own;
    return s;
  };
  // The rows show the rules: the TNC caption turns to Disconnect when either the serial or the
  // socket link is up, the server caption follows only the server flag, and reporting needs a TNC
  // or server link plus a complete own position, so GPS and weather links alone, or an incomplete
  // position, leave it disabled.
  const Case cases[] = {
      {"nothing linked", state(false, false, false, false, false, true), "Connect &TNC...",
       "Connect &APRS Server...", "Connect &GPS...", "Connect W&x Station...", "Connect TNC...",
       "Connect APRS Server...", false},
      {"serial TNC", state(true, false, false, false, false, true), "Disconnect &TNC",
       "Connect &APRS Server...", "Connect &GPS...", "Connect W&x Station...", "Disconnect TNC",
       "Connect APRS Server...", true},
      {"AGW engine", state(false, true, false, false, false, true), "Disconnect &TNC",
       "Connect &APRS Server...", "Connect &GPS...", "Connect W&x Station...", "Disconnect TNC",
       "Connect APRS Server...", true},
      {"APRS-IS only", state(false, false, true, false, false, true), "Connect &TNC...",
       "Disconnect &APRS Server", "Connect &GPS...", "Connect W&x Station...", "Connect TNC...",
       "Disconnect APRS Server", true},
      {"link up, own position incomplete", state(true, false, true, false, false, false),
       "Disconnect &TNC", "Disconnect &APRS Server", "Connect &GPS...", "Connect W&x Station...",
       "Disconnect TNC", "Disconnect APRS Server", false},
      {"instruments only", state(false, false, false, true, true, true), "Connect &TNC...",
       "Connect &APRS Server...", "Disconnect &GPS", "Disconnect W&x Station", "Connect TNC...",
       "Connect APRS Server...", false},
  };
  // SCOPED_TRACE puts the case name on any failure inside the loop.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CommMenuTexts t = CommTexts(c.state);
    EXPECT_EQ(t.connect, c.connect);
    EXPECT_EQ(t.connectServer, c.server);
    EXPECT_EQ(t.connectGps, c.gps);
    EXPECT_EQ(t.connectWx, c.wx);
    EXPECT_EQ(t.tbTnc, c.tbTnc);
    EXPECT_EQ(t.tbServer, c.tbServer);
    // The GPS and weather toolbar captions come straight from the flags rather than the table: gps
    // true gives "Disconnect GPS", false gives "Connect GPS...".
    EXPECT_EQ(t.tbGps, c.state.gps ? "Disconnect GPS" : "Connect GPS...");
    EXPECT_EQ(t.tbWx, c.state.wx ? "Disconnect Wx Station" : "Connect Wx Station...");
    EXPECT_EQ(t.reportCurrentPositionEnabled, c.reportEnabled);
  }
}

// The loaded window, with its menus, toolbar and status bar.
class MenuWindowTest : public ListFixture {};

// Each menu applies its rules only when it is about to show, so every change below is followed by
// a fresh aboutToShow before the check.
TEST_F(MenuWindowTest, OpeningTheMenusAppliesTheRules) {
  w().links.SetSerialConnected(true);
  w().links.SetGpsConnected(true);
  AppSettings.Set("Call", "N0CALL");
  AppSettings.Set("Lat", "45.1");
  // The own position counts as complete only with call, latitude and longitude; the empty
  // longitude keeps Report Current Position disabled although the TNC is linked.
  AppSettings.Set("Lon", "");
  emit w().mnuComm->aboutToShow();
  EXPECT_EQ(w().mnuConnect->text(), "Disconnect &TNC");
  EXPECT_EQ(w().mnuConnectGps->text(), "Disconnect &GPS");
  EXPECT_EQ(w().mnuConnectServer->text(), "Connect &APRS Server...");
  EXPECT_FALSE(w().mnuReportCurrentPosition->isEnabled());
  AppSettings.Set("Lon", "-93.2");
  emit w().mnuComm->aboutToShow();
  EXPECT_TRUE(w().mnuReportCurrentPosition->isEnabled());

  // The Connect toolbar button carries its own drop-down menu, whose captions are set when that
  // menu opens, not when the Comm menu does.
  auto* button = w().tbToolBar->findChild<QToolButton*>("Connect");
  ASSERT_NE(button, nullptr);
  emit button->menu()->aboutToShow();
  EXPECT_EQ(w().ConnectMenuItem("mnuTbConnectTNC")->text(), "Disconnect TNC");
  EXPECT_EQ(w().ConnectMenuItem("mnuTbConnectGps")->text(), "Disconnect GPS");
  EXPECT_EQ(w().ConnectMenuItem("mnuTbConnectServer")->text(), "Connect APRS Server...");

  // The Tools check marks mirror these two globals at each opening.
  vars::frmGps.bTrackGpsPosition = true;
  vars::frmMain.bShowTrackLine = false;
  emit w().mnuTools->aboutToShow();
  EXPECT_TRUE(w().mnuToolsGpsTracking->isChecked());
  EXPECT_FALSE(w().mnuToolsShowTrackLine->isChecked());
  EXPECT_FALSE(w().mnuRemoveAllTracks->isEnabled());
  // Indexing both keys is enough to create a track entry, and the next opening enables Remove All
  // Tracks.
  w().stores.TrackLines()["FL"]["K1ABC"];
  emit w().mnuTools->aboutToShow();
  EXPECT_TRUE(w().mnuRemoveAllTracks->isEnabled());
  // A toggle shows its new state at the next opening.
  w().mnuToolsShowTrackLine->trigger();
  // The trigger flipped bShowTrackLine from false, so this opening shows the item checked.
  emit w().mnuTools->aboutToShow();
  EXPECT_TRUE(w().mnuToolsShowTrackLine->isChecked());

  emit w().mnuView->aboutToShow();
  // With no region chosen, North America is the one checked.
  EXPECT_TRUE(w().mnuRegionNorthAmerica->isChecked());
  EXPECT_FALSE(w().mnuRegionEurope->isChecked());
  EXPECT_TRUE(w().mnuNavigationToolbar->isChecked());
  // Toolbar visibility is read back from the map control, so hiding the standard toolbar there
  // unchecks its View item at the next opening.
  w().mpCtrl->setToolbarVisible(mapctl::kToolbarStandard, false);
  emit w().mnuView->aboutToShow();
  EXPECT_FALSE(w().mnuStandardToolbar->isChecked());
}

TEST_F(MenuWindowTest, AClickThatDidNothingLeavesNoCheckMark) {
  // With no map the style and font commands fail: no check appears.
  w().mpCtrl->closeMap();
  for (QAction* item : {w().mnuTerrainMap, w().mnuFontLargest}) {
    SCOPED_TRACE(item->objectName().toStdString());
    item->trigger();
    EXPECT_FALSE(item->isChecked());
  }
  // A command that sets its own check still does.
  w().mnuViewTncData->trigger();
  // This item sets its own check on each trigger, so two triggers give checked, then unchecked.
  EXPECT_TRUE(w().mnuViewTncData->isChecked());
  w().mnuViewTncData->trigger();
  EXPECT_FALSE(w().mnuViewTncData->isChecked());
}

// Toolbar buttons run the menu action itself, so its triggered signal fires even while the menu
// item is disabled.
TEST_F(MenuWindowTest, ToolbarRunsTheMenuCommandsEvenWhileTheItemIsDisabled) {
  int cuts = 0;
  QObject::connect(w().mnuEditCut, &QAction::triggered, [&] { ++cuts; });
  // Cut is disabled because nothing on the map is selected.
  ASSERT_FALSE(w().mnuEditCut->isEnabled());
  w().ToolbarButton("Cut")->trigger();
  EXPECT_EQ(cuts, 1);
  // The face of the Connect button does nothing.
  w().tbToolBar_ButtonClick("Connect");
  // Clicking the face of Connect dispatches no command, so the count stays at one.
  EXPECT_EQ(cuts, 1);
}

// Help loads the help page from the program folder into the web view, hides the map and clears the
// Map and Messages view checks.
TEST_F(MenuWindowTest, HelpShowsTheProgramFoldersPageInTheWebView) {
  w().ToolbarButton("Help")->trigger();
  EXPECT_EQ(w().webCtrl->url(), QUrl::fromLocalFile(HelpPagePath()));
  EXPECT_TRUE(HelpPagePath().startsWith(dir_.path() + "/program/"));
  EXPECT_FALSE(w().webCtrl->isHidden());
  EXPECT_TRUE(w().mpCtrl->isHidden());
  EXPECT_FALSE(w().mnuViewMap->isChecked());
  EXPECT_FALSE(w().mnuViewMessages->isChecked());
  // Showing it again does not navigate again.
  w().ShowMapView();
  // After going back to the map, a different URL is set by hand; Help must only show the web view
  // again and keep that URL.
  const QUrl shown("file:///elsewhere/Readme.htm");
  w().webCtrl->setUrl(shown);
  w().mnuKestrovaHelp->trigger();
  EXPECT_EQ(w().webCtrl->url(), shown);
  EXPECT_FALSE(w().webCtrl->isHidden());
}

TEST_F(MenuWindowTest, TheNewMessagePanelShowsItsIconWithItsText) {
  QLabel* icon = w().sbStatusBar->NewMessageIcon();
  // isVisibleTo is used because the window is not shown yet, so isVisible would be false
  // regardless of the panel.
  EXPECT_FALSE(icon->isVisibleTo(w().sbStatusBar));
  w().sbStatusBar->SetPanelText(4, "New Message");
  EXPECT_TRUE(icon->isVisibleTo(w().sbStatusBar));
  EXPECT_EQ(w().sbStatusBar->PanelText(4), "New Message");
  // The envelope sits beside the text, never over it.
  w().show();
  // Processing events lets the layout give the widgets their geometry before it is compared.
  QApplication::processEvents();
  // Maps a widget's rectangle into status bar coordinates so the icon and the panel are compared
  // in one frame.
  auto inBar = [&](QWidget* x) {
    return QRect(x->mapTo(w().sbStatusBar, QPoint(0, 0)), x->size());
  };
  EXPECT_FALSE(inBar(icon).intersects(inBar(w().sbStatusBar->Panel(4))));
  // Showing the message view hides the envelope again.
  w().ShowMessageView();
  EXPECT_FALSE(icon->isVisibleTo(w().sbStatusBar));
}

}  // namespace
