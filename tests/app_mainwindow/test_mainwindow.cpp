/*
 * Drives the main window frmMain through start-up, layout, view switching and menus, each test on
 * a private settings file and program folder. Settings are stored before Form_Load, which reads
 * them, may ask for the region through a modal frmRegion and runs numbered steps that
 * StartupStepHook can interrupt; StartupFailed reports an early end. Modal windows are answered by
 * a ModalAnswer held in answer_, created before the call that opens them. Layout tests load a
 * window with a 2000-twip split and compare pane geometry with values worked out from
 * OuterWidthTwips and the bars' heights.
 */
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QWebEngineView>
#include <cmath>

#include "../common/WaitFor.h"
#include "TestSupport.h"
#include "core/DialogVars.h"
#include "core/Settings.h"
#include "core/SettingsStore.h"
#include "map/frmGpsPanel.h"
#include "shell/frmMain.h"
#include "shell/frmRegion.h"
#include "stations/StationInfoText.h"

namespace {

// A private settings file and program folder, and empty program-wide tables.
class MainWindowTest : public testing::Test {
 protected:
  // A missing temporary folder would send settings elsewhere, so the test stops at once.
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // The program folder lives inside the temporary folder, so nothing outside the test is read or
    // written.
    qputenv("KESTROVA_HOME", (dir_.path() + "/program").toUtf8());
    UseSettingsStore(std::make_unique<SettingsStore>(dir_.path() + "/Kestrova.ini"));
    // Program-wide settings and dialog values are cleared so nothing from a previous test carries
    // over.
    AppSettings.RemoveAll();
    vars::ResetDialogVars();
  }
  // Runs before dir_ is destroyed, so the store is swapped out while its file still exists.
  void TearDown() override { UseSettingsStore(nullptr); }

  void Store(const QString& key, const QString& value) { CurrentSettingsStore().SaveSetting(key, value); }

  // Runs the load; a region dialog, when one shows, is answered with `regionKey`.
  ModalAnswer* LoadAnsweringRegion(frmMain& w, const QString& regionKey) {
    // Kept in answer_ so its timer outlives this call; it clicks the button for regionKey on a
    // frmRegion and closes any other modal window.
    answer_ = std::make_unique<ModalAnswer>([regionKey](QWidget* modal) {
      if (auto* r = qobject_cast<frmRegion*>(modal))
        r->tbRegionButtons.value(regionKey)->click();
      else
        CloseDialog(modal);
    });
    // The region dialog's event loop runs inside Form_Load, and that is where the answer's timer
    // fires.
    w.Form_Load();
    return answer_.get();
  }

  static void Show(frmMain& w) {
    w.show();
    QCoreApplication::processEvents();
  }

  QTemporaryDir dir_;
  std::unique_ptr<ModalAnswer> answer_;
};

// Short name for TwipsToPixels, used to turn twip values into expected pixels.
int Px(double twips) { return TwipsToPixels(twips); }

// ---------------------------------------------------------------- start-up

