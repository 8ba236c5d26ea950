#include "frmMain.h"

#include <QApplication>
#include <QDate>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QCloseEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QStyle>
#include <QTime>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QWebEngineView>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "shell/AprsIsLink.h"
#include "messaging/MessageView.h"
#include "messaging/MessageTraffic.h"
#include "messaging/ReportCommands.h"
#include "messaging/frmMessage.h"
#include "shell/RawDataWindows.h"
#include "shell/Settings.h"
#include "shell/Shutdown.h"
#include "shell/MenuRules.h"
#include "shell/SettingsStore.h"
#include "shell/GpsLink.h"
#include "shell/InstrumentLinks.h"
#include "shell/TncLink.h"
#include "shell/WxLink.h"
#include "shell/frmAbout.h"
#include "shell/frmRegion.h"
#include "stations/ReportFilter.h"
#include "stations/StationInfoText.h"
#include "shell/ListAndMapCommands.h"
#include "shell/OwnStationCommands.h"
#include "shell/StationListCommands.h"
#include "stations/StationFileLoader.h"
#include "messaging/FormLinks.h"

frmMain* MainForm = nullptr;
double PrevDestDistance = 0;
double DestDistance = 0;
qint16 GpsFixInterval = 0;

namespace {

// Layout constants, twips.
constexpr double kPaneGap = 40;        // tree's right edge to the right pane
constexpr double kRightMargin = 100;   // right pane's right edge to the window's outer edge
constexpr double kMinSplit = 500;      // drag limits from either side
constexpr double kMinWidth = 3000;     // narrowest window
constexpr double kGripWidth = 60;      // the grab strip

QString PanelKey(int index) { return QStringLiteral("Panel%1").arg(index); }

int MsgBox(QWidget* owner, const QString& text,
           QMessageBox::StandardButtons buttons = QMessageBox::Ok,
           QMessageBox::Icon icon = QMessageBox::NoIcon) {
  QMessageBox box(icon, QStringLiteral("Kestrova"), text, buttons, owner);
  return box.exec();
}

// A small toolbar picture drawn from a glyph on a tinted tile.
QIcon GlyphIcon(const QString& glyph, const QColor& colour) {
  QIcon icon;
  for (int size : {16, 24}) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    {
      QPainter p(&pm);
      p.setRenderHint(QPainter::Antialiasing);
      QFont f = QApplication::font();
      f.setPixelSize(size - 4);
      f.setBold(true);
      p.setFont(f);
      p.setPen(colour);
      p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, glyph);
    }
    icon.addPixmap(pm);
  }
  return icon;
}

QIcon PageIcon(const QColor& colour, int kind) {
  // kind 0: blank page, 1: printer, 2: map, 3: envelope, 4: pane, 5: plug, 6: pin,
  // 7: two pages, 8: clipboard, 9: help
  QIcon icon;
  for (int size : {16, 24}) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    {
      QPainter p(&pm);
      p.setRenderHint(QPainter::Antialiasing);
      p.scale(size / 24.0, size / 24.0);
      p.setPen(QPen(colour.darker(140), 1.5));
      switch (kind) {
        case 0:
          p.setBrush(Qt::white);
          p.drawPolygon(QPolygonF({QPointF(5, 2), QPointF(15, 2), QPointF(20, 7), QPointF(20, 22),
                                   QPointF(5, 22)}));
          p.drawLine(QPointF(15, 2), QPointF(15, 7));
          p.drawLine(QPointF(15, 7), QPointF(20, 7));
          break;
        case 1:
          p.setBrush(Qt::white);
          p.drawRect(QRectF(7, 2, 10, 7));
          p.setBrush(colour);
          p.drawRoundedRect(QRectF(2, 9, 20, 9), 2, 2);
          p.setBrush(Qt::white);
          p.drawRect(QRectF(7, 15, 10, 7));
          break;
        case 2:
          p.setBrush(QColor(0xCF, 0xE8, 0xC8));
          p.drawPolygon(QPolygonF({QPointF(2, 5), QPointF(8, 3), QPointF(16, 5), QPointF(22, 3),
                                   QPointF(22, 19), QPointF(16, 21), QPointF(8, 19),
                                   QPointF(2, 21)}));
          p.setPen(QPen(QColor(0x1E, 0x63, 0xB5), 1.5));
          p.drawLine(QPointF(8, 3), QPointF(8, 19));
          p.drawLine(QPointF(16, 5), QPointF(16, 21));
          break;
        case 3:
          p.setBrush(QColor(0xFF, 0xF6, 0xD5));
          p.drawRect(QRectF(2, 5, 20, 14));
          p.drawLine(QPointF(2, 5), QPointF(12, 13));
          p.drawLine(QPointF(22, 5), QPointF(12, 13));
          break;
        case 4:
          p.setBrush(Qt::white);
          p.drawRect(QRectF(2, 3, 20, 18));
          p.setBrush(colour.lighter(150));
          p.drawRect(QRectF(2, 3, 7, 18));
          break;
        case 5:
          p.setBrush(colour);
          p.drawRoundedRect(QRectF(6, 8, 12, 9), 2, 2);
          p.drawLine(QPointF(9, 3), QPointF(9, 8));
          p.drawLine(QPointF(15, 3), QPointF(15, 8));
          p.drawLine(QPointF(12, 17), QPointF(12, 22));
          break;
        case 6:
          p.setBrush(colour);
          p.drawEllipse(QRectF(6, 2, 12, 12));
          p.drawLine(QPointF(12, 14), QPointF(12, 22));
          p.setBrush(Qt::white);
          p.drawEllipse(QRectF(10, 6, 4, 4));
          break;
        case 7:
          p.setBrush(Qt::white);
          p.drawRect(QRectF(3, 3, 11, 14));
          p.drawRect(QRectF(9, 7, 11, 14));
          break;
        case 8:
          p.setBrush(QColor(0xC8, 0x9B, 0x5E));
          p.drawRoundedRect(QRectF(4, 4, 16, 18), 2, 2);
          p.setBrush(Qt::white);
          p.drawRect(QRectF(7, 7, 10, 12));
          p.setBrush(colour);
          p.drawRoundedRect(QRectF(8, 2, 8, 4), 1, 1);
          break;
        case 9: {
          p.setBrush(colour);
          p.drawEllipse(QRectF(2, 2, 20, 20));
          QFont f = QApplication::font();
          f.setPixelSize(15);
          f.setBold(true);
          p.setFont(f);
          p.setPen(Qt::white);
          p.drawText(QRectF(2, 2, 20, 20), Qt::AlignCenter, QStringLiteral("?"));
          break;
        }
      }
    }
    icon.addPixmap(pm);
  }
  return icon;
}

}  // namespace

// ---------------------------------------------------------------- twips

