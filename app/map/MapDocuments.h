#pragma once
// The map as a document and as a view: new, open, save and print of map
// files with the prompt to save changes, the Edit menu's map commands, style,
// label font, the control's toolbars, the directions pane, the wizards and
// the map region. Map files are the control's own JSON format, named ".ptm".

#include <QString>

class MapDocumentState;
class QWidget;
class StationStores;
namespace mapctl {
class MapControl;
}

// The file dialogs' filter.
inline const QString kMapFileFilter = QStringLiteral("Map Files (*.ptm)");

// The map commands, on the window's map, the document's state and the
// station stores; `owner` owns their dialogs and boxes. The window's caption
// follows the document's file through MapDocumentState::fileChanged.
class MapDocuments {
 public:
  MapDocuments(mapctl::MapControl& mpCtrl, MapDocumentState& doc, StationStores& stores,
               QWidget& owner)
      : mpCtrl_(mpCtrl), doc_(doc), stores_(stores), owner_(owner) {}

  // The prompt to save changes: when the active map has unsaved changes asks
  // "Do you want to save the current map?" (Yes, No, Cancel). Yes saves to
  // sMainMapFile or through Save As; No marks the map saved. Returns false when
  // the caller must stop: Cancel, Cancel in Save As, or a failing save (after a
  // message). True at once when nothing is unsaved or there is no map.
  bool SaveMapIfChanged();

  // Replaces the map by a new empty map of the region, after the prompt; the
  // control's toolbars stay as they were. False when the prompt stopped it.
  bool NewMap(qint32 region);

  void OpenMapFile();    // File > Open Map...
  bool SaveMapFile();    // File > Save Map: Save As without a name
  bool SaveMapFileAs();  // File > Save Map As...; false when cancelled or failed
  void PrintMap();       // File > Print...

  // Edit menu: the map commands.
  void EditCut();
  void EditCopy();
  void EditDelete();

  // Region command: stores "Region" for the next start and makes a new map of
  // that region when the map has another.
  void ChangeMapRegion(qint32 region);

  // After the map was replaced (New, Open): forgets the range circles, track
  // pushpins and lines of the old map, and takes up the range circles of the
  // new one, each by the station or own pushpin at its centre.
  void RelinkMapObjects();

 private:
  QString AskFileName(bool save);
  bool SaveTo(const QString& path);

  mapctl::MapControl& mpCtrl_;
  MapDocumentState& doc_;
  StationStores& stores_;
  QWidget& owner_;
};