TEST_F(MainWindowTest, FirstRunAsksForTheRegionAndUsesTheChoice) {
  frmMain w;
  ModalAnswer* region = LoadAnsweringRegion(w, "Germany");
  ASSERT_TRUE(region->Answered());
  EXPECT_EQ(region->ClassName(), "frmRegion");
  // The "Germany" button gives region 2, and the map control is set to the same region.
  EXPECT_EQ(w.mapDoc.lMapRegion(), 2);
  ASSERT_NE(w.mpCtrl->activeMap(), nullptr);
  EXPECT_EQ(w.mpCtrl->region(), 2);
  EXPECT_TRUE(w.mpCtrl->map().startupMap());
  EXPECT_TRUE(w.mpCtrl->toolbarVisible(2));
  EXPECT_TRUE(w.mpCtrl->toolbarVisible(3));
  // The chosen region is used but not written to the store during the load.
  EXPECT_FALSE(CurrentSettingsStore().Read("Region").has_value());  // not saved here
  EXPECT_FALSE(w.StartupFailed());

  // Nothing stored: the window takes 80 % of the screen, centred, and the
  // tree shows its roots with their counts whole.
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // Worked case: a 1920 by 1080 available area gives a 1536 by 864 frame placed 192 and 108 pixels
  // in from the area's corner.
  const QSize first(std::lround(screen.width() * 0.8), std::lround(screen.height() * 0.8));
  const QPoint centred(screen.x() + (screen.width() - first.width()) / 2,
                       screen.y() + (screen.height() - first.height()) / 2);
  EXPECT_EQ(w.frameGeometry(), QRect(centred, first));
  EXPECT_TRUE(w.bShowTreeView);
  EXPECT_TRUE(w.mnuTreeView->isChecked());
  EXPECT_EQ(w.ToolbarButton("ViewLeft")->toolTip(), "Hide TreeView Window");

  // Trees, status bar and caption.
  QStringList roots;
  for (int i = 0; i < w.tvStationList->topLevelItemCount(); ++i)
    roots << StationTreeView::Key(w.tvStationList->topLevelItem(i)) + "=" +
                 w.tvStationList->topLevelItem(i)->text(0);
  EXPECT_EQ(roots, QStringList({"My=My station", "RF=RF reports", "TCP=TCP reports"}));
  EXPECT_EQ(w.tvStationList->Node("MyWeather")->text(0), "Weather");
  EXPECT_EQ(w.tvStationList->Node("TCPUnknown")->text(0), "Unknown");
  EXPECT_EQ(w.lists.tvMessageBoxes()->Node("Sent")->text(0), "Sent Items");
  EXPECT_EQ(w.lists.tvMessageBoxes()->Node("Inbox")->parent(),
            w.lists.tvMessageBoxes()->Node("Messages"));
  EXPECT_EQ(w.lists.tvMessageBoxes()->currentItem(), w.lists.tvMessageBoxes()->Node("Messages"));
  EXPECT_TRUE(w.lists.tvMessageBoxes()->isHidden());
  EXPECT_TRUE(w.lists.lvSentList()->isHidden());
  EXPECT_TRUE(w.pbProgress->isHidden());
  EXPECT_EQ(w.sbStatusBar->PanelText(1), "TNC not connected");
  EXPECT_EQ(w.sbStatusBar->PanelText(5), "No Call Sign");
  EXPECT_EQ(w.windowTitle(), "Kestrova");
  EXPECT_EQ(w.stores.Stations().size(), 3);
  EXPECT_EQ(w.stores.TrackPins().size(), 3);
  EXPECT_EQ(AppSettings.Count(), 46);
  EXPECT_TRUE(vars::frmGps.bConnect);  // the later loaders ran
  EXPECT_TRUE(vars::frmMain.bTrackStationPosition);
  EXPECT_EQ(w.mapDoc.TrackedLabelState(), 1);
  EXPECT_DOUBLE_EQ(w.fix.currentLat(), -1.0);
  EXPECT_GT(w.mapDoc.PoleDistance(), 0);
  EXPECT_DOUBLE_EQ(w.mapDoc.HalfPoleDistance(), w.mapDoc.PoleDistance() / 2);

  // The tree shows its roots whole, counts included.
  Show(w);
  StationTreeView* tv = w.tvStationList;
  // Built like the tree's own item option so the delegate's sizeHint gives the width a root's text
  // and icon need.
  QStyleOptionViewItem option;
  option.font = tv->font();
  option.fontMetrics = tv->fontMetrics();
  const int icon = tv->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, tv);
  option.decorationSize = tv->iconSize().isValid() ? tv->iconSize() : QSize(icon, icon);
  // Room is the viewport width less a scroll bar's width, so the captions must fit even when a
  // scroll bar appears.
  const int room = tv->viewport()->width() - tv->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, tv);
  for (const char* key : {"My", "RF", "TCP"}) {
    const StationTreeItem root = tv->Node(key);
    // A four-digit count is appended before measuring each root.
    root->setText(0, root->text(0) + " (9999)");
    const QModelIndex index = tv->indexFromItem(root);
    EXPECT_LE(tv->visualRect(index).left() + tv->itemDelegateForIndex(index)->sizeHint(option, index).width(),
              room)
        << key;
  }
  // The split taken at start-up stays under a third of the outer width.
  EXPECT_LT(w.SplitPosition(), w.OuterWidthTwips() / 3);
}

TEST_F(MainWindowTest, ClosingTheRegionDialogGivesNorthAmerica) {
  // A stored "3" is not taken as a region: the dialog is asked again, and closing it gives 1.
  Store("Region", "3");
  frmMain w;
  answer_ = std::make_unique<ModalAnswer>([](QWidget* m) { m->close(); });
  w.Form_Load();
  EXPECT_TRUE(answer_->Answered());
  EXPECT_EQ(w.mapDoc.lMapRegion(), 1);
  EXPECT_EQ(w.mpCtrl->region(), 1);
}

