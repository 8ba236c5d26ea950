/*
 * Builds and starts the main window and runs it until it is destroyed. The constructor creates the
 * menus, toolbar and panes first, then the link, fix, beacon and message parts that hold
 * references to those widgets and to the roles from WindowRoles. Form_Load runs start-up in two
 * stretches: numbered steps whose failures are logged and skipped, then RunSecondStretch, which
 * stops at the first exception and leaves EndCheck to report a map that never came up. Main sets
 * the shared globals, creates the window and runs Form_Load before showing it. The destructor
 * disconnects the roles and the watchers before the widgets go.
 */
#include "shell/frmMain.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QProgressBar>
#include <QTreeWidget>
#include <QWebEngineView>

#include <algorithm>
#include <cmath>

#include "core/MessageBox.h"
#include "core/Settings.h"
#include "core/SettingsStore.h"
#include "links/AprsIsLink.h"
#include "links/FormLinks.h"
#include "links/GpsLink.h"
#include "links/RawDataWindows.h"
#include "links/TncLink.h"
#include "links/WxLink.h"
#include "map/frmGpsPanel.h"
#include "messaging/MessageTraffic.h"
#include "messaging/MessageView.h"
#include "messaging/ReportCommands.h"
#include "messaging/frmMessage.h"
#include "shell/InstrumentLinks.h"
#include "shell/LinkTargets.h"
#include "shell/ListAndMapCommands.h"
#include "shell/MenuRules.h"
#include "shell/OwnStationCommands.h"
#include "shell/RoleWiring.h"
#include "shell/Shutdown.h"
#include "shell/StationListCommands.h"
#include "shell/StationPopups.h"
#include "shell/frmAbout.h"
#include "shell/frmOptions.h"
#include "shell/frmRegion.h"
#include "stations/ReportFilter.h"
#include "stations/StationFileLoader.h"
#include "CaughtFailure.h"

// The one main window while it exists; the destructor sets this back to null.
frmMain* MainForm = nullptr;

namespace {

}  // namespace

// ---------------------------------------------------------------- construction

