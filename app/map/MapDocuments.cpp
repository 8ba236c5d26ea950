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
#include "map/MapWindow.h"
#include "CaughtFailure.h"


namespace {

using ToolbarState = std::array<bool, 4>;

ToolbarState NoteToolbars(const mapctl::MapControl& mpCtrl) {
  ToolbarState shown{};
  for (int i = 1; i <= 4; ++i) shown[i - 1] = mpCtrl.toolbarVisible(i);
  return shown;
}

void RestoreToolbars(mapctl::MapControl& mpCtrl, const ToolbarState& shown) {
  for (int i = 1; i <= 4; ++i) mpCtrl.setToolbarVisible(i, shown[i - 1]);
}

void SetCaption(MapWindow& form, const QString& file) {
  form.WindowWidget()->setWindowTitle(file.isEmpty() ? QStringLiteral("Kestrova")
                                     : QStringLiteral("Kestrova - ") + file);
}

// Runs a file dialog; an empty text when it was cancelled or the owner went.
QString AskFileName(MapWindow& form, bool save) {
  QPointer<QFileDialog> dialog = new QFileDialog(form.WindowWidget(), save ? QStringLiteral("Save As")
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
    NoteChosenFile(FileKind::Map, name);
  }
  return name;
}

// Saves the active map to the path; shows a message and answers false when
// that fails.
bool SaveTo(MapWindow& form, const QString& path) {
  try {
    form.mpCtrl->saveMap(path);
    return true;
  } catch (const std::exception&) {
    ShowMessage(form.WindowWidget(), QStringLiteral("The map could not be saved to ") + path + QStringLiteral("."));
    return false;
  }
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

void RelinkMapObjects(MapWindow& form) {
  for (auto& table : form.TrackPins)
    for (auto it = table.begin(); it != table.end();) {
      it->removeIf([](const mapctl::Pushpin& p) { return !p.isAlive(); });
      it = it->isEmpty() ? table.erase(it) : std::next(it);
    }
  for (auto& table : form.TrackLines)
    for (auto it = table.begin(); it != table.end();) {
      it->removeIf([](const mapctl::Shape& s) { return !s.isAlive(); });
      it = it->isEmpty() ? table.erase(it) : std::next(it);
    }
  for (auto& table : form.RangeCircles) table.removeIf([](auto it) { return !it.value().isAlive(); });
  if (!form.MyRangeCircle.isAlive()) form.MyRangeCircle = mapctl::Shape();
  mapctl::MapDocument* map = form.mpCtrl->activeMap();
  if (!map) return;
  const QString own = AppSettings.Item(QStringLiteral("Call"));
  const QList<mapctl::Pushpin> pins = map->pushpins();
  for (const mapctl::Shape& shape : map->shapes()) {
    if (shape.type() != mapctl::kShapeRadius) continue;
    const mapctl::Location c = shape.from();
    for (const mapctl::Pushpin& pin : pins) {
      const mapctl::Location at = pin.location();
      if (std::abs(at.latitude() - c.latitude()) > 1e-9 || std::abs(at.longitude() - c.longitude()) > 1e-9)
        continue;
      const QString name = pin.name();
      if (!own.isEmpty() && name == own) {
        if (form.MyRangeCircle.isNull()) form.MyRangeCircle = shape;
        break;
      }
      for (const QString& source : kStationSources) {
        if (name != StationPushpinName(source, name.left(name.size() - 3))) continue;
        const QString call = name.left(name.size() - 3);
        if (!form.RangeCircles[source].contains(call)) form.RangeCircles[source].insert(call, shape);
      }
    }
  }
}

bool SaveMapIfChanged(MapWindow& form) {
  mapctl::MapDocument* map = form.mpCtrl->activeMap();
  if (!map || map->saved()) return true;
  const QMessageBox::StandardButton answer =
      ShowMessage(form.WindowWidget(), QStringLiteral("Do you want to save the current map?"),
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  if (answer == QMessageBox::Cancel) return false;
  if (answer == QMessageBox::Yes) {
    const bool saved = form.sMainMapFile.isEmpty() ? SaveMapFileAs(form)
                                                   : SaveTo(form, form.sMainMapFile);
    if (!saved) return false;
  }
  if (mapctl::MapDocument* now = form.mpCtrl->activeMap()) now->setSaved(true);
  return true;
}

bool NewMap(MapWindow& form, qint32 region) {
  if (!SaveMapIfChanged(form)) return false;
  mapctl::MapControl& mpCtrl = *form.mpCtrl;
  const ToolbarState shown = NoteToolbars(mpCtrl);
  mpCtrl.newMap(region);
  mpCtrl.map().setStartupMap(false);
  RestoreToolbars(mpCtrl, shown);
  SetCaption(form, QString());
  form.sMainMapFile.clear();
  Quietly([&] { RelinkMapObjects(form); });
  return true;
}

void OpenMapFile(MapWindow& form) {
  if (!SaveMapIfChanged(form)) return;
  const QString name = AskFileName(form, false);
  if (name.isEmpty()) return;
  mapctl::MapControl& mpCtrl = *form.mpCtrl;
  const ToolbarState shown = NoteToolbars(mpCtrl);
  try {
    mpCtrl.openMap(name);
  } catch (const std::exception&) {
    ShowMessage(form.WindowWidget(), QStringLiteral("The map file ") + name + QStringLiteral(" could not be opened."));
    return;
  }
  // Only a file that opened becomes the current file.
  form.sMainMapFile = name;
  Quietly([&] { mpCtrl.map().setStartupMap(false); });
  RestoreToolbars(mpCtrl, shown);
  SetCaption(form, name);
  Quietly([&] { RelinkMapObjects(form); });
}

bool SaveMapFile(MapWindow& form) {
  if (form.sMainMapFile.isEmpty()) return SaveMapFileAs(form);
  return SaveTo(form, form.sMainMapFile);
}

bool SaveMapFileAs(MapWindow& form) {
  const QString name = AskFileName(form, true);
  if (name.isEmpty()) return false;
  if (!SaveTo(form, name)) return false;
  form.sMainMapFile = name;
  SetCaption(form, name);
  return true;
}

void PrintMap(MapWindow& form) {
  QPrinter printer;
  QPointer<QPrintDialog> dialog = new QPrintDialog(&printer, form.WindowWidget());
  dialog->setWindowTitle(QStringLiteral("Print"));
  const bool ok = dialog->exec() == QDialog::Accepted;
  if (!dialog) return;
  delete dialog;
  if (!ok) return;
  Quietly([&] {
    const int orientation =
        printer.pageLayout().orientation() == QPageLayout::Landscape ? 1 : 0;
    form.mpCtrl->printOut(printer.copyCount(), orientation, &printer);
  });
}

// ---------------------------------------------------------------- Edit menu

void EditCut(MapWindow& form) {
  Quietly([&] {
    mapctl::MapDocument& map = form.mpCtrl->map();
    if (map.selectionKind() != mapctl::SelectionKind::None) map.cutSelection();
  });
}

void EditCopy(MapWindow& form) {
  Quietly([&] {
    mapctl::MapDocument& map = form.mpCtrl->map();
    if (map.selectionKind() != mapctl::SelectionKind::None || map.hasCopySource())
      map.copySelection();
  });
}

void EditDelete(MapWindow& form) {
  Quietly([&] {
    mapctl::MapDocument& map = form.mpCtrl->map();
    if (map.selectionKind() != mapctl::SelectionKind::None) map.deleteSelection();
  });
}

// ---------------------------------------------------------------- region, view

void ChangeMapRegion(MapWindow& form, qint32 region) {
  const QString name = region == 2 ? QStringLiteral("Europe") : QStringLiteral("North America");
  try {
    SaveSetting(QStringLiteral("Region"), QString::number(region));
    if (form.mpCtrl->region() != region) {
      NewMap(form, region);
      form.lMapRegion = form.mpCtrl->region();
    }
  } catch (...) {
    kcommon::LogCaughtFailure("changing the map region");
    if (form.mpCtrl->activeMap())
      ShowMessage(form.WindowWidget(), QStringLiteral("You do not have the map of ") + name +
                             QStringLiteral(" installed."));
    else
      ShowMessage(form.WindowWidget(), QStringLiteral("Default map region set to ") + name +
                             QStringLiteral(". Please restart Kestrova!"));
  }
}