TEST_F(MainWindowTest, StoredStateIsRestoredWithoutARegionQuestion) {
  Store("Region", "2");
  Store("MainLeft", "1500");
  Store("MainTop", "750");
  Store("MainWidth", "15000");
  Store("MainHeight", "9000");
  Store("WindowSplit", "3000");
  Store("ShowTreeView", "False");
  Store("Call", "N0CALL-9");
  frmMain w;
  // Made only to see whether a dialog opens; Answered() false below shows none did.
  answer_ = std::make_unique<ModalAnswer>([](QWidget* m) { CloseDialog(m); });
  w.Form_Load();
  EXPECT_FALSE(answer_->Answered());
  EXPECT_EQ(w.mapDoc.lMapRegion(), 2);
  // The stored twips become the frame: left 1500, top 750, width 15000 and height 9000, each
  // through Px.
  EXPECT_EQ(w.frameGeometry(), QRect(Px(1500), Px(750), Px(15000), Px(9000)));
  EXPECT_DOUBLE_EQ(w.SplitPosition(), 3000);
  EXPECT_FALSE(w.bShowTreeView);
  EXPECT_FALSE(w.mnuTreeView->isChecked());
  EXPECT_EQ(w.ToolbarButton("ViewLeft")->toolTip(), "Show TreeView");
  EXPECT_EQ(w.sbStatusBar->PanelText(5), "N0CALL-9");
  Show(w);
  // The first resize hides the trees and gives the right pane the full width.
  EXPECT_TRUE(w.tvStationList->isHidden());
  EXPECT_TRUE(w.imgSplitter->isHidden());
  EXPECT_EQ(w.mpCtrl->x(), 0);
  EXPECT_DOUBLE_EQ(w.OuterWidthTwips(), PixelsToTwips(Px(15000)));
  EXPECT_EQ(w.frameGeometry(), QRect(Px(1500), Px(750), Px(15000), Px(9000)));
  // The map spans the outer width less 100 twips; 15 twips of slack covers rounding between the
  // two units.
  EXPECT_NEAR(PixelsToTwips(w.mpCtrl->width()), w.OuterWidthTwips() - 100, 15);
}

TEST_F(MainWindowTest, UnreadableFirstStretchValuesAreSkipped) {
  Store("Region", "1");
  // Unreadable tree, width and split values are skipped while the rest still apply: the tree is
  // off, the height is 6500 twips and the corner sits at 1000, 1000 twips.
  Store("ShowTreeView", "maybe");
  Store("MainWidth", "wide");
  Store("WindowSplit", "x");
  frmMain w;
  w.Form_Load();
  EXPECT_FALSE(w.bShowTreeView);
  EXPECT_EQ(w.frameGeometry().height(), Px(6500));  // the other values still apply
  EXPECT_EQ(w.frameGeometry().topLeft(), QPoint(Px(1000), Px(1000)));
  EXPECT_FALSE(w.StartupFailed());
}

TEST_F(MainWindowTest, StoredGeometryIsClampedToTheScreen) {
  Store("Region", "1");
  // Values far outside either side of the screen are clamped into the available virtual area.
  Store("MainLeft", "-2e9");
  Store("MainTop", "2e9");
  Store("MainWidth", "2e9");
  Store("MainHeight", "2e9");
  frmMain w;
  w.Form_Load();
  const QRect screen = QGuiApplication::primaryScreen()->availableVirtualGeometry();
  EXPECT_TRUE(screen.contains(w.frameGeometry())) << w.frameGeometry().width();
  // A size beyond the screen fills it: the window comes back maximised.
  EXPECT_TRUE(w.windowState() & Qt::WindowMaximized);
  w.show();
  // Up to 200 event passes for the window system to apply the maximised size; the loop ends as
  // soon as the size matches.
  for (int i = 0; i < 200 && w.frameGeometry().size() != screen.size(); ++i) QCoreApplication::processEvents();
  EXPECT_EQ(w.frameGeometry().size(), screen.size());
  EXPECT_FALSE(w.StartupFailed());
}

