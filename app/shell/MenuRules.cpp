/*
 * Works out the main window's menu captions, check marks and enabled states each time a top menu
 * or the toolbar's Connect drop-down opens, and routes toolbar buttons to menu items.
 * CurrentMenuState reads the links, the settings and the tracking flags into a MenuState.
 * CommTexts turns that state into captions with no side effects, so the Comm menu and the
 * drop-down show the same link state. SetUpMenuRules ties each menu's aboutToShow to its opening
 * handler, so the values are recomputed at every opening and are never kept in step between
 * openings. OnTriggered and KeepCheckOnClick are helpers for wiring code elsewhere.
 */
#include "shell/MenuRules.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QWebEngineView>

#include "core/Settings.h"
#include "core/TextFile.h"
#include "map/MapDocuments.h"
#include "messaging/OwnBeaconFields.h"
#include "shell/ListAndMapCommands.h"
#include "links/RawDataWindows.h"
#include "shell/frmMain.h"
#include "CaughtFailure.h"

namespace {

QString Pick(bool on, const char* yes, const char* no) {
  return QString::fromLatin1(on ? yes : no);
}

}  // namespace

// The TNC counts as connected when either the serial or the socket link is up. For example, serial
// false and socket true gives "Disconnect &TNC" and "Disconnect TNC".
CommMenuTexts CommTexts(const MenuState& s) {
  CommMenuTexts t;
  const bool tnc = s.serial || s.socket;
  t.connectWx = Pick(s.wx, "Disconnect W&x Station", "Connect W&x Station...");
  t.connectGps = Pick(s.gps, "Disconnect &GPS", "Connect &GPS...");
  t.connect = Pick(tnc, "Disconnect &TNC", "Connect &TNC...");
  t.connectServer = Pick(s.server, "Disconnect &APRS Server", "Connect &APRS Server...");
  t.tbTnc = Pick(tnc, "Disconnect TNC", "Connect TNC...");
  t.tbServer = Pick(s.server, "Disconnect APRS Server", "Connect APRS Server...");
  t.tbGps = Pick(s.gps, "Disconnect GPS", "Connect GPS...");
  t.tbWx = Pick(s.wx, "Disconnect Wx Station", "Connect Wx Station...");
  // Reporting needs a link that can send (a TNC or the server) and a complete own position. A
  // connected server with an incomplete position leaves the item disabled.
  t.reportCurrentPositionEnabled = (tnc || s.server) && s.ownPositionComplete;
  return t;
}

void OnTriggered(frmMain& form, QAction* item, void (frmMain::*handler)()) {
  frmMain* f = &form;
  // The form is the connection's context object, so the connection ends when the form is
  // destroyed.
  QObject::connect(item, &QAction::triggered, f, [f, handler] { (f->*handler)(); });
}

void OnTriggered(frmMain& form, QAction* item, void (*command)(frmMain&)) {
  frmMain* f = &form;
  QObject::connect(item, &QAction::triggered, f, [f, command] { command(*f); });
}

MenuState CurrentMenuState(frmMain& form) {
  MenuState s;
  s.serial = form.links.bSerialConnected();
  s.socket = form.links.bSocketConnected();
  s.server = form.links.bServerConnected();
  s.gps = form.links.bGpsConnected();
  s.wx = form.links.bWxConnected();
  s.ownPositionComplete = OwnPositionComplete(AppSettings);
  s.hasTracks = HasTracks(form.stores.TrackPins(), form.stores.TrackLines());
  s.trackGps = vars::frmGps.bTrackGpsPosition;
  s.trackStations = vars::frmMain.bTrackStationPosition;
  s.showTrackLine = vars::frmMain.bShowTrackLine;
  return s;
}

void KeepCheckOnClick(QAction* item) {
  // Qt toggles a checkable item before `triggered`; put the check back.
  QObject::connect(item, &QAction::triggered, item, [item](bool on) { item->setChecked(!on); });
}

QString HelpPagePath() { return ProgramFolderPath(QStringLiteral("Readme.htm")); }

// ---------------------------------------------------------------- opening rules

void CaptionConnectItems(frmMain& form) {
  const CommMenuTexts t = CommTexts(CurrentMenuState(form));
  form.mnuConnectWx->setText(t.connectWx);
  form.mnuConnectGps->setText(t.connectGps);
  form.mnuConnect->setText(t.connect);
  form.mnuConnectServer->setText(t.connectServer);
}

void frmMain::mnuComm_Click() {
  CaptionConnectItems(*this);
  // The state is read a second time after captioning; both reads see the same links.
  const CommMenuTexts t = CommTexts(CurrentMenuState(*this));
  // The beacons learn whether the own position is complete each time the Comm menu opens.
  beacons.SetMyPositionComplete(OwnPositionComplete(AppSettings));
  mnuReportCurrentPosition->setEnabled(t.reportCurrentPositionEnabled);
}