double TwipsPerPixel() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double dpi = screen ? screen->logicalDotsPerInchX() : 96.0;
  return dpi > 0 ? 1440.0 / dpi : 15.0;
}

int TwipsToPixels(double twips) { return int(std::lround(twips / TwipsPerPixel())); }

double PixelsToTwips(int pixels) { return pixels * TwipsPerPixel(); }

// ---------------------------------------------------------------- splitter grip

SplitterGrip::SplitterGrip(frmMain* form, QWidget* parent) : QWidget(parent), form_(form) {
  setCursor(Qt::SplitHCursor);
  setAttribute(Qt::WA_NoSystemBackground);
}

void SplitterGrip::mousePressEvent(QMouseEvent*) { form_->imgSplitter_MouseDown(); }

void SplitterGrip::mouseMoveEvent(QMouseEvent* e) {
  int shift = 0;
  if (e->modifiers() & Qt::ShiftModifier) shift |= 1;
  if (e->modifiers() & Qt::ControlModifier) shift |= 2;
  if (e->modifiers() & Qt::AltModifier) shift |= 4;
  form_->imgSplitter_MouseMove(int(e->buttons()), shift, PixelsToTwips(int(e->position().x())),
                               PixelsToTwips(int(e->position().y())));
}

void SplitterGrip::mouseReleaseEvent(QMouseEvent*) { form_->imgSplitter_MouseUp(); }

// ---------------------------------------------------------------- status bar

StatusBarPanels::StatusBarPanels(QWidget* parent) : QStatusBar(parent) {
  setSizeGripEnabled(false);
  // Panels 1 to 3 share the free width and may shrink; 4 to 7 fit their text.
  static const int stretch[kPanelCount] = {3, 4, 2, 0, 0, 0, 0};
  for (int i = 0; i < kPanelCount; ++i) {
    auto* label = new QLabel(this);
    label->setObjectName(PanelKey(i + 1));
    label->setFrameShape(QFrame::StyledPanel);
    label->setFrameShadow(QFrame::Sunken);
    label->setContentsMargins(4, 0, 4, 0);
    if (i < 3) {
      label->setMinimumWidth(i == 0 ? label->fontMetrics().horizontalAdvance("TNC not connected") + 12
                                    : 16);
      addWidget(label, stretch[i]);
    } else {
      if (i == 3) {
        // Panel 4: an envelope beside the new-message text.
        newMessageIcon_ = new QLabel(this);
        newMessageIcon_->setObjectName(QStringLiteral("NewMessageIcon"));
        newMessageIcon_->setPixmap(PageIcon(QColor(0x1E, 0x63, 0xB5), 3).pixmap(16, 16));
        addPermanentWidget(newMessageIcon_);
      }
      label->setMinimumWidth(16);
      addPermanentWidget(label);
    }
    panels_.append(label);
  }
  panels_[5]->setAlignment(Qt::AlignCenter);
  panels_[6]->setAlignment(Qt::AlignCenter);
  newMessageIcon_->hide();
  RefreshClock();
  auto* clock = new QTimer(this);
  connect(clock, &QTimer::timeout, this, &StatusBarPanels::RefreshClock);
  clock->start(1000);
}

QString StatusBarPanels::PanelText(int index) const {
  QLabel* p = Panel(index);
  return p ? p->text() : QString();
}

void StatusBarPanels::SetPanelText(int index, const QString& text) {
  if (QLabel* p = Panel(index)) p->setText(text);
  if (index == 4) newMessageIcon_->setVisible(!text.isEmpty());
}

void StatusBarPanels::RefreshClock() {
  const QLocale locale;
  panels_[5]->setText(locale.toString(QDate::currentDate(), QLocale::ShortFormat));
  panels_[6]->setText(locale.toString(QTime::currentTime(), QLocale::ShortFormat));
}

// ---------------------------------------------------------------- construction

frmMain::frmMain(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("frmMain"));
  setWindowTitle(QStringLiteral("Kestrova"));
  setWindowIcon(KestrovaIcon());
  clientArea = new QWidget(this);
  clientArea->setObjectName(QStringLiteral("clientArea"));
  setCentralWidget(clientArea);
  BuildMenus();
  BuildToolbar();
  BuildPanes();
  SetUpMenuRules(*this);
  setMinimumWidth(TwipsToPixels(kMinWidth));
  tncLink = std::make_unique<TncLink>(*this);
  connect(mnuConnect, &QAction::triggered, this, [this] { mnuConnect_Click(); });
  connect(ConnectMenuItem(QStringLiteral("mnuTbConnectTNC")), &QAction::triggered, this,
          [this] { tncLink->ToggleTncConnection(); });
  connect(mnuPopupConnect, &QAction::triggered, this, [this] { mnuPopupConnect_Click(); });
  tcpLink = std::make_unique<AprsIsLink>(*this);
  connect(mnuConnectServer, &QAction::triggered, this, [this] { tcpLink->mnuConnectServer_Click(); });
  connect(ConnectMenuItem(QStringLiteral("mnuTbConnectServer")), &QAction::triggered, this,
          [this] { tcpLink->mnuConnectServer_Click(); });
  SetUpInstrumentLinks(*this);
  Messages = new MessageView(this);
  Traffic = new MessageTraffic(this, Messages);
  Messages->SetTraffic(Traffic);
  SetUpReportCommands(*this);
  PositionsCaption = QStringLiteral("Positions");
  StatusCaption = QStringLiteral("Status");
  WeatherCaption = QStringLiteral("Weather");
  Stations = NewStationStore();
  RawData = std::make_unique<RawDataWindows>(this);
  RawData->OnTncClosed = [this] { UncheckViewTncDataMenu(); };
  RawData->OnTcpDataClosed = [this] { UncheckViewTcpDataMenu(); };
#ifdef KESTROVA_HAS_MAP
  SetReportFilterMap(mpCtrl);
#endif
  for (const QString& source : kStationSources) {
    PhgRanges.insert(source, {});
#ifdef KESTROVA_HAS_MAP
    RangeCircles.insert(source, {});
    TrackPins.insert(source, {});
    TrackLines.insert(source, {});
#endif
  }
  transmitter_ = std::make_unique<Transmitter>(std::make_unique<FormLinks>(*this));
  ConnectOwnStation(*this);
  ConnectListAndMapCommands(*this);
  Unload = std::make_unique<Shutdown>(*this);
  ConnectStationListCommands(*this);
}

frmMain::~frmMain() {
  StopFileLoading();
  if (MainForm == this) MainForm = nullptr;
}