frmMain::frmMain(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("frmMain"));
  setWindowTitle(QStringLiteral("Kestrova"));
  setWindowIcon(KestrovaIcon());
  clientArea = new QWidget(this);
  clientArea->setObjectName(QStringLiteral("clientArea"));
  setCentralWidget(clientArea);
  // Menus, toolbar and panes come first, because the parts built below take references to mpCtrl,
  // sbStatusBar and the trees.
  BuildMenus();
  BuildToolbar();
  BuildPanes();
  mapDocuments = std::make_unique<MapDocuments>(*mpCtrl, mapDoc, stores, *this);
  // gpsFix is built before tncLink, which takes *gpsFix.
  gpsFix = std::make_unique<GpsFixHandler>(links, fix, *mpCtrl, *sbStatusBar, *this);
  SetUpMenuRules(*this);
  tncLink = std::make_unique<TncLink>(links, fix, *gpsFix, RadioReportTargets(*this),
                                      *sbStatusBar, *this);
  connect(mnuConnect, &QAction::triggered, this, [this] { mnuConnect_Click(); });
  connect(ConnectMenuItem(QStringLiteral("mnuTbConnectTNC")), &QAction::triggered, this,
          [this] { tncLink->ToggleTncConnection(); });
  connect(mnuPopupConnect, &QAction::triggered, this, [this] { mnuPopupConnect_Click(); });
  tcpLink = std::make_unique<AprsIsLink>(links, ServerReportTargets(*this), *mpCtrl,
                                         *sbStatusBar, *this);
  connect(mnuConnectServer, &QAction::triggered, this, [this] { tcpLink->mnuConnectServer_Click(); });
  connect(ConnectMenuItem(QStringLiteral("mnuTbConnectServer")), &QAction::triggered, this,
          [this] { tcpLink->mnuConnectServer_Click(); });
  SetUpInstrumentLinks(*this);
  // The handler holds a QPointer, so a report that arrives after the window is gone does nothing.
  kbus::SetNotAnsweringHandler([window = QPointer<frmMain>(this)](const kbus::ClassIdentity& cls) {
    if (window) TellServerNotAnswering(window, QLatin1String(cls.appName));
  });
  // The transmitter wraps both links, so it is built after tncLink and tcpLink.
  transmitter_ = std::make_unique<Transmitter>(std::make_unique<FormLinks>(links, *tncLink, *tcpLink));
  beaconSender = std::make_unique<BeaconSender>(beacons, links, fix, *transmitter_, *this);
  Messages = new MessageView(lists, links, *mpCtrl, stores.Stations(), *sbStatusBar, *this);
  // Tab 3 of the options dialog is selected before it opens.
  Messages->ShowMessageOptions = [this] {
    OptionsDialog()->SSTab1->setCurrentIndex(3);  // "Message"
    mnuViewOptions_Click();
  };
  Traffic = new MessageTraffic(Reports(), lists, *tvStationList, *Messages);
  SetUpReportCommands(*this);
  PositionsCaption = QStringLiteral("Positions");
  StatusCaption = QStringLiteral("Status");
  WeatherCaption = QStringLiteral("Weather");
  stores.Stations() = NewStationStore();
  RawData = std::make_unique<RawDataWindows>(this);
  RawData->OnTncClosed = [this] { UncheckViewTncDataMenu(); };
  RawData->OnTcpDataClosed = [this] { UncheckViewTcpDataMenu(); };
  SetReportFilterMap(mpCtrl);
  // Each source starts with empty range, circle and track entries; CreateTables and
  // RunSecondStretch rebuild these later during start-up.
  for (const QString& source : kStationSources) {
    stores.PhgRanges().insert(source, {});
    stores.RangeCircles().insert(source, {});
    stores.TrackPins().insert(source, {});
    stores.TrackLines().insert(source, {});
  }
  ConnectOwnStation(*this);
  ConnectListAndMapCommands(*this);
  Unload = std::make_unique<Shutdown>(*this);
  ConnectStationListCommands(*this);
  WireRoles(*this);
}

frmMain::~frmMain() {
  // The window's parts go now: nothing hears the roles any more.
  links.disconnect();
  fix.disconnect();
  mapDoc.disconnect();
  StopFileLoading();
  // What watches the widgets and reads the window goes first: the widgets,
  // and the events of their end, outlive this body and the window's parts.
  DisconnectStationPopups(*this);
  if (Messages) Messages->StopWatching();
  Unload.reset();
  // MainForm is cleared only when it still points at this window.
  if (MainForm == this) MainForm = nullptr;
}

// ---------------------------------------------------------------- commands

void frmMain::mnuHelpAbout_Click() {
  frmAbout about(this);
  about.exec();
}

void frmMain::mnuFileClose_Click() { close(); }

void frmMain::mnuConnect_Click() { tncLink->ToggleTncConnection(); }

void frmMain::mnuPopupConnect_Click() {
  const StationTreeItem node = tvStationList->currentItem();
  if (!node) return;
  // An RF root toggles the TNC and a TCP root toggles the server; other nodes do nothing.
  if (StationTreeView::Key(node) == kSourceRF) tncLink->ToggleTncConnection();
  if (StationTreeView::Key(node) == kSourceTCP) tcpLink->mnuConnectServer_Click();
}

// ---------------------------------------------------------------- start-up

