/*
 * Wires the main window's station-list commands and defines their handlers.
 * ConnectStationListCommands builds the station-file loader from the window's progress bar, packet
 * box and loading flag. It installs the file chooser, import dialog and track-list dialog as
 * lambdas on the window, and connects each menu item to its frmMain handler. A load runs chooser,
 * then import dialog, then loader, with the delay carried in vars::frmImport.iFLDelay; -1 marks a
 * cancelled import. The track and name-label handlers act on the tree's current node and pass the
 * window's stores or map document to free functions.
 */
#include "shell/StationListCommands.h"

#include <QAction>
#include <QFileDialog>
#include <QLineEdit>
#include <QProgressBar>
#include <QMenu>
#include <QWebEngineView>

#include "core/DialogVars.h"
#include "core/FileFolders.h"
#include "core/MessageBox.h"
#include "map/NameLabels.h"
#include "map/TrackCommands.h"
#include "shell/LinkTargets.h"
#include "shell/MenuRules.h"
#include "shell/frmImport.h"
#include "shell/frmMain.h"
#include "shell/frmTrackList.h"
#include "stations/CallSignLookup.h"
#include "stations/StationFileLoader.h"
#include "CaughtFailure.h"

namespace {

// The current item's key, or an empty string when nothing is selected; the folder commands treat
// empty as no folder and do nothing.
QString SelectedKey(frmMain& form) {
  const StationTreeItem node = form.tvStationList->currentItem();
  return node ? node.Key() : QString();
}

}  // namespace