TEST_F(MainWindowTest, SecondStretchFailureWithAMapEndsSilently) {
  Store("Region", "1");
  // An unreadable TrackStationPosition ends start-up with no message while a map is open; the
  // status panels written by later steps stay empty and the tree built earlier remains.
  Store("TrackStationPosition", "sometimes");
  Store("Call", "N0CALL");
  frmMain w;
  answer_ = std::make_unique<ModalAnswer>([](QWidget* m) { CloseDialog(m); });
  w.Form_Load();
  EXPECT_TRUE(w.StartupFailed());
  EXPECT_FALSE(answer_->Answered());  // no message
  EXPECT_EQ(w.sbStatusBar->PanelText(1), "");  // later steps skipped
  EXPECT_EQ(w.sbStatusBar->PanelText(5), "");
  EXPECT_NE(w.tvStationList->Node("RF"), nullptr);  // earlier steps done
}

TEST_F(MainWindowTest, LoaderThatCannotConvertEndsStartUpAtThatLoader) {
  Store("Region", "1");
  Store("Call", "N0CALL");
  // rfFilterOn cannot be converted by its loader: steps before it stay done, and the GPS loader
  // after it never sets bConnect.
  Store("rfFilterOn", "perhaps");
  frmMain w;
  answer_ = std::make_unique<ModalAnswer>([](QWidget* m) { CloseDialog(m); });
  w.Form_Load();
  EXPECT_TRUE(w.StartupFailed());
  EXPECT_FALSE(answer_->Answered());
  EXPECT_EQ(w.sbStatusBar->PanelText(1), "TNC not connected");
  // Panel 5 holds what the own-station rebuild (before the loaders) wrote.
  EXPECT_EQ(w.sbStatusBar->PanelText(5), "N0CALL");
  EXPECT_TRUE(w.tvStationList->Exists("MyPositionN0CALL"));
  EXPECT_FALSE(vars::frmGps.bConnect);  // the GPS loader after it did not run
}

TEST_F(MainWindowTest, MissingDefaultMapKeepsTheNewMapWithoutAMessage) {
  Store("Region", "2");
  Store("DefaultMap", dir_.path() + "/no-such-map.ptm");
  frmMain w;
  answer_ = std::make_unique<ModalAnswer>([](QWidget* m) { CloseDialog(m); });
  w.Form_Load();
  EXPECT_FALSE(answer_->Answered());
  EXPECT_FALSE(w.StartupFailed());
  ASSERT_NE(w.mpCtrl->activeMap(), nullptr);
  EXPECT_EQ(w.mpCtrl->region(), 2);
  EXPECT_EQ(w.mapDoc.sMainMapFile(), "");
}

TEST_F(MainWindowTest, SecondStretchFailureWithoutAMapNamesTheRegion) {
  for (const auto& [stored, text] :
       {std::pair<QString, QString>{"2", "Failed to initialize the map of Europe."},
        std::pair<QString, QString>{"1", "Failed to initialize the map of North America."}}) {
    Store("Region", stored);
    frmMain w;
    // The hook closes the map at step 12, so the failure that follows finds no map and its message
    // names the stored region: "2" gives Europe, "1" North America.
    w.StartupStepHook = [&w](int step) {
      if (step == 12) w.mpCtrl->closeMap();
    };
    answer_ = std::make_unique<ModalAnswer>([](QWidget* m) { CloseDialog(m); });
    w.Form_Load();
    EXPECT_TRUE(w.StartupFailed());
    ASSERT_TRUE(answer_->Answered());
    EXPECT_EQ(answer_->Title(), "Kestrova");
    EXPECT_EQ(answer_->Text(), text);
    // No station tree roots are built once start-up stops there.
    EXPECT_EQ(w.tvStationList->topLevelItemCount(), 0);
  }
}

TEST_F(MainWindowTest, InjectedFailureStopsAtItsStep) {
  Store("Region", "1");
  frmMain w;
  // Throwing at step 30 ends start-up at that step: panel 1 was written before it, the message
  // boxes and panel 5 are not.
  w.StartupStepHook = [](int step) {
    if (step == 30) throw std::runtime_error("injected");
  };
  w.Form_Load();
  EXPECT_TRUE(w.StartupFailed());
  EXPECT_EQ(w.sbStatusBar->PanelText(1), "TNC not connected");
  EXPECT_EQ(w.lists.tvMessageBoxes()->topLevelItemCount(), 0);
  EXPECT_EQ(w.sbStatusBar->PanelText(5), "");
}

