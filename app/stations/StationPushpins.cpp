/*
 * Turns a station's source and call into pushpin and track-point names, maps symbol names to
 * pushpin symbol numbers, and refreshes the note of an existing pushpin with the station's info
 * text. It also picks the mobile color from a list setting. The symbol table is built once, on
 * first use, from the constant entries.
 */
#include "stations/StationPushpins.h"

#include <MapControl.h>

#include <QHash>
#include <iterator>

#include "core/Settings.h"
#include "stations/StationInfoText.h"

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

}  // namespace

// The three known sources are shortened to their lowercase first letter: ("RF", "ABC") gives
// "ABC(r)". Any other source is kept whole, so ("X", "ABC") gives "ABC(X)". An empty source gives
// the call alone.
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
  // The table is a function-local static, built on the first call. An entry is added only if its
  // name is absent, so an earlier entry keeps its number over a later one with the same name.
  static const QHash<QString, short> table = [] {
    QHash<QString, short> t;
    for (const SymbolEntry& e : kSymbols) {
      const QString name = QString::fromUtf16(e.name);
      if (!t.contains(name)) t.insert(name, e.number);
    }
    return t;
  }();
  // Unknown names fall back to 1, the same number "Default" has.
  return table.value(symbolName, 1);
}

void UpdateStationPushpinNote(mapctl::MapControl& mpCtrl, const StationStore& stations,
                              const QString& source, const QString& call) {
  mapctl::Pushpin pin = mpCtrl.map().findPushpin(StationPushpinName(source, call));
  // Only an existing pushpin is updated; none is created when the name is not found.
  if (pin) pin.setNote(StationInfoText(stations, source, call));
}

qint32 MobileColor() {
  static constexpr qint32 kColors[] = {0,        255,      65280,    65535,
                                       16711680, 16711935, 16776960, 16777215};
  const int i = ListIndex("MobileColor").value_or(-1);
  // A missing index or one outside the eight entries gives 0.
  return i >= 0 && i < int(std::size(kColors)) ? kColors[i] : 0;
}
