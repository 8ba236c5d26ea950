#include "MapPushpins.h"

#include <MapControl.h>

#include "core/SettingsConvert.h"
#include "stations/StationInfoText.h"

#include <QHash>

bool ShowStationPosition(mapctl::MapControl& mpCtrl, const StationStore& stations,
                         const QString& source, const QString& call) {
  const StationRecord* record = FindStation(stations, source, call);
  if (!record || !record->Exists(QStringLiteral("Lat")) || !record->Exists(QStringLiteral("Lon")))
    return false;
  const double lat = ToNumber(record->Item(QStringLiteral("Lat")));
  const double lon = ToNumber(record->Item(QStringLiteral("Lon")));
  mapctl::MapDocument& map = mpCtrl.map();
  const mapctl::Location L = map.location(lat, lon, 0);
  const QString name = StationPushpinName(source, call);
  mapctl::Pushpin pin = map.findPushpin(name);
  if (!pin) {
    pin = map.addPushpin(L, name);
    pin.setNameLabel(1);
  } else {
    pin.setLocation(L);
  }
  pin.setNote(StationInfoText(stations, source, call));
  pin.setSymbol(SymbolNumber(record->Item(QStringLiteral("Symbol"))));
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
  pin.setSymbol(symbol);
  pin.setNameLabel(1);
  return pin;
}