TEST_F(MainWindowTest, MainSetsTheProgramValuesAndShowsTheWindow) {
  Store("Region", "1");
  // Zeroed first so the values checked below can only have come from Main.
  PrevDestDistance = DestDistance = 0;
  GpsFixInterval = 0;
  Main();
  ASSERT_NE(MainForm, nullptr);
  EXPECT_TRUE(MainForm->isVisible());
  EXPECT_EQ(MainForm->windowTitle(), "Kestrova");
  EXPECT_DOUBLE_EQ(PrevDestDistance, -2.0);
  EXPECT_DOUBLE_EQ(DestDistance, -1.0);
  EXPECT_EQ(GpsFixInterval, 1);
  QPointer<frmMain> form = MainForm;
  // Closing through the menu deletes the form later; delivering deferred deletes makes the
  // QPointer null, and MainForm must be reset to nullptr as well.
  MainForm->mnuFileClose->trigger();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(form.isNull());
  EXPECT_EQ(MainForm, nullptr);
}

// ---------------------------------------------------------------- layout

class LoadedWindow : public MainWindowTest {
 protected:
  // Every layout test starts from a loaded, shown window in region 1 with the split at 2000 twips,
  // so no region dialog opens.
  void SetUp() override {
    MainWindowTest::SetUp();
    Store("Region", "1");
    Store("WindowSplit", "2000");
    w.Form_Load();
    Show(w);
  }
  // Takes an outer size and subtracts the frame margins, since resize() sets the client size; with
  // 8-pixel side margins, an outer width of 1000 becomes 984.
  void ResizeOuter(int widthPx, int heightPx) {
    const QMargins m = w.FrameMargins();
    w.resize(widthPx - m.left() - m.right(), heightPx - m.top() - m.bottom());
    QCoreApplication::processEvents();
  }
  frmMain w;
};

// One row of the layout table: outer width in pixels, split in twips, and which of the tree,
// toolbar and status bar are shown.
struct LayoutCase {
  int width;       // outer width, pixels
  double split;    // twips
  bool treeShown;
  bool toolbar;
  bool statusBar;
};

class SizeControlsTable : public LoadedWindow, public testing::WithParamInterface<LayoutCase> {};

TEST_P(SizeControlsTable, PlacesPanes) {
  const LayoutCase c = GetParam();
  ResizeOuter(c.width, 600);
  // The window starts with all three shown, so each flag set to false is one toggle.
  if (!c.treeShown) w.ToggleTreeView();
  if (!c.toolbar) w.mnuViewToolbar_Click();
  if (!c.statusBar) w.mnuViewStatusBar_Click();
  // Passed through a local copy so c.split stays untouched for the expected values.
  double x = c.split;
  w.SizeControls(x);

  const double W = w.OuterWidthTwips();
  const double tb = c.toolbar ? PixelsToTwips(w.tbToolBar->height()) : 0;
  const double sb = c.statusBar ? PixelsToTwips(w.sbStatusBar->height()) : 0;
  const double h = PixelsToTwips(w.clientArea->height()) - tb - sb;
  // Right panes start 40 twips past the split and end 100 twips short of the outer right edge;
  // with the tree hidden they start at 0 and are W - 100 wide. Worked: W 15000 and split 2000 give
  // left 2040 and width 12860.
  const double left = c.treeShown ? c.split + 40 : 0;
  const double width = c.treeShown ? W - (c.split + 140) : W - 100;
  // Each edge is converted on its own and the difference taken, so the expected size rounds the
  // way pixel edges do.
  const QRect view(Px(left), Px(tb), Px(left + width) - Px(left), Px(tb + h) - Px(tb));
  for (QWidget* v :
       {static_cast<QWidget*>(w.mpCtrl), static_cast<QWidget*>(w.lists.lvMessageList()),
        static_cast<QWidget*>(w.lists.lvSentList()), static_cast<QWidget*>(w.webCtrl)})
    EXPECT_EQ(v->geometry(), view) << v->objectName().toStdString();
  // The trees run from 0 to the split with the same top and height as the right panes.
  const QRect tree(0, Px(tb), Px(c.split), Px(tb + h) - Px(tb));
  EXPECT_EQ(w.tvStationList->geometry(), tree);
  EXPECT_EQ(w.lists.tvMessageBoxes()->geometry(), tree);
  EXPECT_EQ(w.imgSplitter->geometry().left(), Px(c.split));
  EXPECT_EQ(w.imgSplitter->geometry().top(), Px(tb));
  EXPECT_EQ(w.imgSplitter->height(), tree.height());
  EXPECT_EQ(w.tvStationList->isHidden(), !c.treeShown);
  EXPECT_DOUBLE_EQ(w.SplitPosition(), c.split);
}

