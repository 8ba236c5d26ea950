/*
 * Carries out the map commands on the window's control. New, open, save and print go through
 * SaveMapIfChanged first and record the current file in MapDocumentState, whose fileChanged the
 * window follows. After the map is replaced, RelinkMapObjects drops the station track pins, lines
 * and range circles that died with the old map and picks up the range circles drawn on the new
 * one. Steps that may fail without spoiling the command run inside Quietly, which logs the failure
 * and continues.
 */
#include "map/MapDocuments.h"

#include <MapControl.h>

#include <QAction>
#include <array>
#include <cmath>
#include <functional>
#include <QFileDialog>
#include <QMenu>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>

#include "core/FileFolders.h"
#include "core/MessageBox.h"
#include "core/Settings.h"
#include "core/SettingsStore.h"
#include "map/MapPushpins.h"
#include "map/MapDocumentState.h"
#include "map/StationStores.h"
#include "CaughtFailure.h"


namespace {

using ToolbarState = std::array<bool, 4>;

ToolbarState NoteToolbars(const mapctl::MapControl& mpCtrl) {
  ToolbarState shown{};
  // The control numbers its toolbars 1 to 4; slot i - 1 holds toolbar i.
  for (int i = 1; i <= 4; ++i) shown[i - 1] = mpCtrl.toolbarVisible(i);
  return shown;
}

void RestoreToolbars(mapctl::MapControl& mpCtrl, const ToolbarState& shown) {
  for (int i = 1; i <= 4; ++i) mpCtrl.setToolbarVisible(i, shown[i - 1]);
}

// Runs one part of a map command; a failure is told on stderr and passed over.
template <class F>
void Quietly(F&& f, kcommon::SourcePlace where = kcommon::SourcePlace::current()) {
  try {
    f();
  } catch (...) {
    kcommon::LogCaughtFailure("a part of a map command", where);
  }
}

}  // namespace

// Runs a file dialog; an empty text when it was cancelled or the owner went.
QString MapDocuments::AskFileName(bool save) {
  // The dialog is held by a QPointer because its owner may be destroyed while exec runs, taking
  // the dialog with it.
  QPointer<QFileDialog> dialog = new QFileDialog(&owner_, save ? QStringLiteral("Save As")
                                                             : QStringLiteral("Open"));
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setNameFilter(kMapFileFilter);
  StartIn(*dialog, FileKind::Map);
  if (save) {
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(QStringLiteral("ptm"));
  } else {
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
  }
  const bool ok = dialog->exec() == QDialog::Accepted;
  QString name;
  if (dialog) {
    if (ok && !dialog->selectedFiles().isEmpty()) name = dialog->selectedFiles().first();
    delete dialog;
    // Notes the chosen path, which is empty on cancel, only while the dialog still exists.
    NoteChosenFile(FileKind::Map, name);
  }
  return name;
}

// Saves the active map to the path; shows a message and answers false when
// that fails.
bool MapDocuments::SaveTo(const QString& path) {
  try {
    mpCtrl_.saveMap(path);
    return true;
  } catch (const std::exception& e) {
    ShowMessage(&owner_, QStringLiteral("The map could not be saved to ") + path + QStringLiteral(".\n\n") +
                             QString::fromUtf8(e.what()));
    return false;
  }
}

void MapDocuments::RelinkMapObjects() {
  for (auto& table : stores_.TrackPins())
    for (auto it = table.begin(); it != table.end();) {
      it->removeIf([](const mapctl::Pushpin& p) { return !p.isAlive(); });
      // Pins and lines that died with the old map are removed, and a call left with none is
      // erased, so the tables hold no empty lists.
      it = it->isEmpty() ? table.erase(it) : std::next(it);
    }
  for (auto& table : stores_.TrackLines())
    for (auto it = table.begin(); it != table.end();) {
      it->removeIf([](const mapctl::Shape& s) { return !s.isAlive(); });
      it = it->isEmpty() ? table.erase(it) : std::next(it);
    }
  for (auto& table : stores_.RangeCircles())
    table.removeIf([](auto it) { return !it.value().isAlive(); });
  if (!doc_.MyRangeCircle().isAlive()) doc_.SetMyRangeCircle(mapctl::Shape());
  mapctl::MapDocument* map = mpCtrl_.activeMap();
  if (!map) return;
  const QString own = AppSettings.Item(QStringLiteral("Call"));
  const QList<mapctl::Pushpin> pins = map->pushpins();
  for (const mapctl::Shape& shape : map->shapes()) {
    if (shape.type() != mapctl::kShapeRadius) continue;
    const mapctl::Location c = shape.from();
    for (const mapctl::Pushpin& pin : pins) {
      const mapctl::Location at = pin.location();
      // A circle belongs to a pin that stands at its centre, within 1e-9 degrees in each
      // coordinate.
      if (std::abs(at.latitude() - c.latitude()) > 1e-9 || std::abs(at.longitude() - c.longitude()) > 1e-9)
        continue;
      const QString name = pin.name();
      if (!own.isEmpty() && name == own) {
        // The own pin takes only the first matching circle, and it ends the search for this shape.
        if (doc_.MyRangeCircle().isNull()) doc_.SetMyRangeCircle(shape);
        break;
      }
      for (const QString& source : kStationSources) {
        // The pin name minus its last three characters is taken as a call, and the pin counts only
        // when StationPushpinName gives back the same name for this source; an existing entry for
        // that call is kept.
        if (name != StationPushpinName(source, name.left(name.size() - 3))) continue;
        const QString call = name.left(name.size() - 3);
        if (!stores_.RangeCircles()[source].contains(call))
          stores_.RangeCircles()[source].insert(call, shape);
      }
    }
  }
}