void frmMain::BuildMenus() {
  QMenuBar* bar = menuBar();
  auto item = [](QMenu* menu, const char* name, const QString& caption,
                 const QKeySequence& shortcut = QKeySequence()) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(QLatin1String(name));
    if (!shortcut.isEmpty()) a->setShortcut(shortcut);
    return a;
  };
  auto menu = [](QMenu* parent, const char* name, const QString& caption) {
    QMenu* m = parent->addMenu(caption);
    m->setObjectName(QLatin1String(name));
    return m;
  };
  auto top = [bar](const char* name, const QString& caption) {
    QMenu* m = bar->addMenu(caption);
    m->setObjectName(QLatin1String(name));
    return m;
  };
  auto checkable = [](QAction* a, bool checked) {
    a->setCheckable(true);
    a->setChecked(checked);
    KeepCheckOnClick(a);
    return a;
  };

  mnuFile = top("mnuFile", "&File");
  mnuFileNew = item(mnuFile, "mnuFileNew", "&New Map", QKeySequence("Ctrl+N"));
  mnuFileOpen = item(mnuFile, "mnuFileOpen", "&Open Map...");
  mnuFile->addSeparator();
  mnuFileSave = item(mnuFile, "mnuFileSave", "&Save Map", QKeySequence("Ctrl+S"));
  mnuFileSaveAs = item(mnuFile, "mnuFileSaveAs", "Save Map &As...");
  mnuFile->addSeparator();
  mnuImportStations = item(mnuFile, "mnuImportStations", "Loa&d Stations...");
  mnuFile->addSeparator();
  mnuFilePrint = item(mnuFile, "mnuFilePrint", "&Print...", QKeySequence("Ctrl+P"));
  mnuFile->addSeparator();
  mnuFileClose = item(mnuFile, "mnuFileClose", "&Close");

  mnuEdit = top("mnuEdit", "&Edit");
  mnuEditCut = item(mnuEdit, "mnuEditCut", "Cu&t", QKeySequence("Ctrl+X"));
  mnuEditCopy = item(mnuEdit, "mnuEditCopy", "&Copy", QKeySequence("Ctrl+C"));
  mnuEditPaste = item(mnuEdit, "mnuEditPaste", "&Paste", QKeySequence("Ctrl+V"));
  mnuEdit->addSeparator();
  mnuEditDelete = item(mnuEdit, "mnuEditDelete", "&Delete", QKeySequence(Qt::Key_Delete));
  mnuEdit->addSeparator();
  mnuCopyMap = item(mnuEdit, "mnuCopyMap", "Copy &Map");
  mnuCopyDirections = item(mnuEdit, "mnuCopyDirections", "Copy D&irections");
  mnuEdit->addSeparator();
  mnuFind = item(mnuEdit, "mnuFind", "&Find...", QKeySequence("Ctrl+F"));
  mnuEditCut->setEnabled(false);
  mnuEditCopy->setEnabled(false);
  mnuEditDelete->setEnabled(false);

  mnuView = top("mnuView", "&View");
  mnuViewToolbar = checkable(item(mnuView, "mnuViewToolbar", "&Toolbar"), true);
  mnuViewStatusBar = checkable(item(mnuView, "mnuViewStatusBar", "Status &Bar"), true);
  mnuView->addSeparator();
  mnuMapFont = menu(mnuView, "mnuMapFont", "Map Fo&nt");
  mnuFontLargest = checkable(item(mnuMapFont, "mnuFontLargest", "Larg&est"), false);
  mnuFontLarger = checkable(item(mnuMapFont, "mnuFontLarger", "&Larger"), false);
  mnuFontMedium = checkable(item(mnuMapFont, "mnuFontMedium", "&Medium"), false);
  mnuFontSmaller = checkable(item(mnuMapFont, "mnuFontSmaller", "&Smaller"), false);
  mnuFontSmallest = checkable(item(mnuMapFont, "mnuFontSmallest", "Sm&allest"), false);
  mnuMapStyle = menu(mnuView, "mnuMapStyle", "&Map Style");
  mnuRoadMap = checkable(item(mnuMapStyle, "mnuRoadMap", "&Road Map"), false);
  mnuRoadDataMap = checkable(item(mnuMapStyle, "mnuRoadDataMap", "Ro&ad and Data Map"), false);
  mnuDataMap = checkable(item(mnuMapStyle, "mnuDataMap", "&Data Map"), false);
  mnuTerrainMap = checkable(item(mnuMapStyle, "mnuTerrainMap", "&Terrain Map"), false);
  mnuPoliticalMap = checkable(item(mnuMapStyle, "mnuPoliticalMap", "&Political Map"), false);
  mnuMappointToolbar = menu(mnuView, "mnuMappointToolbar", "Map&Point Toolbars");
  mnuStandardToolbar = checkable(item(mnuMappointToolbar, "mnuStandardToolbar", "&Standard"), false);
  mnuNavigationToolbar =
      checkable(item(mnuMappointToolbar, "mnuNavigationToolbar", "&Navigation"), false);
  mnuDrawingToolbar = checkable(item(mnuMappointToolbar, "mnuDrawingToolbar", "&Drawing"), false);
  mnuLocationScaleToolbar = checkable(
      item(mnuMappointToolbar, "mnuLocationScaleToolbar", "&Location and Scale"), false);
  mnuToolsMapRegion = menu(mnuView, "mnuToolsMapRegion", "Map &Region");
  mnuRegionEurope = checkable(item(mnuToolsMapRegion, "mnuRegionEurope", "&Europe"), false);
  mnuRegionNorthAmerica =
      checkable(item(mnuToolsMapRegion, "mnuRegionNorthAmerica", "North &America"), false);
  mnuView->addSeparator();
  mnuTreeView = checkable(item(mnuView, "mnuTreeView", "Tree&View", QKeySequence(Qt::Key_F2)), true);
  mnuViewMap = checkable(item(mnuView, "mnuViewMap", "M&ap", QKeySequence(Qt::Key_F3)), true);
  mnuViewMessages =
      checkable(item(mnuView, "mnuViewMessages", "M&essages", QKeySequence(Qt::Key_F4)), false);
  mnuView->addSeparator();
  mnuViewTncData = checkable(item(mnuView, "mnuViewTncData", "TNC &Data", QKeySequence(Qt::Key_F9)), false);
  mnuViewTcpData = checkable(item(mnuView, "mnuViewTcpData", "T&CP Data", QKeySequence(Qt::Key_F11)), false);
  mnuViewGPSPanel = checkable(item(mnuView, "mnuViewGPSPanel", "&GPS Panel", QKeySequence(Qt::Key_F12)), false);

  mnuComm = top("mnuComm", "&Comm");
  mnuConnect = item(mnuComm, "mnuConnect", "Connect &TNC...", QKeySequence(Qt::Key_F5));
  mnuConnectServer = item(mnuComm, "mnuConnectServer", "Connect &APRS Server...");
  mnuConnectGps = item(mnuComm, "mnuConnectGps", "Connect &GPS...");
  mnuConnectWx = item(mnuComm, "mnuConnectWx", "Connect W&x Station...");
  mnuComm->addSeparator();
  mnuSendPosition = item(mnuComm, "mnuSendPosition", "Send &Position...", QKeySequence(Qt::Key_F6));
  mnuReportCurrentPosition =
      item(mnuComm, "mnuReportCurrentPosition", "Send C&urrent Position", QKeySequence(Qt::Key_F7));
  mnuSendObject = item(mnuComm, "mnuSendObject", "Send &Object...");
  mnuSendWeather = item(mnuComm, "mnuSendWeather", "Send &Weather...");
  mnuSendMessage = item(mnuComm, "mnuSendMessage", "Send &Message...", QKeySequence(Qt::Key_F8));
  mnuSendStatus = item(mnuComm, "mnuSendStatus", "Send &Status...");

  mnuTools = top("mnuTools", "&Tools");
  mnuToolsTrack = menu(mnuTools, "mnuToolsTrack", "T&rack");
  mnuToolsGpsTracking = checkable(item(mnuToolsTrack, "mnuToolsGpsTracking", "&GPS"), false);
  mnuToolsStationTracking =
      checkable(item(mnuToolsTrack, "mnuToolsStationTracking", "&Stations"), false);
  mnuToolsShowTrackLine =
      checkable(item(mnuToolsTrack, "mnuToolsShowTrackLine", "Show Track &Lines"), false);
  mnuRemoveAllTracks = item(mnuTools, "mnuRemoveAllTracks", "Remove All Tracks");
  mnuTools->addSeparator();
  mnuToolsFilter = item(mnuTools, "mnuToolsFilter", "&Filters...");
  mnuTrackedStations = item(mnuTools, "mnuTrackedStations", "Trac&k List...");
  mnuViewOptions = item(mnuTools, "mnuViewOptions", "&Settings...");
  mnuTools->addSeparator();
  mnuDirections = item(mnuTools, "mnuDirections", "&Directions", QKeySequence("Ctrl+U"));
  mnuTools->addSeparator();
  mnuToolsDataMap = item(mnuTools, "mnuToolsDataMap", "Data Mapping &Wizard...", QKeySequence("Ctrl+W"));
  mnuToolsImportData =
      item(mnuTools, "mnuToolsImportData", "&Import Data Wizard...", QKeySequence("Ctrl+I"));
  mnuToolsLinkData = item(mnuTools, "mnuToolsLinkData", "&Link Data Wizard...", QKeySequence("Ctrl+L"));
  mnuToolsImportTerritories =
      item(mnuTools, "mnuToolsImportTerritories", "Import T&erritories...", QKeySequence("Ctrl+T"));
  mnuToolsLinkTerritories =
      item(mnuTools, "mnuToolsLinkTerritories", "Li&nk Territories...", QKeySequence("Ctrl+K"));

  mnuHelp = top("mnuHelp", "&Help");
  mnuKestrovaHelp = item(mnuHelp, "mnuKestrovaHelp", "&Contents", QKeySequence(Qt::Key_F1));
  mnuHelpAbout = item(mnuHelp, "mnuHelpAbout", "&About Kestrova...");

  // Pop-up menus.
  auto popup = [this](const char* name, const QString& caption) {
    auto* m = new QMenu(caption, this);
    m->setObjectName(QLatin1String(name));
    return m;
  };
  mnuStationPopup = popup("mnuStationPopup", "Popup1");
  mnuViewPosition = item(mnuStationPopup, "mnuViewPosition", "View Position");
  mnuPop1SendMsg = item(mnuStationPopup, "mnuPop1SendMsg", "Send Message...");
  mnuInfo = item(mnuStationPopup, "mnuInfo", "Operator Info");
  mnuStationPopup->addSeparator();
  mnuStartTrack = item(mnuStationPopup, "mnuStartTrack", "Start Tracking");
  mnuStopTrack = item(mnuStationPopup, "mnuStopTrack", "Stop Tracking");
  mnuShowStationTrack = item(mnuStationPopup, "mnuShowStationTrack", "Show Track");
  mnuHideStationTrack = item(mnuStationPopup, "mnuHideStationTrack", "Hide Track");
  mnuRemoveTrack = item(mnuStationPopup, "mnuRemoveTrack", "Remove Track");
  mnuStationPopup->addSeparator();
  mnuShowRange = item(mnuStationPopup, "mnuShowRange", "Show Signal Range");
  mnuHideRange = item(mnuStationPopup, "mnuHideRange", "Hide Signal Range");
  mnuStationPopup->addSeparator();
  mnuRemoveStation = item(mnuStationPopup, "mnuRemoveStation", "Delete Report");

  mnuRootPopup = popup("mnuRootPopup", "Popup2");
  mnuPopupConnect = item(mnuRootPopup, "mnuPopupConnect", "Connect...");
  mnuPopupToggleFilter = item(mnuRootPopup, "mnuPopupToggleFilter", "Filter Reports");
  mnuPopupEditFilter = item(mnuRootPopup, "mnuPopupEditFilter", "Edit Filter");
  mnuClearReports = item(mnuRootPopup, "mnuClearReports", "Delete Reports");
  mnuClearAllReports = item(mnuRootPopup, "mnuClearAllReports", "Delete all Reports");
  mnuRootPopup->addSeparator();
  mnuShowAll = item(mnuRootPopup, "mnuShowAll", "Show All Station Names");
  mnuHideAll = item(mnuRootPopup, "mnuHideAll", "Hide All Station Names");
  mnuHideAllRangeCircles = item(mnuRootPopup, "mnuHideAllRangeCircles", "Hide All Range Circles");
  mnuRootPopup->addSeparator();
  mnuShowTrack = item(mnuRootPopup, "mnuShowTrack", "Show Tracked Stations Only");
  mnuRootPopup->addSeparator();
  mnuShowFolderStations = item(mnuRootPopup, "mnuShowFolderStations", "Show Current Stations");
  mnuHideFolderStations = item(mnuRootPopup, "mnuHideFolderStations", "Hide Current Stations");
  mnuLoadStations = item(mnuRootPopup, "mnuLoadStations", "Load Stations...");
  mnuUnloadFolder = item(mnuRootPopup, "mnuUnloadFolder", "Unload");

  mnuMsgPopup = popup("mnuMsgPopup", "msgPopup");
  mnuMsgOpen = item(mnuMsgPopup, "mnuMsgOpen", "Open...");
  mnuMsgNew = item(mnuMsgPopup, "mnuMsgNew", "New Message...");
  mnuMsgReply = item(mnuMsgPopup, "mnuMsgReply", "Reply...");
  mnuMsgSendAgain = item(mnuMsgPopup, "mnuMsgSendAgain", "Send Again");
  mnuMsgForward = item(mnuMsgPopup, "mnuMsgForward", "Forward...");
  mnuMsgPopup->addSeparator();
  mnuMsgDelete = item(mnuMsgPopup, "mnuMsgDelete", "Delete");
  mnuMsgDeleteAll = item(mnuMsgPopup, "mnuMsgDeleteAll", "Delete All");
  mnuMsgPopup->addSeparator();
  mnuMsgLocate = item(mnuMsgPopup, "mnuMsgLocate", "Locate Sender");

  mnuMsgBoxPopup = popup("mnuMsgBoxPopup", "MsgboxPopup");
  mnuMsgboxOptions = item(mnuMsgBoxPopup, "mnuMsgboxOptions", "Message Options...");
  mnuMsgBoxPopup->addSeparator();
  mnuMsgboxNewMsg = item(mnuMsgBoxPopup, "mnuMsgboxNewMsg", "New Message...");
  mnuMsgboxClear = item(mnuMsgBoxPopup, "mnuMsgboxClear", "Clear Inbox");

  mnuMyStationPopup = popup("mnuMyStationPopup", "My Station Options");
  mnuMyStationEdit = item(mnuMyStationPopup, "mnuMyStationEdit", "Settings...");
  mnuMyStationSend = item(mnuMyStationPopup, "mnuMyStationSend", "Send Report");

  mnuMyRangePopup = popup("mnuMyRangePopup", "My Station Range");
  mnuViewMyPosition = item(mnuMyRangePopup, "mnuViewMyPosition", "View Position");
  mnuShowMyRange = item(mnuMyRangePopup, "mnuShowMyRange", "Show Signal Range");
  mnuHideMyRange = item(mnuMyRangePopup, "mnuHideMyRange", "Hide Signal Range");

  mnuTcpSortPopup = popup("mnuTcpSortPopup", "TCP sort popup");
  mnuTcpSort = item(mnuTcpSortPopup, "mnuTcpSort", "Sort in Alphabetic Order");
  mnuShowUnknown = item(mnuTcpSortPopup, "mnuShowUnknown", "Catch Rejected Packets");

  // Handlers of the window itself.
  // The handlers set the checks themselves: undo the action's own toggle first.
  connect(mnuViewToolbar, &QAction::triggered, this, [this](bool on) {
    mnuViewToolbar->setChecked(!on);
    mnuViewToolbar_Click();
  });
  connect(mnuViewStatusBar, &QAction::triggered, this, [this](bool on) {
    mnuViewStatusBar->setChecked(!on);
    mnuViewStatusBar_Click();
  });
  connect(mnuTreeView, &QAction::triggered, this, [this] { mnuTreeView_Click(); });
  connect(mnuViewMap, &QAction::triggered, this, [this] { mnuViewMap_Click(); });
  connect(mnuViewMessages, &QAction::triggered, this, [this] { mnuViewMessages_Click(); });
  connect(mnuViewTncData, &QAction::triggered, this, [this] { mnuViewTncData_Click(); });
  connect(mnuViewTcpData, &QAction::triggered, this, [this] { mnuViewTcpData_Click(); });
  connect(mnuHelpAbout, &QAction::triggered, this, [this] { mnuHelpAbout_Click(); });
  connect(mnuFileClose, &QAction::triggered, this, [this] { mnuFileClose_Click(); });
}