// Rows cover narrow and wide windows, splits from 500 to 9000 twips, a hidden tree, and each bar
// turned off alone and together.
INSTANTIATE_TEST_SUITE_P(
    WidthsAndSplits, SizeControlsTable,
    testing::Values(LayoutCase{800, 2000, true, true, true}, LayoutCase{1280, 2000, true, true, true},
                    LayoutCase{1280, 500, true, true, true}, LayoutCase{1280, 9000, true, true, true},
                    LayoutCase{400, 3000, true, true, true}, LayoutCase{1280, 2000, false, true, true},
                    LayoutCase{640, 4000, false, true, true}, LayoutCase{1000, 2500, true, false, true},
                    LayoutCase{1000, 2500, true, true, false}, LayoutCase{1000, 2500, true, false, false},
                    LayoutCase{1000, 2500, false, false, false}));

// The map pane spans from the splitter to 100 twips short of the window's
// outer right edge and down to the status bar, whatever changed the size.
TEST_F(LoadedWindow, MapPaneFollowsResizesMaximiseAndRestore) {
  // Checks the map pane's left edge, its right edge within a pixel, its bottom against the status
  // bar, and the tree's matching height.
  auto expectFitting = [this](const char* after) {
    const int outer = w.frameGeometry().width();
    const QRect map = w.mpCtrl->geometry();
    EXPECT_EQ(map.x(), Px(w.SplitPosition() + 40)) << after;
    EXPECT_NEAR(map.right() + 1, Px(PixelsToTwips(outer) - 100), 1) << after << ": window " << outer;
    EXPECT_EQ(map.bottom() + 1, w.sbStatusBar->y()) << after;
    EXPECT_EQ(w.sbStatusBar->geometry().bottom() + 1, w.clientArea->height()) << after;
    EXPECT_EQ(w.tvStationList->height(), map.height()) << after;
  };
  // Waits up to 5000 ms for the window system to apply a state change; a timeout is left for the
  // checks after it to report.
  auto settle = [](auto done) { ktest::WaitFor(done, 5000); };
  ResizeOuter(700, 500);
  expectFitting("resize");
  const QSize normal = w.size();
  w.showMaximized();
  settle([this, normal] { return w.isMaximized() && w.size() != normal; });
  ASSERT_TRUE(w.isMaximized());
  ASSERT_GT(w.width(), normal.width());
  expectFitting("maximise");
  w.showNormal();
  settle([this, normal] { return !w.isMaximized() && w.size() == normal; });
  expectFitting("restore");
  ResizeOuter(900, 550);
  expectFitting("second resize");
  w.showMaximized();
  settle([this] { return w.isMaximized() && w.width() > 900; });
  expectFitting("second maximise");
  // The client area alone changes: the menu bar goes.
  w.menuBar()->hide();
  QCoreApplication::processEvents();
  expectFitting("menu bar hidden");
  EXPECT_EQ(w.tvStationList->y(), w.tbToolBar->height());
}

TEST_F(LoadedWindow, NarrowWindowSnapsBackToTheMinimumWidth) {
  // A 60-pixel-wide request snaps back to a 3000-twip outer width while the 150-pixel height is
  // kept.
  ResizeOuter(60, 150);
  EXPECT_EQ(w.frameGeometry().width(), Px(3000));
  EXPECT_EQ(w.frameGeometry().height(), 150);
}

TEST_F(LoadedWindow, SplitterDragStopsAtItsLimits) {
  ResizeOuter(1000, 600);
  const double W = w.OuterWidthTwips();
  // A drag moves only the picSplitter bar, half as wide as imgSplitter; the panes change on
  // release.
  w.imgSplitter_MouseDown();
  EXPECT_TRUE(w.SplitterMoving());
  EXPECT_FALSE(w.picSplitter->isHidden());
  EXPECT_EQ(w.picSplitter->width(), w.imgSplitter->width() / 2);
  // Far left stops the bar at 500 twips and far right at W - 500; a move to 1000 pixels puts it at
  // 3000 twips.
  w.imgSplitter_MouseMove(1, 0, -100000, 0);
  EXPECT_DOUBLE_EQ(w.SplitterBarLeft(), 500);
  EXPECT_DOUBLE_EQ(w.SplitPosition(), 2000);  // panes stay until release
  w.imgSplitter_MouseMove(1, 0, 100000, 0);
  EXPECT_DOUBLE_EQ(w.SplitterBarLeft(), W - 500);
  w.imgSplitter_MouseMove(1, 0, 1000, 0);
  EXPECT_DOUBLE_EQ(w.SplitterBarLeft(), 3000);
  w.imgSplitter_MouseUp();
  EXPECT_FALSE(w.SplitterMoving());
  EXPECT_TRUE(w.picSplitter->isHidden());
  EXPECT_DOUBLE_EQ(w.SplitPosition(), 3000);
  EXPECT_EQ(w.tvStationList->width(), Px(3000));
  // A second drag to the far left stores the 500-twip minimum as the split.
  w.imgSplitter_MouseDown();
  w.imgSplitter_MouseMove(1, 0, -100000, 0);
  w.imgSplitter_MouseUp();
  EXPECT_DOUBLE_EQ(w.SplitPosition(), 500);
}

