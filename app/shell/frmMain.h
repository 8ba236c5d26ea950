#pragma once
// The main window: toolbar, status bar, a left pane (station tree or message
// tree) and a right pane (map, inbox, sent list or web view) divided by a
// splitter, the menus, and the start-up sequence.

#include <MapControl.h>

#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QStatusBar>
#include <QString>
#include <functional>
#include <memory>

#include "core/StatusBarPanels.h"
#include "core/WindowPlacement.h"
#include "map/GpsFix.h"
#include "map/MapDocuments.h"
#include "map/StationRemoval.h"
#include "map/Tracks.h"
#include "map/WindowHooks.h"
#include "messaging/Beacons.h"
#include "messaging/ReportDialog.h"
#include "messaging/TransmitPacket.h"
#include "shell/WindowRoles.h"
#include "stations/StationStore.h"
#include "stations/StationTree.h"

class QAction;
class QLineEdit;
class QMenu;
class QProgressBar;
class QToolBar;
class QTimer;
class QWebEngineView;
class AprsIsLink;
class RawDataWindows;
class Shutdown;
class TncLink;
class GpsLink;
class WxLink;
class frmMain;
class frmOptions;
class StationFileLoader;

// The transparent grab strip at the tree's right edge.
class SplitterGrip : public QWidget {
  Q_OBJECT
 public:
  SplitterGrip(frmMain* form, QWidget* parent);

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  frmMain* form_;
};

// The window owns the roles (WindowRoles) and its subsystems' objects, fills
// in their widgets, and does the few things only it can do (WindowHooks).
class frmMain : public QMainWindow, public WindowHooks, public WindowRoles {
  Q_OBJECT
 public:
  explicit frmMain(QWidget* parent = nullptr);
  ~frmMain() override;

  // ---- controls ----
  QWidget* clientArea = nullptr;
  QToolBar* tbToolBar = nullptr;
  QLineEdit* txtPacket = nullptr;
  QProgressBar* pbProgress = nullptr;
  SplitterGrip* imgSplitter = nullptr;
  QWidget* picSplitter = nullptr;
  QWebEngineView* webCtrl = nullptr;

  // ---- menus (captions and names as the menu bar shows them) ----
  QMenu *mnuFile, *mnuEdit, *mnuView, *mnuComm, *mnuTools, *mnuHelp;
  QAction *mnuFileNew, *mnuFileOpen, *mnuFileSave, *mnuFileSaveAs, *mnuImportStations,
      *mnuFilePrint, *mnuFileClose;
  QAction *mnuEditCut, *mnuEditCopy, *mnuEditPaste, *mnuEditDelete, *mnuCopyMap,
      *mnuCopyDirections, *mnuFind;
  QMenu *mnuMapFont, *mnuMapStyle, *mnuMappointToolbar, *mnuToolsMapRegion;
  QAction *mnuViewToolbar, *mnuViewStatusBar, *mnuFontLargest, *mnuFontLarger, *mnuFontMedium,
      *mnuFontSmaller, *mnuFontSmallest, *mnuRoadMap, *mnuRoadDataMap, *mnuDataMap,
      *mnuTerrainMap, *mnuPoliticalMap, *mnuStandardToolbar, *mnuNavigationToolbar,
      *mnuDrawingToolbar, *mnuLocationScaleToolbar, *mnuRegionEurope, *mnuRegionNorthAmerica,
      *mnuTreeView, *mnuViewMap, *mnuViewMessages, *mnuViewTncData, *mnuViewTcpData,
      *mnuViewGPSPanel;
  QAction *mnuConnect, *mnuConnectServer, *mnuConnectGps, *mnuConnectWx, *mnuSendPosition,
      *mnuReportCurrentPosition, *mnuSendObject, *mnuSendWeather, *mnuSendStatus;
  QMenu* mnuToolsTrack;
  QAction *mnuToolsGpsTracking, *mnuToolsStationTracking, *mnuToolsShowTrackLine,
      *mnuRemoveAllTracks, *mnuToolsFilter, *mnuTrackedStations, *mnuViewOptions, *mnuDirections,
      *mnuToolsDataMap, *mnuToolsImportData, *mnuToolsLinkData, *mnuToolsImportTerritories,
      *mnuToolsLinkTerritories;
  QAction *mnuKestrovaHelp, *mnuHelpAbout;
  // Pop-up menus, never in the menu bar.
  QMenu *mnuStationPopup, *mnuRootPopup, *mnuMyStationPopup, *mnuMyRangePopup,
      *mnuTcpSortPopup;
  QAction *mnuViewPosition, *mnuInfo, *mnuStartTrack, *mnuStopTrack,
      *mnuShowStationTrack, *mnuHideStationTrack, *mnuRemoveTrack, *mnuShowRange, *mnuHideRange,
      *mnuRemoveStation;
  QAction *mnuPopupConnect, *mnuPopupToggleFilter, *mnuPopupEditFilter, *mnuClearReports,
      *mnuClearAllReports, *mnuShowAll, *mnuHideAll, *mnuHideAllRangeCircles, *mnuShowTrack,
      *mnuShowFolderStations, *mnuHideFolderStations, *mnuLoadStations, *mnuUnloadFolder;
  QAction *mnuMyStationEdit, *mnuMyStationSend;
  QAction *mnuViewMyPosition, *mnuShowMyRange, *mnuHideMyRange;
  QAction *mnuTcpSort, *mnuShowUnknown;