void frmMain::BuildToolbar() {
  tbToolBar = new QToolBar(clientArea);
  tbToolBar->setObjectName(QStringLiteral("tbToolBar"));
  tbToolBar->setIconSize(QSize(20, 20));
  tbToolBar->setMovable(false);
  tbToolBar->setFloatable(false);
  QStyle* st = style();
  struct Button {
    const char* key;
    const char* tip;
    QIcon icon;
    bool separatorBefore;
  };
  const QColor blue(0x1E, 0x63, 0xB5), grey(0x50, 0x50, 0x50), red(0xC6, 0x28, 0x28),
      green(0x2E, 0x7D, 0x32);
  const Button buttons[] = {
      {"New", "New", PageIcon(grey, 0), false},
      {"Open", "Open", st->standardIcon(QStyle::SP_DialogOpenButton), false},
      {"Save", "Save", st->standardIcon(QStyle::SP_DialogSaveButton), false},
      {"Print", "Print", PageIcon(grey, 1), true},
      {"Cut", "Cut", GlyphIcon(QStringLiteral("\u2702"), grey), true},
      {"Copy", "Copy", PageIcon(grey, 7), false},
      {"Paste", "Paste", PageIcon(grey, 8), false},
      {"Delete", "Delete", GlyphIcon(QStringLiteral("\u2715"), red), false},
      {"ViewLeft", "Hide TreeView Window", PageIcon(blue, 4), true},
      {"ViewMap", "View Map", PageIcon(green, 2), false},
      {"ViewMsgs", "View Messages", PageIcon(grey, 3), false},
      {"Connect", "Connection", PageIcon(blue, 5), true},
      {"SendPosition", "Send Position", PageIcon(red, 6), true},
      {"SendMessage", "Send Message", GlyphIcon(QStringLiteral("\u2709"), blue), false},
      {"Help", "Help", PageIcon(blue, 9), true},
  };
  for (const Button& b : buttons) {
    if (b.separatorBefore) tbToolBar->addSeparator();
    const QString key = QLatin1String(b.key);
    QAction* a = nullptr;
    if (key == QLatin1String("Connect")) {
      auto* menu = new QMenu(this);
      menu->setObjectName(QStringLiteral("tbConnectMenu"));
      const std::pair<const char*, const char*> items[] = {
          {"mnuTbConnectTNC", "Connect TNC..."},
          {"mnuTbConnectServer", "Connect APRS Server..."},
          {"mnuTbConnectGps", "Connect GPS..."},
          {"mnuTbConnectWx", "Connect Wx Station..."}};
      for (const auto& [itemKey, text] : items) {
        QAction* it = menu->addAction(QLatin1String(text));
        it->setObjectName(QLatin1String(itemKey));
        it->setData(QLatin1String(itemKey));
        connectItems_.insert(QLatin1String(itemKey), it);
      }
      auto* button = new QToolButton(tbToolBar);
      button->setObjectName(key);
      button->setIcon(b.icon);
      button->setToolTip(QLatin1String(b.tip));
      button->setMenu(menu);
      button->setPopupMode(QToolButton::MenuButtonPopup);
      a = tbToolBar->addWidget(button);
      a->setToolTip(QLatin1String(b.tip));
    } else {
      a = tbToolBar->addAction(b.icon, QLatin1String(b.tip));
      connect(a, &QAction::triggered, this, [this, key] { tbToolBar_ButtonClick(key); });
    }
    a->setObjectName(QStringLiteral("tb") + key);
    a->setData(key);
    toolbarButtons_.insert(key, a);
  }
  tbToolBar->addSeparator();
  // Coordinates under the mouse, then the last packet or the progress bar.
  auto* boxes = new QWidget(tbToolBar);
  auto* row = new QHBoxLayout(boxes);
  row->setContentsMargins(4, 0, 4, 0);
  row->setSpacing(6);
  txtTbCoordinates = new QLineEdit(boxes);
  txtTbCoordinates->setObjectName(QStringLiteral("txtTbCoordinates"));
  txtTbCoordinates->setReadOnly(true);
  txtTbCoordinates->setFixedWidth(170);
  txtTbCoordinates->setPlaceholderText(QStringLiteral("Lat, Lon"));
  txtPacket = new QLineEdit(boxes);
  txtPacket->setObjectName(QStringLiteral("txtPacket"));
  txtPacket->setReadOnly(true);
  txtPacket->setMinimumWidth(260);
  pbProgress = new QProgressBar(boxes);
  pbProgress->setObjectName(QStringLiteral("pbProgress"));
  pbProgress->setRange(0, 100);
  pbProgress->setMinimumWidth(260);
  pbProgress->setTextVisible(false);
  pbProgress->hide();
  row->addWidget(txtTbCoordinates);
  row->addWidget(txtPacket, 1);
  row->addWidget(pbProgress, 1);
  tbToolBar->addWidget(boxes);
}

