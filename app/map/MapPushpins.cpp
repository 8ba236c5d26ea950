#include "MapPushpins.h"

#include <MapControl.h>

#include "core/RuntimeError.h"
#include "core/SettingsConvert.h"
#include "stations/StationInfoText.h"

#include <QHash>

namespace {

double NumberOrFail(const QString& text) {
  const std::optional<double> v = ParseNumber(text);
  if (!v) throw RuntimeError(kErrTypeMismatch, "Type mismatch");
  return *v;
}

}  // namespace

bool ShowStationPosition(mapctl::MapControl& mpCtrl, const StationStore& stations,
                         const QString& source, const QString& call) {
  const StationRecord* record = FindStation(stations, source, call);
  if (!record || !record->Exists(QStringLiteral("Lat")) || !record->Exists(QStringLiteral("Lon")))
    return false;
  const double lat = NumberOrFail(record->Item(QStringLiteral("Lat")));
  const double lon = NumberOrFail(record->Item(QStringLiteral("Lon")));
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
  const double lat = NumberOrFail(latText);
  const double lon = NumberOrFail(lonText);
  mapctl::MapDocument& map = mpCtrl.map();
  const mapctl::Location L = map.location(lat, lon, 0);
  mapctl::Pushpin pin = map.findPushpin(call);
  if (!pin)
    pin = map.addPushpin(L, call);
  else
    pin.setLocation(L);
  pin.setSymbol(kOwnStationSymbol);
  pin.location().goTo();
  pin.setNameLabel(1);
}