void frmMain::BuildStationTreeRoots() {
  StationTreeView* tv = tvStationList;
  // Sorting is switched off before the roots are added, so the roots keep the order of adding.
  tv->setSortingEnabled(false);
  tv->SetFolderCaptions(PositionsCaption, StatusCaption, WeatherCaption);
  tv->AddRoot(QStringLiteral("My"), QStringLiteral("My station"));
  tv->AddFolder(QStringLiteral("My"), QStringLiteral("MyPosition"), QStringLiteral("Position"),
                QStringLiteral("Position"), true);
  tv->AddFolder(QStringLiteral("My"), QStringLiteral("MyWeather"), QStringLiteral("Weather"),
                QStringLiteral("Letterw"), true);
  // Only the RF and TCP sources get roots here.
  for (const QString& source : {kSourceRF, kSourceTCP}) {
    tv->AddRoot(source, StationTreeView::RootCaption(source));
    tv->AddSourceFolders(source, true);
  }
}

void frmMain::BuildMessageTree() {
  StationTreeView* tv = lists.tvMessageBoxes();
  const StationTreeItem root = tv->AddNode(QString(), QStringLiteral("Messages"), QStringLiteral("Messages"));
  tv->SetExpandedImage(root, QStringLiteral("Open"));
  tv->SetNodeImage(root, QStringLiteral("Closed"));
  const StationTreeItem inbox = tv->AddNode(QStringLiteral("Messages"), QStringLiteral("Inbox"),
                                            QStringLiteral("Inbox"), QStringLiteral("Inbox"));
  const StationTreeItem sent = tv->AddNode(QStringLiteral("Messages"), QStringLiteral("Sent"),
                                           QStringLiteral("Sent Items"), QStringLiteral("Sent"));
  tv->SetNodeBold(root, true);
  tv->SetNodeBold(inbox, true);
  tv->SetNodeBold(sent, true);
  tv->setCurrentItem(root);
  // The message tree takes the station tree's left edge so the two can swap places; it starts
  // hidden.
  tv->move(tvStationList->x(), tv->y());
  tv->hide();
}

void frmMain::CreateTables() {
  ServerHistory.RemoveAll();
  PortHistory.RemoveAll();
  FilterHistory.RemoveAll();
  for (const QString& s : kStationSources) {
    TrackedStations[s].RemoveAll();
    TrackVisible[s].RemoveAll();
  }
  // The range, circle and station maps are left empty, while the track maps get one empty entry
  // per source again. Step 29 of RunSecondStretch adds the other per-source entries back.
  stores.PhgRanges().clear();
  stores.RangeCircles().clear();
  stores.Stations().clear();
  for (const QString& s : kStationSources) FilterTexts[s].RemoveAll();
  stores.TrackPins().clear();
  stores.TrackLines().clear();
  for (const QString& s : kStationSources) {
    stores.TrackPins().insert(s, {});
    stores.TrackLines().insert(s, {});
  }
}