void frmMain::BuildPanes() {
  sbStatusBar = new StatusBarPanels(clientArea);
  sbStatusBar->setObjectName(QStringLiteral("sbStatusBar"));

  tvStationList = new StationTreeView(clientArea);
  tvStationList->setObjectName(QStringLiteral("tvStationList"));
  tvMessageBoxes = new StationTreeView(clientArea);
  tvMessageBoxes->setObjectName(QStringLiteral("tvMessageBoxes"));

#ifdef KESTROVA_HAS_MAP
  mpCtrl = new mapctl::MapControl(clientArea);
#else
  mpCtrl = new QWidget(clientArea);
#endif
  mpCtrl->setObjectName(QStringLiteral("mpCtrl"));

  auto list = [this](const char* name, const QList<std::pair<const char*, int>>& columns) {
    auto* lv = new QTreeWidget(clientArea);
    lv->setObjectName(QLatin1String(name));
    lv->setRootIsDecorated(false);
    lv->setUniformRowHeights(true);
    lv->setAllColumnsShowFocus(true);
    lv->setSelectionMode(QAbstractItemView::SingleSelection);
    QStringList headers;
    for (const auto& c : columns) headers << QLatin1String(c.first);
    lv->setHeaderLabels(headers);
    for (int i = 0; i < columns.size(); ++i)
      lv->header()->resizeSection(i, TwipsToPixels(columns[i].second));
    lv->header()->setSectionsClickable(true);
    return lv;
  };
  lvMessageList = list("lvMessageList", {{"From", 1400}, {"To", 1400}, {"Via", 1800},
                                         {"Received", 2400}, {"Message", 4200}, {"ID", 1100}});
  lvSentList = list("lvSentList", {{"To", 1440}, {"From", 1440}, {"Via", 2000}, {"Sent", 2400},
                                   {"Message", 3600}, {"ID", 1100}});
  webCtrl = new QWebEngineView(clientArea);
  webCtrl->setObjectName(QStringLiteral("webCtrl"));

  imgSplitter = new SplitterGrip(this, clientArea);
  imgSplitter->setObjectName(QStringLiteral("imgSplitter"));
  picSplitter = new QWidget(clientArea);
  picSplitter->setObjectName(QStringLiteral("picSplitter"));
  picSplitter->setAutoFillBackground(true);
  QPalette pal = picSplitter->palette();
  pal.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
  picSplitter->setPalette(pal);
  picSplitter->hide();

  // Design-time state: station tree and map shown, the rest hidden.
  tvMessageBoxes->hide();
  lvMessageList->hide();
  lvSentList->hide();
  webCtrl->hide();
  imgSplitter->raise();
}