TEST_F(LoadedWindow, HiddenPaneFollowsResizesAndComesBackFitting) {
  ResizeOuter(1000, 600);
  // While the tree is hidden the map starts at 0 and follows the resize; shown again it returns at
  // 2000 + 40 = 2040 twips, fitted to the new width.
  w.ToggleTreeView();
  EXPECT_EQ(w.ToolbarButton("ViewLeft")->toolTip(), "Show TreeView");
  ResizeOuter(1200, 600);
  EXPECT_EQ(w.mpCtrl->x(), 0);
  EXPECT_NEAR(PixelsToTwips(w.mpCtrl->width()), w.OuterWidthTwips() - 100, 15);
  w.ToggleTreeView();
  EXPECT_EQ(w.ToolbarButton("ViewLeft")->toolTip(), "Hide TreeView");
  EXPECT_FALSE(w.tvStationList->isHidden());
  EXPECT_EQ(w.mpCtrl->x(), Px(2040));
  EXPECT_NEAR(PixelsToTwips(w.mpCtrl->x() + w.mpCtrl->width()), w.OuterWidthTwips() - 100, 15);
}

TEST_F(LoadedWindow, HidingTheBarsMakesThePanesTaller) {
  // Heights measured with both bars shown; hiding each bar adds its height to the panes, within a
  // pixel.
  const int tall = w.tvStationList->height();
  const int tbh = w.tbToolBar->height(), sbh = w.sbStatusBar->height();
  w.mnuViewToolbar->trigger();
  EXPECT_FALSE(w.mnuViewToolbar->isChecked());
  EXPECT_TRUE(w.tbToolBar->isHidden());
  EXPECT_EQ(w.tvStationList->y(), 0);
  EXPECT_EQ(w.mpCtrl->y(), 0);
  EXPECT_NEAR(w.tvStationList->height(), tall + tbh, 1);
  w.mnuViewStatusBar->trigger();
  EXPECT_FALSE(w.mnuViewStatusBar->isChecked());
  EXPECT_NEAR(w.tvStationList->height(), tall + tbh + sbh, 1);
  w.mnuViewToolbar->trigger();
  w.mnuViewStatusBar->trigger();
  EXPECT_TRUE(w.mnuViewToolbar->isChecked());
  EXPECT_EQ(w.tvStationList->height(), tall);
}

// ---------------------------------------------------------------- views

