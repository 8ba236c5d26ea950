#include "map/StationRemoval.h"

#include <MapControl.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QProgressBar>

#include "core/MessageBox.h"
#include "map/MapPushpins.h"
#include "map/Tracks.h"
#include "shell/MenuRules.h"
#include "shell/frmMain.h"

namespace {

bool NoteOfSource(const mapctl::Pushpin& pin, const QString& source) {
  return pin.note().left(source.size()) == source;
}

void DeleteCircles(frmMain& form, const QString& source) {
  QHash<QString, mapctl::Shape> circles = form.RangeCircles.value(source);
  form.RangeCircles[source].clear();
  for (mapctl::Shape& s : circles) {
    try {
      s.remove();
    } catch (...) {
    }
  }
}

// The stores of a source emptied: PHG ranges, range circles, records.
void EmptySourceStores(frmMain& form, const QString& source) {
  form.PhgRanges[source].clear();
  DeleteCircles(form, source);
  form.Stations[source].clear();
}

}  // namespace

// ---------------------------------------------------------------- busy display

BusyDisplay::BusyDisplay(frmMain& form) : form_(form) {
  form_.setCursor(Qt::WaitCursor);
  form_.pbProgress->setValue(0);
  form_.txtPacket->hide();
  form_.pbProgress->show();
}

BusyDisplay::~BusyDisplay() {
  form_.pbProgress->setValue(0);
  form_.pbProgress->hide();
  form_.txtPacket->show();
  form_.unsetCursor();
}

void BusyDisplay::Step(int i, int total) {
  if (total <= 0 || i > total) return;
  form_.pbProgress->setValue(int(double(i) / double(total) * 100.0));
}

void SourcePushpinPass(frmMain& form, const QString& source,
                       const std::function<void(mapctl::Pushpin&)>& action, BusyDisplay* busy) {
  mapctl::MapDocument& map = form.mpCtrl->map();
  const int n = map.dataSetCount() > 0 ? map.dataSet(1).recordCount() : 0;
  const StationTreeItem folder = form.tvStationList->Node(FolderKey(source, kFolderPositions));
  const int c = folder ? folder.childCount() : 0;
  if (c < n) {
    QStringList names;
    for (int r = 0; r < c; ++r) names.append(folder.child(r).text(0));
    int i = 0;
    for (const QString& name : names) {
      mapctl::Pushpin pin = map.findPushpin(StationPushpinName(source, name));
      if (pin && NoteOfSource(pin, source)) action(pin);
      if (busy) busy->Step(++i, c);
    }
  } else if (n >= 1) {
    mapctl::Recordset records = map.dataSet(1).queryAllRecords();
    records.moveFirst();
    int i = 0;
    while (!records.eof()) {
      mapctl::Pushpin pin = records.pushpin();
      if (NoteOfSource(pin, source)) action(pin);
      if (busy) busy->Step(++i, n);
      records.moveNext();
    }
  }
}

// ---------------------------------------------------------------- operations

void RemoveStation(frmMain& form, const QString& source, const QString& folderKey,
                   const QString& call) {
  if (folderKey != FolderKey(source, kFolderPositions)) return;
  try {
    RemoveStationTrack(form.TrackPins, form.TrackLines, source, call);
  } catch (...) {
  }
  form.PhgRanges[source].remove(call);
  if (form.RangeCircles[source].contains(call)) {
    mapctl::Shape circle = form.RangeCircles[source].take(call);
    try {
      circle.remove();
    } catch (...) {
    }
  }
  try {
    if (mapctl::MapDocument* map = form.mpCtrl->activeMap()) {
      mapctl::Pushpin pin = map->findPushpin(StationPushpinName(source, call));
      if (pin && NoteOfSource(pin, source)) pin.remove();
    }
  } catch (...) {
  }
  form.Stations[source].remove(call);
}

void ClearSourceReports(frmMain& form, const QString& source) {
  try {
    RemoveSourceTracks(form.TrackPins, form.TrackLines, source);
  } catch (...) {
  }
  if (!form.tvStationList->Exists(source)) {
    EmptySourceStores(form, source);
    return;
  }
  BusyDisplay busy(form);
  try {
    SourcePushpinPass(form, source, [](mapctl::Pushpin& pin) { pin.remove(); }, &busy);
  } catch (...) {
  }
  EmptySourceStores(form, source);
  StationTreeView* tv = form.tvStationList;
  for (const QString& folder : {kFolderPositions, kFolderStatus, kFolderWeather, kFolderUnknown})
    tv->RemoveNode(FolderKey(source, folder));
  tv->AddSourceFolders(source, source == kSourceRF);
}

// ---------------------------------------------------------------- commands

void RemoveSelectedStation(frmMain& form) {
  const StationTreeItem node = form.tvStationList->currentItem();
  if (!node || !node.parent() || !node.parent().parent()) return;
  const QString key = node.Key();
  const QString source = node.parent().parent().Key();
  const QString folder = node.parent().Key();
  const QString received = node.text(0);
  const QString call = received.trimmed().toUpper();
  if (!AskYesNo(&form, QStringLiteral("Are you sure you want to delete report for ") + call +
                           QStringLiteral("?")))
    return;
  // The tree may have changed while the question was open.
  if (!form.tvStationList->Exists(key)) return;
  RemoveStation(form, source, folder, received);
  form.tvStationList->RemoveNode(key);
  form.UpdateFolderCounts(source);
}

void ClearSelectedSource(frmMain& form) {
  const StationTreeItem node = form.tvStationList->currentItem();
  if (!node) return;
  const QString source = node.Key();
  if (!AskYesNo(&form, QStringLiteral("Are you sure you want to delete all ") + source +
                           QStringLiteral(" reports?")))
    return;
  try {
    ClearSourceReports(form, source);
    if (const StationTreeItem root = form.tvStationList->Node(source))
      form.tvStationList->SetNodeText(root, StationTreeView::RootCaption(source));
  } catch (...) {
  }
}

void ClearAllReports(frmMain& form) {
  if (!AskYesNo(&form, QStringLiteral("Are you sure you want to delete all reports?"))) return;
  try {
    for (const QString& source : kStationSources) ClearSourceReports(form, source);
    for (const QString& source : kStationSources)
      if (const StationTreeItem root = form.tvStationList->Node(source))
        form.tvStationList->SetNodeText(root, StationTreeView::RootCaption(source));
  } catch (...) {
  }
}

void UnloadSelectedFolder(frmMain& form) {
  const StationTreeItem node = form.tvStationList->currentItem();
  if (!node) return;
  const QString source = node.Key();
  if (source == kSourceRF || source == kSourceTCP) return;
  if (!AskYesNo(&form, QStringLiteral("Are you sure you want to unload all ") + node.text(0) +
                           QStringLiteral(" reports?")))
    return;
  if (!form.tvStationList->Exists(source)) return;
  // A running load stops at once: no line of it reaches the handlers after.
  form.StopFileLoading();
  try {
    BusyDisplay busy(form);
    SourcePushpinPass(form, source, [](mapctl::Pushpin& pin) { pin.remove(); }, &busy);
    EmptySourceStores(form, source);
    form.tvStationList->RemoveNode(source);
  } catch (...) {
  }
}

void ConnectStationRemoval(frmMain& form) {
  OnTriggered(form, form.mnuRemoveStation, RemoveSelectedStation);
  OnTriggered(form, form.mnuClearReports, ClearSelectedSource);
  OnTriggered(form, form.mnuClearAllReports, ClearAllReports);
  OnTriggered(form, form.mnuUnloadFolder, UnloadSelectedFolder);
}