// ---------------------------------------------------------------- geometry

double frmMain::OuterLeftTwips() const { return PixelsToTwips(frameGeometry().x()); }
double frmMain::OuterTopTwips() const { return PixelsToTwips(frameGeometry().y()); }
double frmMain::OuterWidthTwips() const { return PixelsToTwips(frameGeometry().width()); }
double frmMain::OuterHeightTwips() const { return PixelsToTwips(frameGeometry().height()); }

QMargins frmMain::FrameMargins() {
  if (!windowHandle()) create();
  return windowHandle() ? windowHandle()->frameMargins() : QMargins();
}

void frmMain::SetOuterGeometryTwips(double left, double top, double width, double height) {
  // Stored values may be anything: the window stays on the available screen.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect a = screen->availableVirtualGeometry();
    auto fit = [](double v, double lo, double hi) {
      return std::isfinite(v) ? std::clamp(v, lo, std::max(lo, hi)) : lo;
    };
    width = fit(width, 0, PixelsToTwips(a.width()));
    height = fit(height, 0, PixelsToTwips(a.height()));
    left = fit(left, PixelsToTwips(a.left()), PixelsToTwips(a.x() + a.width()) - width);
    top = fit(top, PixelsToTwips(a.top()), PixelsToTwips(a.y() + a.height()) - height);
  }
  const QMargins m = FrameMargins();
  setGeometry(TwipsToPixels(left) + m.left(), TwipsToPixels(top) + m.top(),
              std::max(1, TwipsToPixels(width) - m.left() - m.right()),
              std::max(1, TwipsToPixels(height) - m.top() - m.bottom()));
}

void frmMain::Place(QWidget* w, double left, double top, double width, double height) {
  const int x = TwipsToPixels(left), y = TwipsToPixels(top);
  const int r = TwipsToPixels(left + width), b = TwipsToPixels(top + height);
  w->setGeometry(x, y, std::max(0, r - x), std::max(0, b - y));
}

void frmMain::AlignBars() {
  const int w = clientArea->width(), h = clientArea->height();
  const int tbh = tbToolBar->sizeHint().height();
  tbToolBar->setGeometry(0, 0, w, tbh);
  const int sbh = sbStatusBar->sizeHint().height();
  sbStatusBar->setGeometry(0, h - sbh, w, sbh);
}

void frmMain::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  AlignBars();
  Form_Resize();
}

void frmMain::closeEvent(QCloseEvent* e) {
  if (Unload->CloseRequested())
    QMainWindow::closeEvent(e);
  else
    e->ignore();
}

