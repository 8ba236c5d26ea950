/*
 * Connects the main window's station-list and map menu items to their commands and keeps the
 * map-related check marks in step. Each private Connect function covers one group, and
 * ConnectListAndMapCommands runs them for the form. Map document commands go through a wrapper
 * that logs any exception and then calls UpdateMapViewChecks. As a result, the region, toolbar,
 * font and style checks are refreshed after every such command.
 */
#include "shell/ListAndMapCommands.h"

#include <MapControl.h>

#include <QAction>
#include <QMenu>
#include <array>
#include <functional>
#include <utility>

#include "map/MapDocuments.h"
#include "map/MapViewCommands.h"
#include "map/StationRemoval.h"
#include "shell/StationPopups.h"
#include "shell/frmFilter.h"
#include "shell/frmMain.h"
#include "CaughtFailure.h"

namespace {

// The four removal commands, each on the tree's selected node.
void ConnectStationRemoval(frmMain& form) {
  // Each action calls its command with form.Removal() taken when the item is triggered, not when
  // it is connected.
  const std::pair<QAction*, void (*)(const RemovalParts&)> commands[] = {
      {form.mnuRemoveStation, RemoveSelectedStation},
      {form.mnuClearReports, ClearSelectedSource},
      {form.mnuClearAllReports, ClearAllReports},
      {form.mnuUnloadFolder, UnloadSelectedFolder},
  };
  for (const auto& [item, command] : commands)
    QObject::connect(item, &QAction::triggered, &form, [&form, command] { command(form.Removal()); });
}

// The View menu's map items: fonts and styles in the map's order (0 to 4),
// the toolbars 1 to 4.
struct MapViewItems {
  // Index i is the map's own font or style number, so fonts[2] stands for label font 2.
  std::array<QAction*, 5> fonts, styles;
  // Index i stands for map toolbar i + 1.
  std::array<QAction*, 4> toolbars;
};

MapViewItems ViewItems(const frmMain& form) {
  return {{form.mnuFontLargest, form.mnuFontLarger, form.mnuFontMedium, form.mnuFontSmaller,
           form.mnuFontSmallest},
          {form.mnuRoadMap, form.mnuRoadDataMap, form.mnuDataMap, form.mnuTerrainMap,
           form.mnuPoliticalMap},
          {form.mnuStandardToolbar, form.mnuNavigationToolbar, form.mnuDrawingToolbar,
           form.mnuLocationScaleToolbar}};
}

// Edit menu: enables Cut, Copy and Delete by the map's selection.
void UpdateEditMenu(frmMain& form) {
  // Without an active map all three items stay disabled. Copy is also enabled by a copy source
  // when nothing is selected.
  mapctl::MapDocument* map = form.mpCtrl->activeMap();
  const bool selected = map && map->selectionKind() != mapctl::SelectionKind::None;
  const bool copySource = map && map->hasCopySource();
  form.mnuEditCut->setEnabled(selected);
  form.mnuEditCopy->setEnabled(selected || copySource);
  form.mnuEditDelete->setEnabled(selected);
}

// Connects the File, Edit, View and Tools menu items of the map.
void ConnectMapDocumentCommands(frmMain& form) {
  frmMain* f = &form;
  // The std::function is copied into the slot, so each connection owns its command.
  auto on = [f](QAction* action, std::function<void()> run) {
    QObject::connect(action, &QAction::triggered, f, [f, run] {
      try {
        run();
      } catch (...) {
        kcommon::LogCaughtFailure("running a map command");
      }
      // Runs after the command whether it succeeded or threw.
      UpdateMapViewChecks(*f);
    });
  };
  mapctl::MapControl* m = form.mpCtrl;
  // A new map opens in the region kept in mapDoc.
  on(form.mnuFileNew, [f] { f->mapDocuments->NewMap(f->mapDoc.lMapRegion()); });
  on(form.mnuFileOpen, [f] { f->mapDocuments->OpenMapFile(); });
  on(form.mnuFileSave, [f] { f->mapDocuments->SaveMapFile(); });
  on(form.mnuFileSaveAs, [f] { f->mapDocuments->SaveMapFileAs(); });
  on(form.mnuFilePrint, [f] { f->mapDocuments->PrintMap(); });
  // Cut, Copy and Delete are recomputed each time the Edit menu is about to open, not on each
  // selection change.
  QObject::connect(form.mnuEdit, &QMenu::aboutToShow, f, [f] { UpdateEditMenu(*f); });
  on(form.mnuEditCut, [f] { f->mapDocuments->EditCut(); });
  on(form.mnuEditCopy, [f] { f->mapDocuments->EditCopy(); });
  on(form.mnuEditDelete, [f] { f->mapDocuments->EditDelete(); });
  on(form.mnuEditPaste, [m] { m->paste(); });
  on(form.mnuCopyMap, [m] { m->copyMap(); });
  on(form.mnuCopyDirections, [m] { m->copyDirections(); });
  on(form.mnuFind, [f, m] {
    f->ShowMapView();
    m->showFindDialog();
  });
  const MapViewItems items = ViewItems(form);
  // Font and style number i is passed to the map unchanged.
  for (int i = 0; i < 5; ++i) {
    on(items.fonts[i], [m, i] { m->map().setLabelFont(i); });
    on(items.styles[i], [m, i] { m->map().setStyle(i); });
  }
  // Each toolbar item flips the current visibility of map toolbar i.
  for (int i = 1; i <= 4; ++i)
    on(items.toolbars[i - 1], [m, i] { m->setToolbarVisible(i, !m->toolbarVisible(i)); });
  // Region 1 is North America and 2 is Europe, matching the checks set in UpdateMapViewChecks.
  on(form.mnuRegionNorthAmerica, [f] { f->mapDocuments->ChangeMapRegion(1); });
  on(form.mnuRegionEurope, [f] { f->mapDocuments->ChangeMapRegion(2); });
  on(form.mnuDirections, [f, m] {
    f->ShowMapView();
    m->setDirectionsPaneVisible(!m->directionsPaneVisible());
  });
  on(form.mnuToolsDataMap, [m] { m->showDataMappingWizard(); });
  on(form.mnuToolsImportData, [m] { m->showImportDataWizard(); });
  on(form.mnuToolsLinkData, [m] { m->showLinkDataWizard(); });
  on(form.mnuToolsImportTerritories, [m] { m->showImportTerritoriesWizard(); });
  on(form.mnuToolsLinkTerritories, [m] { m->showLinkTerritoriesWizard(); });
}

// Connects the map's pointer-moved event and the two "View Position" items.
void ConnectMapViewCommands(frmMain& form) {
  frmMain* f = &form;
  // Only the last two of the event's four numbers, x and y, are used.
  QObject::connect(form.mpCtrl, &mapctl::MapControl::mouseMoved, f,
                   [f](int, int, int x, int y) { ShowPointerCoordinates(*f->mpCtrl, f->mapDoc, *f->txtTbCoordinates, x, y); });
  QObject::connect(form.mnuViewPosition, &QAction::triggered, f, [f] { ViewStationPosition(*f->mpCtrl, *f->tvStationList, f->stores, *f); });
  QObject::connect(form.mnuViewMyPosition, &QAction::triggered, f, [f] { ViewMyPosition(*f->mpCtrl, *f->tvStationList, *f); });
}

}  // namespace

void UpdateMapViewChecks(frmMain& form) {
  mapctl::MapControl& mpCtrl = *form.mpCtrl;
  mapctl::MapDocument* map = mpCtrl.activeMap();
  // With no active map, the region comes from mapDoc and every font and style item ends up
  // unchecked; the toolbar checks still follow the control.
  const int region = map ? mpCtrl.region() : form.mapDoc.lMapRegion();
  form.mnuRegionNorthAmerica->setChecked(region == 1);
  form.mnuRegionEurope->setChecked(region == 2);
  const MapViewItems items = ViewItems(form);
  for (int i = 0; i < 4; ++i) items.toolbars[i]->setChecked(mpCtrl.toolbarVisible(i + 1));
  for (int i = 0; i < 5; ++i) {
    items.fonts[i]->setChecked(map && map->labelFont() == i);
    items.styles[i]->setChecked(map && map->style() == i);
  }
}

// Each call adds new connections, so running this twice for one form would make every command fire
// twice.
void ConnectListAndMapCommands(frmMain& form) {
  ConnectStationRemoval(form);
  ConnectFilterCommands(form);
  ConnectMapDocumentCommands(form);
  ConnectMapViewCommands(form);
  ConnectStationPopups(form);
}