  // The toolbar button with this key ("New", "ViewLeft", "Connect" ...).
  QAction* ToolbarButton(const QString& key) const { return toolbarButtons_.value(key); }
  // The Connect drop-down's items by key ("mnuTbConnectTNC" ...).
  QAction* ConnectMenuItem(const QString& key) const { return connectItems_.value(key); }

  // ---- public state ----
  QTimer* Timer1 = nullptr;  // refreshes the GPS panel every 8 seconds
  void mnuViewGPSPanel_Click();
  void UncheckViewGpsPanelMenu();
  // The GPS panel, created hidden by its first use.
  frmGpsPanel& GpsPanel();

  // ---- the map's commands and the GPS fixes ----
  std::unique_ptr<MapDocuments> mapDocuments;
  std::unique_ptr<GpsFixHandler> gpsFix;

  // ---- state shared with the other parts of the window ----
  bool bShowTreeView = true;
  bool FileLoading = false;
  QString PositionsCaption, StatusCaption, WeatherCaption;

  // ---- links ----
  std::unique_ptr<TncLink> tncLink;  // the radio link (serial TNC or AGW)
  std::unique_ptr<AprsIsLink> tcpLink;  // the APRS-IS link
  std::unique_ptr<GpsLink> gpsLink;  // the GPS receiver
  std::unique_ptr<WxLink> wxLink;    // the weather station
  void mnuConnect_Click();
  void mnuPopupConnect_Click();

  // ---- start-up ----
  void Form_Load();
  // True when the second stretch of the last Form_Load ended on a failure.
  bool StartupFailed() const { return startupFailed_; }
  // True when start-up ran step n to its end.
  bool StartupStepDone(int n) const {
    return lastStartupStep_ > n || (lastStartupStep_ == n && !startupFailed_);
  }
  // Called before each numbered step of Form_Load (tests inject failures by
  // throwing from it).
  std::function<void(int step)> StartupStepHook;

  // ---- layout and views ----
  void SizeControls(double& x);
  void Form_Resize();
  void imgSplitter_MouseDown();
  void imgSplitter_MouseMove(int button, int shift, double X, double Y);
  void imgSplitter_MouseUp();
  void ToggleTreeView();
  void ShowMapView() override;
  void ShowMessageView();
  void ShowWebView();
  void mnuViewStatusBar_Click();
  void mnuViewToolbar_Click();
  void mnuTreeView_Click() { ToggleTreeView(); }
  void mnuViewMap_Click() { ShowMapView(); }
  void mnuViewMessages_Click() { ShowMessageView(); }
  void mnuHelpAbout_Click();
  void mnuFileClose_Click();
  // The unload run by closing the window (shell/Shutdown.h).
  std::unique_ptr<Shutdown> Unload;

 private:
  std::unique_ptr<RemovalParts> removal_;

 public:
  // Menu rules and the toolbar (MenuRules.cpp).
  void tbToolBar_ButtonClick(const QString& key);
  void tbToolBar_ButtonDropDown();
  void mnuComm_Click();
  void mnuTools_Click();
  void mnuView_Click();
  void mnuKestrovaHelp_Click();

  // ---- raw-data windows (frmMainRawData.cpp) ----
  std::unique_ptr<RawDataWindows> RawData;
  void mnuViewTncData_Click();
  void mnuViewTcpData_Click();
  void UncheckViewTncDataMenu();
  void UncheckViewTcpDataMenu();

  // Split position: the grab strip's left edge, in twips.
  double SplitPosition() const { return splitLeft_; }
  double SplitterBarLeft() const { return barLeft_; }
  bool SplitterMoving() const { return bMoving; }
  // Outer geometry in twips, frame included, as the window is now (what is
  // stored): a maximised window gives its maximised place.
  double OuterLeftTwips() const;
  double OuterTopTwips() const;
  double OuterWidthTwips() const;
  double OuterHeightTwips() const;
  // Sets the outer geometry from twips, kept on the available screen.
  void SetOuterGeometryTwips(double left, double top, double width, double height);
  // Start-up: the stored geometry; one that fills the screen (within
  // kFillSlack pixels) comes back maximised.
  void RestoreOuterGeometryTwips(double left, double top, double width, double height);
  static constexpr int kFillSlack = 16;
  // With no stored geometry: centred on the available screen at 80 % of its
  // width and height.
  void SetFirstRunGeometry();
  // The window frame around the client area (none until the platform knows it).
  QMargins FrameMargins();