void frmMain::Form_Resize() {
  try {
    const QMargins m = FrameMargins();
    setMinimumWidth(std::max(1, TwipsToPixels(kMinWidth) - m.left() - m.right()));
    if (OuterWidthTwips() < kMinWidth && !isMinimized() && !isMaximized())
      SetOuterGeometryTwips(OuterLeftTwips(), OuterTopTwips(), kMinWidth, OuterHeightTwips());
    double x = splitLeft_;
    SizeControls(x);
  } catch (...) {
  }
}

void frmMain::SizeControls(double& x) {
  const double outerWidth = OuterWidthTwips();
  const bool tbShown = !tbToolBar->isHidden();
  const bool sbShown = !sbStatusBar->isHidden();
  const double tbHeight = PixelsToTwips(tbToolBar->height());
  const double sbHeight = PixelsToTwips(sbStatusBar->height());
  const double treeLeft = 0;

  splitLeft_ = x;
  double viewLeft, viewWidth;
  if (bShowTreeView) {
    viewLeft = x + kPaneGap;
    viewWidth = outerWidth - (x + kPaneGap + kRightMargin);
  } else {
    tvMessageBoxes->hide();
    tvStationList->hide();
    imgSplitter->hide();
    viewLeft = treeLeft;
    viewWidth = outerWidth - kRightMargin;
    iRightPaneLeft = int(std::lround(x + kPaneGap));
    iRightPaneWidth = int(std::lround(outerWidth - (x + kPaneGap + kRightMargin)));
  }
  const double top = tbShown ? tbHeight : 0;
  double height = PixelsToTwips(clientArea->height());
  if (sbShown) height -= sbHeight;
  if (tbShown) height -= tbHeight;

  Place(tvStationList, treeLeft, top, x, height);
  Place(tvMessageBoxes, treeLeft, top, x, height);
  for (QWidget* view : {static_cast<QWidget*>(mpCtrl), static_cast<QWidget*>(lvMessageList),
                        static_cast<QWidget*>(lvSentList), static_cast<QWidget*>(webCtrl)})
    Place(view, viewLeft, top, viewWidth, height);
  Place(imgSplitter, x, top, kGripWidth, height);
  imgSplitter->raise();
}

void frmMain::imgSplitter_MouseDown() {
  const QRect grip = imgSplitter->geometry();
  const int half = grip.width() / 2;
  picSplitter->setGeometry(grip.left(), grip.top(), half,
                           std::max(0, grip.height() - TwipsToPixels(20)));
  barLeft_ = splitLeft_;
  picSplitter->show();
  picSplitter->raise();
  bMoving = true;
}

void frmMain::imgSplitter_MouseMove(int, int, double X, double) {
  if (!bMoving) return;
  const double outerWidth = OuterWidthTwips();
  const double p = splitLeft_ + X;
  if (p < kMinSplit)
    barLeft_ = kMinSplit;
  else if (p > outerWidth - kMinSplit)
    barLeft_ = outerWidth - kMinSplit;
  else
    barLeft_ = p;
  picSplitter->move(TwipsToPixels(barLeft_), picSplitter->y());
}

void frmMain::imgSplitter_MouseUp() {
  double x = barLeft_;
  SizeControls(x);
  picSplitter->hide();
  bMoving = false;
}

// ---------------------------------------------------------------- views

void frmMain::SetViewChecks() {
  mnuViewMap->setChecked(!mpCtrl->isHidden());
  mnuViewMessages->setChecked(!lvMessageList->isHidden() || !lvSentList->isHidden());
}

void frmMain::ToggleTreeView() {
  bShowTreeView = !bShowTreeView;
  mnuTreeView->setChecked(bShowTreeView);
  QList<QWidget*> views = {mpCtrl, lvMessageList, lvSentList, webCtrl};
  if (bShowTreeView) {
    const bool listShown = !lvMessageList->isHidden() || !lvSentList->isHidden();
    tvMessageBoxes->setVisible(listShown);
    tvStationList->setVisible(!listShown);
    imgSplitter->show();
    imgSplitter->raise();
    for (QWidget* v : views)
      Place(v, iRightPaneLeft, PixelsToTwips(v->y()), iRightPaneWidth, PixelsToTwips(v->height()));
    ToolbarButton(QStringLiteral("ViewLeft"))->setToolTip(QStringLiteral("Hide TreeView"));
  } else {
    tvMessageBoxes->hide();
    tvStationList->hide();
    imgSplitter->hide();
    iRightPaneLeft = int(std::lround(PixelsToTwips(mpCtrl->x())));
    iRightPaneWidth = int(std::lround(PixelsToTwips(mpCtrl->width())));
    for (QWidget* v : views)
      Place(v, 0, PixelsToTwips(v->y()), OuterWidthTwips() - kRightMargin,
            PixelsToTwips(v->height()));
    ToolbarButton(QStringLiteral("ViewLeft"))->setToolTip(QStringLiteral("Show TreeView"));
  }
}

void frmMain::ShowMapView() {
  if (bShowTreeView) {
    tvMessageBoxes->hide();
    tvStationList->show();
  }
  mpCtrl->show();
  lvMessageList->hide();
  lvSentList->hide();
  webCtrl->hide();
  imgSplitter->raise();
  SetViewChecks();
}

void frmMain::ShowMessageView() {
  sbStatusBar->SetPanelText(4, QString());
  if (bShowTreeView) {
    tvMessageBoxes->show();
    tvStationList->hide();
  }
  const bool sent = StationTreeView::Key(tvMessageBoxes->currentItem()) == QLatin1String("Sent");
  lvSentList->setVisible(sent);
  lvMessageList->setVisible(!sent);
  mpCtrl->hide();
  webCtrl->hide();
  imgSplitter->raise();
  SetViewChecks();
}

void frmMain::ShowWebView() {
  mpCtrl->hide();
  lvMessageList->hide();
  lvSentList->hide();
  webCtrl->show();
  imgSplitter->raise();
  SetViewChecks();
}

void frmMain::mnuViewStatusBar_Click() {
  mnuViewStatusBar->setChecked(!mnuViewStatusBar->isChecked());
  sbStatusBar->setVisible(mnuViewStatusBar->isChecked());
  double x = splitLeft_;
  SizeControls(x);
}

void frmMain::mnuViewToolbar_Click() {
  mnuViewToolbar->setChecked(!mnuViewToolbar->isChecked());
  tbToolBar->setVisible(mnuViewToolbar->isChecked());
  double x = splitLeft_;
  SizeControls(x);
}

void frmMain::mnuHelpAbout_Click() {
  frmAbout about(this);
  about.exec();
}

void frmMain::mnuFileClose_Click() { close(); }

void frmMain::mnuConnect_Click() { tncLink->ToggleTncConnection(); }

void frmMain::mnuPopupConnect_Click() {
  const StationTreeItem node = tvStationList->currentItem();
  if (!node) return;
  if (StationTreeView::Key(node) == kSourceRF) tncLink->ToggleTncConnection();
  if (StationTreeView::Key(node) == kSourceTCP) tcpLink->mnuConnectServer_Click();
}