TEST_F(LoadedWindow, ViewSwitchingShowsOneRightPaneAndKeepsTheChecks) {
  // Names of the panes that are not hidden, always listed in this fixed order.
  auto shown = [this] {
    QStringList s;
    for (QWidget* v :
         {static_cast<QWidget*>(w.mpCtrl), static_cast<QWidget*>(w.lists.lvMessageList()),
          static_cast<QWidget*>(w.lists.lvSentList()), static_cast<QWidget*>(w.webCtrl),
          static_cast<QWidget*>(w.tvStationList), static_cast<QWidget*>(w.lists.tvMessageBoxes())})
      if (!v->isHidden()) s << v->objectName();
    return s;
  };
  EXPECT_EQ(shown(), QStringList({"mpCtrl", "tvStationList"}));
  EXPECT_TRUE(w.mnuViewMap->isChecked());

  // Opening the messages view clears panel 4's "New Message" text.
  w.sbStatusBar->SetPanelText(4, "New Message");
  w.mnuViewMessages->trigger();
  EXPECT_EQ(shown(), QStringList({"lvMessageList", "tvMessageBoxes"}));
  EXPECT_EQ(w.sbStatusBar->PanelText(4), "");
  EXPECT_FALSE(w.mnuViewMap->isChecked());
  EXPECT_TRUE(w.mnuViewMessages->isChecked());

  // ShowMessageView picks the list for the current message-box node: "Sent" shows lvSentList,
  // "Inbox" lvMessageList.
  w.lists.tvMessageBoxes()->setCurrentItem(w.lists.tvMessageBoxes()->Node("Sent"));
  w.ShowMessageView();
  EXPECT_EQ(shown(), QStringList({"lvSentList", "tvMessageBoxes"}));
  w.lists.tvMessageBoxes()->setCurrentItem(w.lists.tvMessageBoxes()->Node("Inbox"));
  w.ShowMessageView();
  EXPECT_EQ(shown(), QStringList({"lvMessageList", "tvMessageBoxes"}));

  // Showing the left pane again while a list is shown brings the message tree.
  w.ToggleTreeView();
  EXPECT_EQ(shown(), QStringList({"lvMessageList"}));
  // With the tree hidden, ShowMessageView does not bring the message tree back.
  w.ShowMessageView();
  EXPECT_EQ(shown(), QStringList({"lvMessageList"}));
  w.ToggleTreeView();
  EXPECT_EQ(shown(), QStringList({"lvMessageList", "tvMessageBoxes"}));

  // The web view keeps the message tree and clears both view checks.
  w.ShowWebView();
  EXPECT_EQ(shown(), QStringList({"webCtrl", "tvMessageBoxes"}));
  EXPECT_FALSE(w.mnuViewMap->isChecked());
  EXPECT_FALSE(w.mnuViewMessages->isChecked());

  // The toolbar buttons switch views and checks the same way the menu items do.
  w.ToolbarButton("ViewMap")->trigger();
  EXPECT_EQ(shown(), QStringList({"mpCtrl", "tvStationList"}));
  EXPECT_TRUE(w.mnuViewMap->isChecked());
  EXPECT_FALSE(w.mnuViewMessages->isChecked());

  w.ToolbarButton("ViewMsgs")->trigger();
  EXPECT_EQ(shown(), QStringList({"lvMessageList", "tvMessageBoxes"}));
  w.ToolbarButton("ViewLeft")->trigger();
  EXPECT_EQ(shown(), QStringList({"lvMessageList"}));
  EXPECT_FALSE(w.mnuTreeView->isChecked());
}

TEST_F(LoadedWindow, MenusCarryTheirCaptions) {
  QStringList tops;
  for (QAction* a : w.menuBar()->actions()) tops << a->text();
  EXPECT_EQ(tops, QStringList({"&File", "&Edit", "&View", "&Comm", "&Tools", "&Help"}));
  EXPECT_EQ(w.mnuHelpAbout->text(), "&About Kestrova...");
  EXPECT_EQ(w.mnuTreeView->shortcut(), QKeySequence(Qt::Key_F2));
  EXPECT_FALSE(w.mnuEditCut->isEnabled());
  EXPECT_EQ(w.ConnectMenuItem("mnuTbConnectGps")->text(), "Connect GPS...");
}

TEST_F(LoadedWindow, HelpAboutOpensTheAboutBoxOwnedByTheWindow) {
  // Created before the trigger, because the menu item runs the about box modally inside it.
  ModalAnswer answer([](QWidget* m) { CloseDialog(m); });
  w.mnuHelpAbout->trigger();
  ASSERT_TRUE(answer.Answered());
  EXPECT_EQ(answer.ClassName(), "frmAbout");
  EXPECT_EQ(answer.Title(), "About Kestrova");
}

TEST_F(LoadedWindow, StationTreeWriterIsReachedThroughTheWindow) {
  // Writing a node and refreshing the RF count turns the root caption into "RF reports (1)"; the
  // station record written next is what StationInfoText reads.
  const QString key = StationNodeKey("RFPositions", "N0CALL");
  w.tvStationList->SetTreeNode("RFPositions", key, "N0CALL", "Car");
  w.tvStationList->RefreshFolderCount("RF", "Positions");
  EXPECT_EQ(w.tvStationList->Node("RF")->text(0), "RF reports (1)");
  UpdateStationRecord(w.stores.Stations(), "RF", "N0CALL", {{"Lat", "1"}, {"Lon", "2"}});
  EXPECT_TRUE(StationInfoText(w.stores.Stations(), "RF", "N0CALL").startsWith("RF, "));
}

}  // namespace
