// The main window's menu bar and toolbar.
#include "frmMain.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

#include "core/ToolbarIcons.h"
#include "shell/MenuRules.h"

// Builds every menu bar menu and popup menu as QActions. Each action goes into a frmMain member or
// is handed to the lists object through one of its setters, and each gets the object name passed
// in. The members hold valid pointers only after this has run. Only the window's own handlers are
// connected at the end.
void frmMain::BuildMenus() {
  QMenuBar* bar = menuBar();
  // item adds a captioned action to a menu and names it from the ASCII name. It assigns a shortcut
  // only when one is given, so the default empty QKeySequence means none: mnuFileOpen gets no
  // shortcut, while mnuFileNew gets Ctrl+N.
  auto item = [](QMenu* menu, const char* name, const QString& caption,
                 const QKeySequence& shortcut = QKeySequence()) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(QLatin1String(name));
    if (!shortcut.isEmpty()) a->setShortcut(shortcut);
    return a;
  };
  // menu adds a named submenu under an existing menu; top does the same on the menu bar, which it
  // captures by pointer.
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
  // checkable turns an existing action checkable, sets its starting state, passes it to
  // KeepCheckOnClick and returns the same action, so it can wrap an item call inline.
  auto checkable = [](QAction* a, bool checked) {
    a->setCheckable(true);
    a->setChecked(checked);
    KeepCheckOnClick(a);
    return a;
  };

  // Items and separators appear in call order. Each ampersand marks the mnemonic letter of its
  // caption, such as D in "Loa&d Stations...".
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

  // The Ctrl shortcuts of File (N, S, P) and Edit (X, C, V, F) share no letter with each other or
  // with the Tools shortcuts further down.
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
  // Cut, Copy and Delete start disabled, while Paste, Copy Map, Copy Directions and Find start
  // enabled.
  mnuEditCut->setEnabled(false);
  mnuEditCopy->setEnabled(false);
  mnuEditDelete->setEnabled(false);

  mnuView = top("mnuView", "&View");
  // Toolbar and Status Bar start checked. Their triggered connections at the end of this method
  // reset the check before the click handler runs.
  mnuViewToolbar = checkable(item(mnuView, "mnuViewToolbar", "&Toolbar"), true);
  mnuViewStatusBar = checkable(item(mnuView, "mnuViewStatusBar", "Status &Bar"), true);
  mnuView->addSeparator();
  mnuMapFont = menu(mnuView, "mnuMapFont", "Map Fo&nt");
  // The five font sizes are separate checkable actions with no QActionGroup, so nothing here makes
  // them exclusive, and all start unchecked.
  mnuFontLargest = checkable(item(mnuMapFont, "mnuFontLargest", "Larg&est"), false);
  mnuFontLarger = checkable(item(mnuMapFont, "mnuFontLarger", "&Larger"), false);
  mnuFontMedium = checkable(item(mnuMapFont, "mnuFontMedium", "&Medium"), false);
  mnuFontSmaller = checkable(item(mnuMapFont, "mnuFontSmaller", "&Smaller"), false);
  mnuFontSmallest = checkable(item(mnuMapFont, "mnuFontSmallest", "Sm&allest"), false);
  mnuMapStyle = menu(mnuView, "mnuMapStyle", "&Map Style");
  // The five map styles, like the toolbar and region entries below, are independent checkable
  // actions that all start unchecked.
  mnuRoadMap = checkable(item(mnuMapStyle, "mnuRoadMap", "&Road Map"), false);
  mnuRoadDataMap = checkable(item(mnuMapStyle, "mnuRoadDataMap", "Ro&ad and Data Map"), false);
  mnuDataMap = checkable(item(mnuMapStyle, "mnuDataMap", "&Data Map"), false);
  mnuTerrainMap = checkable(item(mnuMapStyle, "mnuTerrainMap", "&Terrain Map"), false);
  mnuPoliticalMap = checkable(item(mnuMapStyle, "mnuPoliticalMap", "&Political Map"), false);
  mnuMappointToolbar = menu(mnuView, "mnuMappointToolbar", "Ma&p Toolbars");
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
  // TreeView and Map start checked and Messages starts unchecked. F2, F3 and F4 trigger these
  // three entries.
  mnuTreeView = checkable(item(mnuView, "mnuTreeView", "Tree&View", QKeySequence(Qt::Key_F2)), true);
  mnuViewMap = checkable(item(mnuView, "mnuViewMap", "M&ap", QKeySequence(Qt::Key_F3)), true);
  mnuViewMessages =
      checkable(item(mnuView, "mnuViewMessages", "M&essages", QKeySequence(Qt::Key_F4)), false);
  mnuView->addSeparator();
  // The three data and GPS entries start unchecked. For TNC Data and TCP Data, the click handlers
  // set the check from the toggle result rather than from the click.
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
  // Send Message is not stored in a frmMain member. The action goes straight to lists through
  // SetSendMessage, like the message popup items further down.
  lists.SetSendMessage(
      item(mnuComm, "mnuSendMessage", "Send &Message...", QKeySequence(Qt::Key_F8)));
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
  // The Tools shortcuts (Ctrl+U, W, I, L, T, K) are the only ones in this menu, and none repeats a
  // File or Edit shortcut.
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

  // F1 opens help Contents. F5 through F9, F11 and F12 are taken by the Comm and View entries
  // above.
  mnuHelp = top("mnuHelp", "&Help");
  mnuKestrovaHelp = item(mnuHelp, "mnuKestrovaHelp", "&Contents", QKeySequence(Qt::Key_F1));
  mnuHelpAbout = item(mnuHelp, "mnuHelpAbout", "&About Kestrova...");

  // Pop-up menus.
  auto popup = [this](const char* name, const QString& caption) {
    // The popup menus are parented to the window, so Qt deletes them with frmMain. They are never
    // added to the menu bar; the caption is only the menu's title.
    auto* m = new QMenu(caption, this);
    m->setObjectName(QLatin1String(name));
    return m;
  };
  // Opposite pairs such as Start/Stop Tracking and Show/Hide Signal Range are added as two plain
  // items. None is hidden or disabled here.
  mnuStationPopup = popup("mnuStationPopup", "Popup1");
  mnuViewPosition = item(mnuStationPopup, "mnuViewPosition", "View Position");
  lists.SetPop1SendMsg(item(mnuStationPopup, "mnuPop1SendMsg", "Send Message..."));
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

  // The root popup holds the folder-wide commands. Its actions are stored in frmMain members like
  // the station popup's.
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

  // Each item here is added to whatever lists.mnuMsgPopup() returns, so SetMsgPopup has to run
  // before any of them.
  lists.SetMsgPopup(popup("mnuMsgPopup", "msgPopup"));
  lists.SetMsgOpen(item(lists.mnuMsgPopup(), "mnuMsgOpen", "Open..."));
  lists.SetMsgNew(item(lists.mnuMsgPopup(), "mnuMsgNew", "New Message..."));
  lists.SetMsgReply(item(lists.mnuMsgPopup(), "mnuMsgReply", "Reply..."));
  lists.SetMsgSendAgain(item(lists.mnuMsgPopup(), "mnuMsgSendAgain", "Send Again"));
  lists.SetMsgForward(item(lists.mnuMsgPopup(), "mnuMsgForward", "Forward..."));
  lists.mnuMsgPopup()->addSeparator();
  lists.SetMsgDelete(item(lists.mnuMsgPopup(), "mnuMsgDelete", "Delete"));
  lists.SetMsgDeleteAll(item(lists.mnuMsgPopup(), "mnuMsgDeleteAll", "Delete All"));
  lists.mnuMsgPopup()->addSeparator();
  lists.SetMsgLocate(item(lists.mnuMsgPopup(), "mnuMsgLocate", "Locate Sender"));

  // The same ordering applies to the inbox popup: SetMsgBoxPopup first, then the items read the
  // menu back through mnuMsgBoxPopup().
  lists.SetMsgBoxPopup(popup("mnuMsgBoxPopup", "MsgboxPopup"));
  lists.SetMsgboxOptions(item(lists.mnuMsgBoxPopup(), "mnuMsgboxOptions", "Message Options..."));
  lists.mnuMsgBoxPopup()->addSeparator();
  lists.SetMsgboxNewMsg(item(lists.mnuMsgBoxPopup(), "mnuMsgboxNewMsg", "New Message..."));
  lists.SetMsgboxClear(item(lists.mnuMsgBoxPopup(), "mnuMsgboxClear", "Clear Inbox"));

  // The own-station popups and the TCP sort popup are small fixed menus with no shortcuts or
  // checks.
  mnuMyStationPopup = popup("mnuMyStationPopup", "My Station Options");
  mnuMyStationEdit = item(mnuMyStationPopup, "mnuMyStationEdit", "Settings...");
  mnuMyStationSend = item(mnuMyStationPopup, "mnuMyStationSend", "Send Report");

  mnuMyRangePopup = popup("mnuMyRangePopup", "My Station Range");
  mnuViewMyPosition = item(mnuMyRangePopup, "mnuViewMyPosition", "View Position");
  mnuShowMyRange = item(mnuMyRangePopup, "mnuShowMyRange", "Show Signal Range");
  mnuHideMyRange = item(mnuMyRangePopup, "mnuHideMyRange", "Hide Signal Range");

  // Sort and Catch Rejected Packets are plain actions, not checkable ones, even though the second
  // reads like an on/off choice.
  mnuTcpSortPopup = popup("mnuTcpSortPopup", "TCP sort popup");
  mnuTcpSort = item(mnuTcpSortPopup, "mnuTcpSort", "Sort in Alphabetic Order");
  mnuShowUnknown = item(mnuTcpSortPopup, "mnuShowUnknown", "Catch Rejected Packets");

  // Handlers of the window itself.
  // The handlers set the checks themselves: undo the action's own toggle first.
  connect(mnuViewToolbar, &QAction::triggered, this, [this](bool on) {
    // Qt has already applied the toggle when triggered fires, and on is the new state. For
    // example, clicking a checked Toolbar entry delivers on = false, and the check is put back to
    // true before mnuViewToolbar_Click runs.
    mnuViewToolbar->setChecked(!on);
    mnuViewToolbar_Click();
  });
  connect(mnuViewStatusBar, &QAction::triggered, this, [this](bool on) {
    // Same reversal for the status bar: the handler sees the check exactly as it was before the
    // click.
    mnuViewStatusBar->setChecked(!on);
    mnuViewStatusBar_Click();
  });
  // These entries get no reversal, so their handlers see the action already toggled.
  // mnuViewTncData_Click and mnuViewTcpData_Click then overwrite the check with their toggle's
  // result.
  connect(mnuTreeView, &QAction::triggered, this, [this] { mnuTreeView_Click(); });
  connect(mnuViewMap, &QAction::triggered, this, [this] { mnuViewMap_Click(); });
  connect(mnuViewMessages, &QAction::triggered, this, [this] { mnuViewMessages_Click(); });
  connect(mnuViewTncData, &QAction::triggered, this, [this] { mnuViewTncData_Click(); });
  connect(mnuViewTcpData, &QAction::triggered, this, [this] { mnuViewTcpData_Click(); });
  connect(mnuHelpAbout, &QAction::triggered, this, [this] { mnuHelpAbout_Click(); });
  connect(mnuFileClose, &QAction::triggered, this, [this] { mnuFileClose_Click(); });
}