void frmMain::mnuTools_Click() {
  const MenuState s = CurrentMenuState(*this);
  mnuToolsGpsTracking->setChecked(s.trackGps);
  mnuToolsStationTracking->setChecked(s.trackStations);
  mnuToolsShowTrackLine->setChecked(s.showTrackLine);
  // Remove All Tracks is enabled only while a track pin or line exists.
  mnuRemoveAllTracks->setEnabled(s.hasTracks);
}

void frmMain::mnuView_Click() {
  // The first failure leaves the later checks as they were.
  try {
    UpdateMapViewChecks(*this);
    // `&&` short-circuits, so Tnc() and TcpData() are called only when their window is already
    // loaded.
    mnuViewTncData->setChecked(RawData->TncLoaded() && RawData->Tnc()->isVisible());
    mnuViewTcpData->setChecked(RawData->TcpDataLoaded() && RawData->TcpData()->isVisible());
  } catch (...) {
    kcommon::LogCaughtFailure("updating the View menu's check marks");
  }
}

void frmMain::tbToolBar_ButtonDropDown() {
  try {
    const CommMenuTexts t = CommTexts(CurrentMenuState(*this));
    // The drop-down texts have no `&` accelerators, unlike the Comm menu captions.
    ConnectMenuItem(QStringLiteral("mnuTbConnectTNC"))->setText(t.tbTnc);
    ConnectMenuItem(QStringLiteral("mnuTbConnectServer"))->setText(t.tbServer);
    ConnectMenuItem(QStringLiteral("mnuTbConnectGps"))->setText(t.tbGps);
    ConnectMenuItem(QStringLiteral("mnuTbConnectWx"))->setText(t.tbWx);
  } catch (...) {
    kcommon::LogCaughtFailure("captioning the toolbar's connect menu");
  }
}

// ---------------------------------------------------------------- commands

void frmMain::tbToolBar_ButtonClick(const QString& key) {
  try {
    // The three view keys run window methods directly. Every other key goes through the table
    // below.
    if (key == QLatin1String("ViewLeft")) {
      ToggleTreeView();
    } else if (key == QLatin1String("ViewMap")) {
      ShowMapView();
    } else if (key == QLatin1String("ViewMsgs")) {
      ShowMessageView();
    } else {
      // The table is rebuilt on each click. An unknown key finds no item, `value` returns null,
      // and nothing runs.
      const QHash<QString, QAction*> items = {
          {QStringLiteral("New"), mnuFileNew},         {QStringLiteral("Open"), mnuFileOpen},
          {QStringLiteral("Save"), mnuFileSave},       {QStringLiteral("Print"), mnuFilePrint},
          {QStringLiteral("Cut"), mnuEditCut},         {QStringLiteral("Copy"), mnuEditCopy},
          {QStringLiteral("Paste"), mnuEditPaste},     {QStringLiteral("Delete"), mnuEditDelete},
          {QStringLiteral("SendPosition"), mnuSendPosition},
          {QStringLiteral("SendMessage"), lists.mnuSendMessage()},
          {QStringLiteral("Help"), mnuKestrovaHelp}};
      // The buttons are never disabled: the command runs even while its menu
      // item is, and decides itself whether there is something to do.
      if (QAction* item = items.value(key)) emit item->triggered(false);
    }
  } catch (...) {
    kcommon::LogCaughtFailure("running a toolbar button's command");
  }
}

void frmMain::mnuKestrovaHelp_Click() {
  // The page is reloaded only when the view is not already showing Readme.htm, so an open help
  // page keeps its place.
  if (webCtrl->url().fileName() != QLatin1String("Readme.htm"))
    webCtrl->setUrl(QUrl::fromLocalFile(HelpPagePath()));
  ShowWebView();
}

void SetUpMenuRules(frmMain& form) {
  frmMain* f = &form;
  QObject::connect(form.mnuComm, &QMenu::aboutToShow, f, [f] { f->mnuComm_Click(); });
  QObject::connect(form.mnuTools, &QMenu::aboutToShow, f, [f] { f->mnuTools_Click(); });
  QObject::connect(form.mnuView, &QMenu::aboutToShow, f, [f] { f->mnuView_Click(); });
  // The drop-down gets its captions only if the toolbar has a QToolButton named "Connect".
  // Otherwise its texts are never updated.
  if (auto* button = form.tbToolBar->findChild<QToolButton*>(QStringLiteral("Connect")))
    QObject::connect(button->menu(), &QMenu::aboutToShow, f, [f] { f->tbToolBar_ButtonDropDown(); });
  QObject::connect(form.mnuKestrovaHelp, &QAction::triggered, f, [f] { f->mnuKestrovaHelp_Click(); });
}