void ConnectStationListCommands(frmMain& form) {
  frmMain* f = &form;
  StationFileTargets t;
  t.reports = MainWindowReportTargets(form);
  t.loadingFlag = &form.FileLoading;
  t.progress = form.pbProgress;
  t.packetBox = form.txtPacket;
  t.owner = &form;
  // The loader exists only from here on, so LoadStationFile and mnuImportStations_Click must not
  // run before this call; StopFileLoading checks for null and may.
  form.fileLoader = std::make_unique<StationFileLoader>(std::move(t));
  // The handlers call these std::function members, not the dialogs, so the dialogs can be
  // replaced. The chooser returns an empty string when cancelled or when nothing was picked, and
  // notes the chosen file so the next dialog can start from it.
  form.ChooseStationFile = [f] {
    QFileDialog dialog(f, QStringLiteral("Open"));
    dialog.setObjectName(QStringLiteral("dlgCommonDialog"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("Station Files (*)"));
    StartIn(dialog, FileKind::Stations);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    const QString file = dialog.selectedFiles().constFirst();
    NoteChosenFile(FileKind::Stations, file);
    return file;
  };
  form.ShowImportDialog = [f] {
    frmImport dialog(f);
    // Only the cancel path is set here: -1 tells mnuImportStations_Click to skip loading. On
    // accept the delay is whatever the dialog left in vars::frmImport.
    if (dialog.exec() != QDialog::Accepted) vars::frmImport.iFLDelay = -1;
  };
  form.ShowTrackListDialog = [f] {
    frmTrackList dialog(f);
    dialog.exec();
  };

  // The Load caption is refreshed each time the File menu opens, since FileLoading changes while a
  // load runs.
  QObject::connect(form.mnuFile, &QMenu::aboutToShow, f, [f] { f->mnuFile_Click(); });
  OnTriggered(form, form.mnuImportStations, &frmMain::mnuImportStations_Click);
  OnTriggered(form, form.mnuLoadStations, &frmMain::mnuLoadStations_Click);
  OnTriggered(form, form.mnuInfo, &frmMain::mnuInfo_Click);
  OnTriggered(form, form.mnuStartTrack, &frmMain::mnuStartTrack_Click);
  OnTriggered(form, form.mnuStopTrack, &frmMain::mnuStopTrack_Click);
  OnTriggered(form, form.mnuShowStationTrack, &frmMain::mnuShowStationTrack_Click);
  OnTriggered(form, form.mnuHideStationTrack, &frmMain::mnuHideStationTrack_Click);
  OnTriggered(form, form.mnuRemoveTrack, &frmMain::mnuRemoveTrack_Click);
  OnTriggered(form, form.mnuRemoveAllTracks, &frmMain::mnuRemoveAllTracks_Click);
  OnTriggered(form, form.mnuToolsGpsTracking, &frmMain::mnuToolsGpsTracking_Click);
  OnTriggered(form, form.mnuToolsStationTracking, &frmMain::mnuToolsStationTracking_Click);
  OnTriggered(form, form.mnuToolsShowTrackLine, &frmMain::mnuToolsShowTrackLine_Click);
  OnTriggered(form, form.mnuTrackedStations, &frmMain::mnuTrackedStations_Click);
  OnTriggered(form, form.mnuShowAll, &frmMain::mnuShowAll_Click);
  OnTriggered(form, form.mnuHideAll, &frmMain::mnuHideAll_Click);
  OnTriggered(form, form.mnuShowTrack, &frmMain::mnuShowTrack_Click);
  OnTriggered(form, form.mnuShowFolderStations, &frmMain::mnuShowFolderStations_Click);
  OnTriggered(form, form.mnuHideFolderStations, &frmMain::mnuHideFolderStations_Click);
  OnTriggered(form, form.mnuShowUnknown, &frmMain::mnuShowUnknown_Click);
  OnTriggered(form, form.mnuTcpSort, &frmMain::mnuTcpSort_Click);
}

// ---------------------------------------------------------------- station files

void frmMain::LoadStationFile(const QString& path) {
  // The delay chosen in the import dialog goes along with the path.
  fileLoader->Start(path, vars::frmImport.iFLDelay);
}

void frmMain::StopFileLoading() {
  if (fileLoader) fileLoader->Stop();
}

void frmMain::mnuFile_Click() {
  // The same item toggles: while loading it offers Stop, and its click handler then stops the load
  // instead of opening the chooser.
  mnuImportStations->setText(FileLoading ? QStringLiteral("Stop File Loa&ding")
                                         : QStringLiteral("Loa&d Stations..."));
}

void frmMain::mnuImportStations_Click() {
  // Either the window's flag or the loader's own state counts as loading, so the click stops a
  // load even when only one of them is set.
  if (FileLoading || fileLoader->Running()) {
    StopFileLoading();
    return;
  }
  // The dialogs run nested event loops: one command at a time.
  if (choosingStationFile_) return;
  choosingStationFile_ = true;
  // The guard clears the flag on every exit: the early return on an empty path, a normal end and a
  // caught exception.
  struct Leave {
    bool& flag;
    ~Leave() { flag = false; }
  } leave{choosingStationFile_};
  // Failures from the dialogs or from starting the loader are logged and swallowed, not passed up
  // into the menu's event dispatch.
  try {
    const QString path = ChooseStationFile();
    if (path.isEmpty()) return;
    ShowImportDialog();
    // Example: the import dialog is cancelled, iFLDelay becomes -1 and nothing loads; it is
    // accepted with a delay of 0 or more and the chosen file starts loading.
    if (vars::frmImport.iFLDelay >= 0) LoadStationFile(path);
  } catch (...) {
    kcommon::LogCaughtFailure("loading a station file");
  }
}

// ---------------------------------------------------------------- Operator Info

void frmMain::mnuInfo_Click() {
  const StationTreeItem node = tvStationList->currentItem();
  // Only nodes that hold a call sign get a lookup; folders and other nodes are ignored.
  if (!HoldsCallSign(node)) return;
  webCtrl->setUrl(CallSignLookupUrl(LookupCall(node.text(0))));
  ShowWebView();
}

// ---------------------------------------------------------------- tracks

void frmMain::mnuStartTrack_Click() {
  // TrackStationNode yields an empty result for nodes that are not stations, and each track
  // handler then does nothing.
  if (const auto node = TrackStationNode(tvStationList->currentItem())) {
    StartTracking(Removal(), mapDoc.TrackedLabelState(), *node);
  }
}

void frmMain::mnuStopTrack_Click() {
  if (const auto node = TrackStationNode(tvStationList->currentItem())) {
    StopTracking(Removal(), *node);
  }
}

void frmMain::mnuShowStationTrack_Click() {
  if (const auto node = TrackStationNode(tvStationList->currentItem())) {
    SetStationTrackVisible(stores.TrackPins(), stores.TrackLines(), node->source, node->call, true);
  }
}

void frmMain::mnuHideStationTrack_Click() {
  if (const auto node = TrackStationNode(tvStationList->currentItem())) {
    SetStationTrackVisible(stores.TrackPins(), stores.TrackLines(), node->source, node->call,
                           false);
  }
}

void frmMain::mnuRemoveTrack_Click() {
  const auto node = TrackStationNode(tvStationList->currentItem());
  if (!node) return;
  // Answering no leaves the station's pins and lines untouched.
  if (!AskYesNo(this, "Are you sure you want to remove track for " + node->call + "?")) return;
  ::RemoveStationTrack(stores.TrackPins(), stores.TrackLines(), node->source, node->call);
}

void frmMain::mnuRemoveAllTracks_Click() {
  if (!AskYesNo(this, QStringLiteral("Are you sure you want to remove all station tracks?")))
    return;
  ::RemoveAllTracks(stores.TrackPins(), stores.TrackLines());
}

// These three commands only flip a flag in the shared vars; nothing is redrawn here.
void frmMain::mnuToolsGpsTracking_Click() {
  vars::frmGps.bTrackGpsPosition = !vars::frmGps.bTrackGpsPosition;
}

void frmMain::mnuToolsStationTracking_Click() {
  vars::frmMain.bTrackStationPosition = !vars::frmMain.bTrackStationPosition;
}

void frmMain::mnuToolsShowTrackLine_Click() {
  vars::frmMain.bShowTrackLine = !vars::frmMain.bShowTrackLine;
}

void frmMain::mnuTrackedStations_Click() { ShowTrackListDialog(); }

// ---------------------------------------------------------------- name labels, folders

void frmMain::mnuShowAll_Click() {
  SetAllStationNames(Removal(), mapDoc, true);
}

void frmMain::mnuHideAll_Click() {
  SetAllStationNames(Removal(), mapDoc, false);
}

void frmMain::mnuShowTrack_Click() {
  ShowTrackedStationsOnly(Removal(), mapDoc);
}

void frmMain::mnuShowFolderStations_Click() {
  const QString key = SelectedKey(*this);
  if (key.isEmpty()) return;
  SetSourceStationNames(Removal(), key, true);
}

void frmMain::mnuHideFolderStations_Click() {
  const QString key = SelectedKey(*this);
  if (key.isEmpty()) return;
  SetSourceStationNames(Removal(), key, false);
}

void frmMain::mnuShowUnknown_Click() {
  const QString key = SelectedKey(*this);
  frmMainVars& v = vars::frmMain;
  // Each source's Unknown folder has its own flag, and only the flag whose folder key equals the
  // selected key flips.
  if (key == FolderKey(kSourceRF, kFolderUnknown)) v.ShowRFUnknown = !v.ShowRFUnknown;
  if (key == FolderKey(kSourceTCP, kFolderUnknown)) v.ShowTCPUnknown = !v.ShowTCPUnknown;
  if (key == FolderKey(kSourceFL, kFolderUnknown)) v.ShowFLUnknown = !v.ShowFLUnknown;
}

void frmMain::mnuTcpSort_Click() {
  const StationTreeItem node = tvStationList->currentItem();
  // Sorts the selected node's children; with nothing selected it does nothing.
  if (node) tvStationList->SortChildren(node);
}
