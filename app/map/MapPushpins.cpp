/*
 * Places station pushpins and the own pushpin on the map, and centres the map on them. A station's
 * position comes from its record's "Lat" and "Lon"; the own position is passed in directly. Both
 * paths look the pushpin up by name before adding one, so calling them again moves the same
 * pushpin instead of adding another. ShowStationPosition builds on PlaceStationPushpin and adds
 * the symbol and the centring.
 */
#include "MapPushpins.h"

#include <MapControl.h>

#include "core/SettingsConvert.h"
#include "stations/StationInfoText.h"

#include <QHash>

mapctl::Pushpin PlaceStationPushpin(mapctl::MapDocument& map, const StationStore& stations,
                                    const QString& source, const QString& call) {
  const StationRecord* record = FindStation(stations, source, call);
  // A missing record or coordinate gives an empty pushpin, which callers test with !pin rather
  // than by catching.
  if (!record || !record->Exists(QStringLiteral("Lat")) || !record->Exists(QStringLiteral("Lon")))
    return {};
  const mapctl::Location at = map.location(ToNumber(record->Item(QStringLiteral("Lat"))),
                                           ToNumber(record->Item(QStringLiteral("Lon"))), 0);
  const QString name = StationPushpinName(source, call);
  mapctl::Pushpin pin = map.findPushpin(name);
  if (!pin) {
    pin = map.addPushpin(at, name);
    // Only a new pushpin gets its name label turned on here; a moved one keeps whatever label the
    // name-label commands last gave it.
    pin.setNameLabel(1);
  } else {
    pin.setLocation(at);
  }
  // The note is rewritten on every call; the removal passes in StationRemoval.cpp pick a source's
  // pushpins by how this note begins.
  pin.setNote(StationInfoText(stations, source, call));
  return pin;
}

bool ShowStationPosition(mapctl::MapControl& mpCtrl, const StationStore& stations,
                         const QString& source, const QString& call) {
  mapctl::Pushpin pin = PlaceStationPushpin(mpCtrl.map(), stations, source, call);
  if (!pin) return false;
  // This second lookup cannot return null, because PlaceStationPushpin returns a pushpin only
  // after finding the same record.
  pin.setSymbol(SymbolNumber(FindStation(stations, source, call)->Item(QStringLiteral("Symbol"))));
  pin.location().goTo();
  return true;
}

void ShowMyPosition(mapctl::MapControl& mpCtrl, const QString& latText, const QString& lonText,
                    const QString& call) {
  PlaceOwnPushpin(mpCtrl.map(), ToNumber(latText), ToNumber(lonText), call).location().goTo();
}

mapctl::Pushpin PlaceOwnPushpin(mapctl::MapDocument& map, double lat, double lon,
                                const QString& name, short symbol) {
  const mapctl::Location at = map.location(lat, lon, 0);
  mapctl::Pushpin pin = map.findPushpin(name);
  if (!pin)
    pin = map.addPushpin(at, name);
  else
    pin.setLocation(at);
  // Unlike a station pushpin, the symbol, label and layer are set again on every call, whether the
  // pushpin is new or moved.
  pin.setSymbol(symbol);
  pin.setNameLabel(1);
  // Over every station, its label never left out.
  pin.setLayer(mapctl::kLayerTop);
  return pin;
}