void frmMain::Form_Load() {
  startupFailed_ = false;
  lastStartupStep_ = 0;
  ForgetLoadedSettingsGroups();
  // First stretch: a step that fails is skipped.
  auto tryStep = [this](int n, const std::function<void()>& body) {
    try {
      Step(n);
      body();
    } catch (...) {
      kcommon::LogCaughtFailure("a start-up step");
    }
  };
  tryStep(1, [this] { mapDoc.SetMainMapFile(QString()); });
  // Nothing stored (a first run): a window sized to the screen, and a tree
  // wide enough for its roots with their counts.
  auto stored = [](const QString& key) { return CurrentSettingsStore().Read(key).has_value(); };
  tryStep(2, [this, &stored] {
    // On a first run the tree is made as wide as the TCP root caption followed by " (9999)", so a
    // four-digit count still fits, converted to twips.
    splitLeft_ = stored(layoutkeys::WindowSplit)
                     ? GetSingleSetting(layoutkeys::WindowSplit, 2000)
                     : PixelsToTwips(tvStationList->WidthForRootText(
                           StationTreeView::RootCaption(kSourceTCP) + QStringLiteral(" (9999)")));
  });
  bShowTreeView = false;
  tryStep(3, [this] { bShowTreeView = GetBooleanSetting(layoutkeys::ShowTreeView, true); });
  tryStep(4, [this, &stored] {
    // Only when none of the four keys is stored does the window take the first-run geometry.
    // Otherwise each value starts from the current geometry and is replaced by the stored value
    // where one can be read.
    if (!stored(layoutkeys::MainLeft) && !stored(layoutkeys::MainTop) &&
        !stored(layoutkeys::MainWidth) && !stored(layoutkeys::MainHeight)) {
      SetFirstRunGeometry();
      return;
    }
    double left = OuterLeftTwips(), top = OuterTopTwips(), width = OuterWidthTwips(),
           height = OuterHeightTwips();
    // A failed read keeps the current value for that edge or size.
    auto read = [](const QString& key, float fallback, double& into) {
      try {
        into = GetSingleSetting(key, fallback);
      } catch (...) {
      }
    };
    read(layoutkeys::MainLeft, 1000, left);
    read(layoutkeys::MainTop, 1000, top);
    read(layoutkeys::MainWidth, 6500, width);
    read(layoutkeys::MainHeight, 6500, height);
    RestoreOuterGeometryTwips(left, top, width, height);
  });
  // The region is set to 0 first, so if step 5 fails, step 6 still sees a value that is neither 1
  // nor 2. With no stored setting the default 100 does the same. In both cases the region dialog
  // asks for a region.
  mapDoc.SetMapRegion(0);
  tryStep(5, [this] { mapDoc.SetMapRegion(GetLongSetting(layoutkeys::Region, 100)); });
  tryStep(6, [this] {
    if (mapDoc.lMapRegion() != 1 && mapDoc.lMapRegion() != 2) {
      frmRegion region(this);
      region.exec();
      mapDoc.SetMapRegion(region.selectedRegion);
    }
  });
  tryStep(7, [this] { mpCtrl->newMap(mapDoc.lMapRegion()); });
  tryStep(8, [] { AppSettings.RemoveAll(); });
  tryStep(9, [] { LoadSettings(); });
  tryStep(10, [this] {
    const QString defaultMap = AppSettings.Item(QStringLiteral("DefaultMap"));
    if (!defaultMap.isEmpty()) mpCtrl->openMap(defaultMap);
  });
  // Second stretch: the first failure ends start-up.
  try {
    // Any exception here ends the rest of the stretch, and startupFailed_ lets EndCheck report it.
    RunSecondStretch();
  } catch (...) {
    kcommon::LogCaughtFailure("start-up");
    startupFailed_ = true;
  }
  EndCheck();
  TellUnreadableFiles(this);
}