bool MapDocuments::SaveMapIfChanged() {
  mapctl::MapDocument* map = mpCtrl_.activeMap();
  if (!map || map->saved()) return true;
  const QMessageBox::StandardButton answer =
      ShowMessage(&owner_, QStringLiteral("Do you want to save the current map?"),
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  if (answer == QMessageBox::Cancel) return false;
  if (answer == QMessageBox::Yes) {
    // With no file yet this means Save As, whose Cancel also stops the caller.
    const bool saved =
        doc_.sMainMapFile().isEmpty() ? SaveMapFileAs() : SaveTo(doc_.sMainMapFile());
    if (!saved) return false;
  }
  // The active map is read again because saving may change it; this line is also reached on No,
  // which marks the unsaved map saved without writing it.
  if (mapctl::MapDocument* now = mpCtrl_.activeMap()) now->setSaved(true);
  return true;
}

bool MapDocuments::NewMap(qint32 region) {
  if (!SaveMapIfChanged()) return false;
  mapctl::MapControl& mpCtrl = mpCtrl_;
  // The toolbars are noted before newMap and set back after it, so the new map keeps the toolbars
  // that were shown before.
  const ToolbarState shown = NoteToolbars(mpCtrl);
  mpCtrl.newMap(region);
  mpCtrl.map().setStartupMap(false);
  RestoreToolbars(mpCtrl, shown);
  doc_.SetMainMapFile(QString());
  Quietly([&] { RelinkMapObjects(); });
  return true;
}

void MapDocuments::OpenMapFile() {
  if (!SaveMapIfChanged()) return;
  const QString name = AskFileName(false);
  if (name.isEmpty()) return;
  mapctl::MapControl& mpCtrl = mpCtrl_;
  const ToolbarState shown = NoteToolbars(mpCtrl);
  try {
    // On failure the current file and the toolbars are left as they were.
    mpCtrl.openMap(name);
  } catch (const std::exception&) {
    ShowMessage(&owner_, QStringLiteral("The map file ") + name + QStringLiteral(" could not be opened."));
    return;
  }
  // Only a file that opened becomes the current file.
  doc_.SetMainMapFile(name);
  Quietly([&] { mpCtrl.map().setStartupMap(false); });
  RestoreToolbars(mpCtrl, shown);
  Quietly([&] { RelinkMapObjects(); });
}

bool MapDocuments::SaveMapFile() {
  if (doc_.sMainMapFile().isEmpty()) return SaveMapFileAs();
  return SaveTo(doc_.sMainMapFile());
}

bool MapDocuments::SaveMapFileAs() {
  const QString name = AskFileName(true);
  if (name.isEmpty()) return false;
  if (!SaveTo(name)) return false;
  doc_.SetMainMapFile(name);
  return true;
}

void MapDocuments::PrintMap() {
  QPrinter printer;
  QPointer<QPrintDialog> dialog = new QPrintDialog(&printer, &owner_);
  dialog->setWindowTitle(QStringLiteral("Print"));
  const bool ok = dialog->exec() == QDialog::Accepted;
  // If the dialog was destroyed during exec, nothing prints.
  if (!dialog) return;
  delete dialog;
  if (!ok) return;
  Quietly([&] {
    // Landscape is passed as 1, and any other orientation as 0.
    const int orientation =
        printer.pageLayout().orientation() == QPageLayout::Landscape ? 1 : 0;
    mpCtrl_.printOut(printer.copyCount(), orientation, &printer);
  });
}

// ---------------------------------------------------------------- Edit menu

void MapDocuments::EditCut() {
  Quietly([&] {
    mapctl::MapDocument& map = mpCtrl_.map();
    if (map.selectionKind() != mapctl::SelectionKind::None) map.cutSelection();
  });
}

void MapDocuments::EditCopy() {
  Quietly([&] {
    mapctl::MapDocument& map = mpCtrl_.map();
    // Copy also runs without a selection when the map reports a copy source.
    if (map.selectionKind() != mapctl::SelectionKind::None || map.hasCopySource())
      map.copySelection();
  });
}

void MapDocuments::EditDelete() {
  Quietly([&] {
    mapctl::MapDocument& map = mpCtrl_.map();
    if (map.selectionKind() != mapctl::SelectionKind::None) map.deleteSelection();
  });
}

// ---------------------------------------------------------------- region, view

void MapDocuments::ChangeMapRegion(qint32 region) {
  // Region 2 is named Europe in the messages; any other value is named North America.
  const QString name = region == 2 ? QStringLiteral("Europe") : QStringLiteral("North America");
  try {
    // The region is stored before the new map is tried, so the next start uses it even when the
    // map cannot be made here.
    SaveSetting(QStringLiteral("Region"), QString::number(region));
    if (mpCtrl_.region() != region) {
      NewMap(region);
      // Records the control's region as it is afterwards, which stays the old one when the prompt
      // was cancelled.
      doc_.SetMapRegion(mpCtrl_.region());
    }
  } catch (...) {
    kcommon::LogCaughtFailure("changing the map region");
    // The message depends on whether a map is still active after the failure.
    if (mpCtrl_.activeMap())
      ShowMessage(&owner_, QStringLiteral("You do not have the map of ") + name +
                             QStringLiteral(" installed."));
    else
      ShowMessage(&owner_, QStringLiteral("Default map region set to ") + name +
                             QStringLiteral(". Please restart Kestrova!"));
  }
}