QString frmMain::StationInfoText(const QString& source, const QString& call) const {
  return ::StationInfoText(Stations, source, call);
}

// ---------------------------------------------------------------- start-up

void frmMain::BuildStationTreeRoots() {
  StationTreeView* tv = tvStationList;
  tv->setSortingEnabled(false);
  tv->SetFolderCaptions(PositionsCaption, StatusCaption, WeatherCaption);
  tv->AddRoot(QStringLiteral("My"), QStringLiteral("My station"));
  tv->AddFolder(QStringLiteral("My"), QStringLiteral("MyPosition"), QStringLiteral("Position"),
                QStringLiteral("Position"), true);
  tv->AddFolder(QStringLiteral("My"), QStringLiteral("MyWeather"), QStringLiteral("Weather"),
                QStringLiteral("Letterw"), true);
  for (const QString& source : {kSourceRF, kSourceTCP}) {
    tv->AddRoot(source, StationTreeView::RootCaption(source));
    tv->AddSourceFolders(source, true);
  }
}

void frmMain::BuildMessageTree() {
  StationTreeView* tv = tvMessageBoxes;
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
  PhgRanges.clear();
#ifdef KESTROVA_HAS_MAP
  RangeCircles.clear();
#endif
  Stations.clear();
  for (const QString& s : kStationSources) FilterTexts[s].RemoveAll();
#ifdef KESTROVA_HAS_MAP
  TrackPins.clear();
  TrackLines.clear();
  for (const QString& s : kStationSources) {
    TrackPins.insert(s, {});
    TrackLines.insert(s, {});
  }
#endif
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
    }
  };
  tryStep(1, [this] { sMainMapFile.clear(); });
  tryStep(2, [this] { splitLeft_ = GetSingleSetting(layoutkeys::WindowSplit, 2000); });
  bShowTreeView = false;
  tryStep(3, [this] { bShowTreeView = GetBooleanSetting(layoutkeys::ShowTreeView, true); });
  tryStep(4, [this] {
    double left = OuterLeftTwips(), top = OuterTopTwips(), width = OuterWidthTwips(),
           height = OuterHeightTwips();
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
    SetOuterGeometryTwips(left, top, width, height);
  });
  lMapRegion = 0;
  tryStep(5, [this] { lMapRegion = GetLongSetting(layoutkeys::Region, 100); });
  tryStep(6, [this] {
    if (lMapRegion != 1 && lMapRegion != 2) {
      frmRegion region(this);
      region.exec();
      lMapRegion = region.selectedRegion;
    }
  });
#ifdef KESTROVA_HAS_MAP
  tryStep(7, [this] { mpCtrl->newMap(lMapRegion); });
#endif
  tryStep(8, [] { AppSettings.RemoveAll(); });
  tryStep(9, [] { LoadSettings(); });
#ifdef KESTROVA_HAS_MAP
  tryStep(10, [this] {
    const QString defaultMap = AppSettings.Item(QStringLiteral("DefaultMap"));
    if (!defaultMap.isEmpty()) mpCtrl->openMap(defaultMap);
  });
#endif
  // Second stretch: the first failure ends start-up.
  try {
    RunSecondStretch();
  } catch (...) {
    startupFailed_ = true;
  }
  EndCheck();
}

void frmMain::RunSecondStretch() {
#ifdef KESTROVA_HAS_MAP
  Step(12);
  mpCtrl->map().setStartupMap(true);
  Step(13);
  mpCtrl->setToolbarVisible(mapctl::kToolbarNavigation, true);
  mpCtrl->setToolbarVisible(mapctl::kToolbarDrawing, true);
  Step(14);
  NorthPoleLocation = mpCtrl->map().location(90, 0, 0);
  Step(15);
  EquatorWestLocation = mpCtrl->map().location(0, -90, 0);
  Step(16);
  PoleDistance = mpCtrl->map().distance(NorthPoleLocation, mpCtrl->map().location(-90, 0, 0));
  Step(17);
  HalfPoleDistance = PoleDistance / 2;
  if (!std::isfinite(HalfPoleDistance)) throw std::runtime_error("Overflow");
  Step(18);
  MyRangeCircle = mapctl::Shape();
#else
  Step(12);
  throw std::runtime_error("no map control");
#endif
  PiValue = 3.14159265358979;
  MyPhgRange = 0;
  currentLat = -1.0;
  currentLon = -1.0;
  Step(19);
  pbProgress->hide();
  Step(20);
  tvStationList->show();
  tvMessageBoxes->hide();
  mpCtrl->show();
  lvMessageList->hide();
  lvSentList->hide();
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
  lvMessageList->header()->setSortIndicatorShown(false);
  Step(24);
  bSerialConnected = bSocketConnected = bServerConnected = bGpsConnected = bWxConnected = false;
  FileLoading = false;
  bValidFix = false;
  Step(25);
  vars::frmMain.bTrackStationPosition =
      GetBooleanSetting(layoutkeys::TrackStationPosition, true);
  Step(26);
  bLoginSent = false;
  TrackedLabelState = 1;
  Step(27);
  sbStatusBar->SetPanelText(1, QStringLiteral("TNC not connected"));
  Step(28);
  CreateTables();
  Step(29);
  for (const QString& s : kStationSources) PhgRanges.insert(s, {});
#ifdef KESTROVA_HAS_MAP
  for (const QString& s : kStationSources) RangeCircles.insert(s, {});
#endif
  for (const QString& s : kStationSources) Stations.insert(s, {});
  Step(30);
  BuildMessageTree();
  Step(31);
  UnreadMessageCount = 0;
  Step(32);
  lvSentList->header()->setSortIndicatorShown(false);
  lvSentList->hide();
  Step(33);
  Messages->LoadInbox();
  Step(34);
  if (const int n = lvSentList->topLevelItemCount(); n > 0)
    tvMessageBoxes->Node(QStringLiteral("Sent"))->setText(0, QStringLiteral("Sent Items (%1)").arg(n));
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
  if (!startupFailed_) return;
#ifdef KESTROVA_HAS_MAP
  if (mpCtrl->activeMap()) return;
#endif
  MsgBox(this, lMapRegion == 2 ? QStringLiteral("Failed to initialize MapPoint Europe.")
                               : QStringLiteral("Failed to initialize MapPoint North America."));
}

// ---------------------------------------------------------------- entry

void Main() {
  PrevDestDistance = -2.0;
  DestDistance = -1.0;
  GpsFixInterval = 1;
  ResetMessageCounters();
  MainForm = new frmMain;
  MainForm->setAttribute(Qt::WA_DeleteOnClose);
  MainForm->Form_Load();
  MainForm->show();
}
