#include "MapPushpins.h"

#include <MapControl.h>

#include "core/RuntimeError.h"
#include "core/SettingsConvert.h"
#include "stations/StationInfoText.h"

#include <QHash>

namespace {

struct SymbolEntry {
  const char16_t* name;
  short number;
};

// Engine symbol names and their pushpin symbols; the first match counts.
constexpr SymbolEntry kSymbols[] = {
    {u"Digi", 169},      {u"Weather", 250},    {u"Car", 82},         {u"Wheeler18", 81},
    {u"Jeep", 181},      {u"Truck", 86},       {u"Van", 87},         {u"House", 79},
    {u"RV", 85},         {u"Yagi", 77},        {u"Default", 1},      {u"Bus", 180},
    {u"NWS", 73},        {u"HFGateway", 114},  {u"NTS", 241},        {u"Plane", 89},
    {u"Snowmobile", 148}, {u"Church", 119},    {u"Park", 92},        {u"Motorcycle", 168},
    {u"Eye", 14},        {u"Hotel", 104},      {u"Balloon", 68},     {u"Shuttle", 67},
    {u"Sail", 91},       {u"Jogger", 93},      {u"Triangle", 58},    {u"Bicycle", 168},
    {u"Antenna", 152},   {u"Ship", 80},        {u"Circle", 25},      {u"TCP", 111},
    {u"Rain", 98},       {u"Snow", 99},        {u"Lightning", 100},  {u"Hurricane", 102},
    {u"Tornado", 96},    {u"Earthquake", 103}, {u"CrashSite", 195},  {u"Radiation", 64},
    {u"Explosion", 196}, {u"RoadClosed", 69},  {u"Detour", 158},     {u"GasStation", 142},
    {u"FirstAid", 119},  {u"Races", 199},      {u"CoastGuard", 66},  {u"PhoneBooth", 184},
    {u"PostOffice", 189}, {u"Restroom", 206},  {u"Num1", 208},       {u"Num2", 209},
    {u"Num3", 210},      {u"Num4", 211},       {u"Num5", 212},       {u"Num6", 213},
    {u"Num7", 214},      {u"Num8", 215},
};

double NumberOrFail(const QString& text) {
  const std::optional<double> v = ParseNumber(text);
  if (!v) throw RuntimeError(kErrTypeMismatch, "Type mismatch");
  return *v;
}

}  // namespace

QString StationPushpinName(const QString& source, const QString& call) {
  if (source.isEmpty()) return call;
  if (source == QLatin1String("RF") || source == QLatin1String("TCP") ||
      source == QLatin1String("FL"))
    return call + QLatin1Char('(') + source.left(1).toLower() + QLatin1Char(')');
  return call + QLatin1Char('(') + source + QLatin1Char(')');
}

QString TrackPointName(const QString& source, const QString& call) {
  return StationPushpinName(source, call) + QLatin1Char('*');
}

short SymbolNumber(const QString& symbolName) {
  static const QHash<QString, short> table = [] {
    QHash<QString, short> t;
    for (const SymbolEntry& e : kSymbols) {
      const QString name = QString::fromUtf16(e.name);
      if (!t.contains(name)) t.insert(name, e.number);
    }
    return t;
  }();
  return table.value(symbolName, 1);
}

void UpdateStationPushpinNote(mapctl::MapControl& mpCtrl, const StationStore& stations,
                              const QString& source, const QString& call) {
  mapctl::Pushpin pin = mpCtrl.map().findPushpin(StationPushpinName(source, call));
  if (pin) pin.setNote(StationInfoText(stations, source, call));
}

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