// Builds a fixed toolbar from a table of buttons. It then appends one widget holding the
// coordinate box, the packet box and a hidden progress bar.
void frmMain::BuildToolbar() {
  // The toolbar is parented to clientArea and cannot be moved or floated.
  tbToolBar = new QToolBar(clientArea);
  tbToolBar->setObjectName(QStringLiteral("tbToolBar"));
  tbToolBar->setIconSize(QSize(20, 20));
  tbToolBar->setMovable(false);
  tbToolBar->setFloatable(false);
  QStyle* st = style();
  // key names the button for tbToolBar_ButtonClick and toolbarButtons_. tip serves as both the
  // action text and the tooltip. separatorBefore puts a separator ahead of the button.
  struct Button {
    const char* key;
    const char* tip;
    QIcon icon;
    bool separatorBefore;
  };
  const QColor blue(0x1E, 0x63, 0xB5), grey(0x50, 0x50, 0x50), red(0xC6, 0x28, 0x28),
      green(0x2E, 0x7D, 0x32);
  // Table order is toolbar order. The six true separatorBefore flags give seven groups:
  // New/Open/Save, Print, Cut/Copy/Paste/Delete, the three view buttons, Connect, the two send
  // buttons, and Help.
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
  // Every entry ends up in toolbarButtons_ under its key. All keys in the table are distinct, so
  // no insert replaces another.
  for (const Button& b : buttons) {
    if (b.separatorBefore) tbToolBar->addSeparator();
    const QString key = QLatin1String(b.key);
    QAction* a = nullptr;
    // Connect alone becomes a QToolButton with a drop-down menu. Its main click is not connected
    // to tbToolBar_ButtonClick here, because that connection is made only in the else branch.
    if (key == QLatin1String("Connect")) {
      auto* menu = new QMenu(this);
      menu->setObjectName(QStringLiteral("tbConnectMenu"));
      const std::pair<const char*, const char*> items[] = {
          {"mnuTbConnectTNC", "Connect TNC..."},
          {"mnuTbConnectServer", "Connect APRS Server..."},
          {"mnuTbConnectGps", "Connect GPS..."},
          {"mnuTbConnectWx", "Connect Wx Station..."}};
      // The four drop-down items are stored in connectItems_ by key. No handler is connected to
      // them in this method.
      for (const auto& [itemKey, text] : items) {
        QAction* it = menu->addAction(QLatin1String(text));
        it->setObjectName(QLatin1String(itemKey));
        // The data and the map key are the same text, so whoever receives one of these actions can
        // recover its key from data(), for example "mnuTbConnectGps".
        it->setData(QLatin1String(itemKey));
        connectItems_.insert(QLatin1String(itemKey), it);
      }
      auto* button = new QToolButton(tbToolBar);
      button->setObjectName(key);
      button->setIcon(b.icon);
      button->setToolTip(QLatin1String(b.tip));
      button->setMenu(menu);
      // In MenuButtonPopup mode, the arrow part opens the menu and the main part clicks the button
      // itself.
      button->setPopupMode(QToolButton::MenuButtonPopup);
      // addWidget returns the action that wraps the button. That gives Connect an action in
      // toolbarButtons_ like every other key, and the tooltip is set on that action too.
      a = tbToolBar->addWidget(button);
      a->setToolTip(QLatin1String(b.tip));
    } else {
      a = tbToolBar->addAction(b.icon, QLatin1String(b.tip));
      // key is captured by value for each button, so each lambda passes its own key, for example
      // "Save".
      connect(a, &QAction::triggered, this, [this, key] { tbToolBar_ButtonClick(key); });
    }
    // Every action is named "tb" plus its key and carries the key as data. For example,
    // toolbarButtons_ maps "Save" to the action named "tbSave".
    a->setObjectName(QStringLiteral("tb") + key);
    a->setData(key);
    toolbarButtons_.insert(key, a);
  }
  // A final separator divides the buttons from the status boxes that follow.
  tbToolBar->addSeparator();
  // Coordinates under the mouse, then the last packet or the progress bar.
  auto* boxes = new QWidget(tbToolBar);
  // The three widgets share one container, which goes onto the toolbar as a single widget. Zero
  // vertical margins keep it at button height.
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
  // The range 0–100 treats the value as a percentage, and the text stays hidden.
  pbProgress->setRange(0, 100);
  pbProgress->setMinimumWidth(260);
  pbProgress->setTextVisible(false);
  // The bar starts hidden, so of the two stretch-1 widgets only txtPacket takes up the remaining
  // width.
  pbProgress->hide();
  row->addWidget(txtTbCoordinates);
  // The coordinate box stays at its fixed 170 pixels, while the packet box and the progress bar
  // share the stretch.
  row->addWidget(txtPacket, 1);
  row->addWidget(pbProgress, 1);
  tbToolBar->addWidget(boxes);
}