  // ---- station tree ----
  // What taking reports away works on (made once the widgets exist).
  const RemovalParts& Removal();

  // ---- own station, beacons and transmission ----
  QTimer* intervalTimer = nullptr;  // the beacon timer, every 15 seconds
  void AddMyStationNode();
  std::unique_ptr<BeaconSender> beaconSender;
  void intervalTimer_Timer() { beaconSender->BeaconTimerTick(); }
  void mnuReportCurrentPosition_Click() { beaconSender->SendMyPosition(true); }
  void mnuMyStationSend_Click();
  Transmitter& transmitter() { return *transmitter_; }
  // What the report and compose dialogs and their commands work with.
  ReportParts Reports() { return {this, links, *transmitter_, *mpCtrl, mapDoc, *sbStatusBar}; }
  QWidget* WindowWidget() override { return this; }

  // ---- settings dialog, map pick, range circles ----
  QPointer<frmOptions> frmOptionsForm;
  frmOptions* OptionsDialog();  // loads the dialog when it does not exist
  void mnuViewOptions_Click();
  void mnuMyStationEdit_Click();
  void mpCtrl_MouseUp(int button, int shift, int x, int y);
  void mnuShowRange_Click();
  void mnuHideRange_Click();
  void mnuHideAllRangeCircles_Click();
  void mnuShowMyRange_Click();
  void mnuHideMyRange_Click();

  // ---- station files, tracks, name labels, station-list commands
  //      (StationListCommands.cpp) ----
  std::unique_ptr<StationFileLoader> fileLoader;
  void LoadStationFile(const QString& path);  // with vars::frmImport's delay
  void StopFileLoading();                     // ends a running load at once
  std::function<QString()> ChooseStationFile;  // the open-file dialog ("" = cancelled)
  std::function<void()> ShowImportDialog;      // frmImport, modal
  std::function<void()> ShowTrackListDialog;   // frmTrackList, modal
  void mnuFile_Click();
  void mnuImportStations_Click();
  void mnuLoadStations_Click() { mnuImportStations_Click(); }
  void mnuInfo_Click();
  void mnuStartTrack_Click();
  void mnuStopTrack_Click();
  void mnuShowStationTrack_Click();
  void mnuHideStationTrack_Click();
  void mnuRemoveTrack_Click();
  void mnuRemoveAllTracks_Click();
  void mnuToolsGpsTracking_Click();
  void mnuToolsStationTracking_Click();
  void mnuToolsShowTrackLine_Click();
  void mnuTrackedStations_Click();
  void mnuShowAll_Click();
  void mnuHideAll_Click();
  void mnuShowTrack_Click();
  void mnuShowFolderStations_Click();
  void mnuHideFolderStations_Click();
  void mnuShowUnknown_Click();
  void mnuTcpSort_Click();

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void BuildMenus();
  void BuildToolbar();
  void BuildPanes();
  void AlignBars();
  void SetViewChecks();
  void BuildStationTreeRoots();
  void BuildMessageTree();
  void CreateTables();
  void RunSecondStretch();
  void EndCheck();
  void Step(int n) {
    lastStartupStep_ = n;
    if (StartupStepHook) StartupStepHook(n);
  }
  void Place(QWidget* w, double left, double top, double width, double height);
  // The outer left, top, width or height (0..3) in twips: the value last set
  // while the client area still has the pixels it gave, so a stored size reads
  // back unchanged whatever frame the window manager adds.
  double OuterTwips(int which, int clientPixels, int outerPixels) const;

  QHash<QString, QAction*> toolbarButtons_;
  struct AskedTwips {
    double twips = 0;
    int pixels = 0;
    bool set = false;
  };
  AskedTwips askedOuter_[4];
  QHash<QString, QAction*> connectItems_;
  double splitLeft_ = 2000;
  double barLeft_ = 0;
  bool bMoving = false;
  int iRightPaneLeft = 0;
  int iRightPaneWidth = 0;
  bool startupFailed_ = false;
  int lastStartupStep_ = 0;
  bool choosingStationFile_ = false;
  std::unique_ptr<Transmitter> transmitter_;
};

// The program's one main window, created by Main.
extern frmMain* MainForm;

// The program's entry procedure: sets the program-wide values, creates the
// main window, runs its load and shows it.
void Main();