void frmMain::RunSecondStretch() {
  Step(12);
  mpCtrl->map().setStartupMap(true);
  Step(13);
  mpCtrl->setToolbarVisible(mapctl::kToolbarNavigation, true);
  mpCtrl->setToolbarVisible(mapctl::kToolbarDrawing, true);
  Step(14);
  mapDoc.SetReference(MakeMapReference(mpCtrl->map()));
  Step(17);
  // A non-finite distance throws std::runtime_error, which the catch in Form_Load logs as a
  // start-up failure.
  if (!std::isfinite(mapDoc.HalfPoleDistance())) throw std::runtime_error("Overflow");
  Step(18);
  mapDoc.SetMyRangeCircle(mapctl::Shape());
  mapDoc.SetMyPhgRange(0);
  fix.SetPosition(-1.0, -1.0);
  Step(19);
  pbProgress->hide();
  Step(20);
  tvStationList->show();
  lists.tvMessageBoxes()->hide();
  mpCtrl->show();
  lists.lvMessageList()->hide();
  lists.lvSentList()->hide();
  webCtrl->hide();
  mnuTreeView->setChecked(bShowTreeView);
  SetViewChecks();
  ToolbarButton(QStringLiteral("ViewLeft"))
      ->setToolTip(bShowTreeView ? QStringLiteral("Hide TreeView Window")
                                 : QStringLiteral("Show TreeView"));
  Step(21);
  PositionsCaption = QStringLiteral("Positions");
  StatusCaption = QStringLiteral("Status");
  WeatherCaption = QStringLiteral("Weather");
  Step(22);
  BuildStationTreeRoots();
  Step(23);
  lists.lvMessageList()->header()->setSortIndicatorShown(false);
  Step(24);
  links.ClearAll();
  FileLoading = false;
  fix.SetValidFix(false);
  Step(25);
  vars::frmMain.bTrackStationPosition =
      GetBooleanSetting(layoutkeys::TrackStationPosition, true);
  Step(26);
  mapDoc.SetTrackedLabelState(1);
  Step(27);
  sbStatusBar->SetPanelText(1, QStringLiteral("TNC not connected"));
  Step(28);
  // CreateTables empties the stores; the three loops below then give each source its empty range,
  // circle and station entries again.
  CreateTables();
  Step(29);
  for (const QString& s : kStationSources) stores.PhgRanges().insert(s, {});
  for (const QString& s : kStationSources) stores.RangeCircles().insert(s, {});
  for (const QString& s : kStationSources) stores.Stations().insert(s, {});
  Step(30);
  BuildMessageTree();
  Step(31);
  lists.SetUnreadMessageCount(0);
  Step(32);
  lists.lvSentList()->header()->setSortIndicatorShown(false);
  lists.lvSentList()->hide();
  Step(33);
  Messages->LoadInbox();
  Step(34);
  Messages->RefreshSentNode();
  Step(35);
  AddMyStationNode();
  Step(36);
  LoadServerSettings();
  LoadFilterSettings();
  LoadCommSettings();
  LoadGpsSettings();
  LoadUnknownSettings();
  LoadTrackedStations();
  LoadFileLoadSettings();
  Step(37);
  const QString call = AppSettings.Item(QStringLiteral("Call"));
  sbStatusBar->SetPanelText(5, call.isEmpty() ? QStringLiteral("No Call Sign") : call);
  Step(38);
  setWindowTitle(QStringLiteral("Kestrova"));
  Step(39);
  // With auto-connect set, the serial TNC is chosen when the serial flag is set, and the AGW
  // engine otherwise.
  if (vars::commDialog.bAutoConnect) {
    if (vars::commDialog.bAutoSerialPort)
      tncLink->ConnectSerialTnc();
    else
      tncLink->ConnectAgwEngine();
  }
  Step(40);
  if (vars::frmGps.bAutoGPS) gpsLink->ConnectGps();
  Step(41);
  if (vars::frmTcp.bAutoTCP) tcpLink->ConnectServer();
}

void frmMain::EndCheck() {
  // Only a failed start-up with no active map shows a message. Region 2 names Europe, and any
  // other region names North America.
  if (!startupFailed_) return;
  if (mpCtrl->activeMap()) return;
  ShowMessage(this, mapDoc.lMapRegion() == 2
                   ? QStringLiteral("Failed to initialize the map of Europe.")
                   : QStringLiteral("Failed to initialize the map of North America."));
}

// ---------------------------------------------------------------- entry

void Main() {
  PrevDestDistance = -2.0;
  DestDistance = -1.0;
  GpsFixInterval = 1;
  ResetMessageCounters();
  MainForm = new frmMain;
  // Closing the window deletes it, and the destructor then clears MainForm.
  MainForm->setAttribute(Qt::WA_DeleteOnClose);
  MainForm->Form_Load();
  MainForm->show();
}

const RemovalParts& frmMain::Removal() {
  // The parts are built on first call and kept for later calls. They hold references to this
  // window's widgets and stores, and the lambda stops file loading.
  if (!removal_) {
    removal_ = std::make_unique<RemovalParts>(
        RemovalParts{*this, *pbProgress, *txtPacket, *mpCtrl, *tvStationList, stores.Stations(),
                     stores.PhgRanges(), stores.RangeCircles(), stores.TrackPins(),
                     stores.TrackLines(), [this] { StopFileLoading(); }});
  }
  return *removal_;
}
