#include "map/NameLabels.h"

#include <MapControl.h>

#include <optional>

#include "core/DialogVars.h"
#include "core/Settings.h"
#include "map/MapWindow.h"
#include "map/StationRemoval.h"
#include "stations/StationKeys.h"
#include "CaughtFailure.h"

namespace {

void WriteNameDefault(const char* key, bool show) {
  AppSettings.Set(QLatin1String(key), show ? QStringLiteral("1") : QStringLiteral("0"));
}

// Relabels every pushpin, trapping failures.
void RelabelAll(MapWindow& form, const std::function<int(const mapctl::Pushpin&)>& label) {
  std::optional<BusyDisplay> busy;
  try {
    if (!MapHasDataSet(form)) return;
    busy.emplace(form.Removal());
    AllPushpinsPass(form, *busy, [&](mapctl::Pushpin& pin) { pin.setNameLabel(label(pin)); });
  } catch (...) {
    kcommon::LogCaughtFailure("relabelling the pushpins");
    // ends silently; the busy display ends with `busy`
  }
}

}  // namespace

bool MapHasDataSet(MapWindow& form) { return form.mpCtrl->map().dataSetCount() > 0; }

void AllPushpinsPass(MapWindow& form, BusyDisplay& busy,
                     const std::function<void(mapctl::Pushpin&)>& action) {
  mapctl::MapDocument& doc = form.mpCtrl->map();
  if (doc.dataSetCount() == 0) return;
  const mapctl::DataSet set = doc.dataSet(1);
  const int n = set.recordCount();
  mapctl::Recordset records = set.queryAllRecords();
  int i = 0;
  for (records.moveFirst(); !records.eof(); records.moveNext()) {
    mapctl::Pushpin pin = records.pushpin();
    action(pin);
    busy.Step(++i, n);
  }
}

QString PushpinCall(const QString& pushpinName) {
  const qsizetype open = pushpinName.indexOf(QLatin1Char('('));
  return (open < 0 ? pushpinName : pushpinName.left(open)).trimmed().toUpper();
}

bool TrackedInAnySource(const QString& call) {
  for (const QString& s : kStationSources)
    if (TrackedStations[s].Exists(call)) return true;
  return false;
}

void SetAllStationNames(MapWindow& form, bool show) {
  WriteNameDefault("ShowRFNames", show);
  WriteNameDefault("ShowTCPNames", show);
  form.TrackedLabelState = show ? 1 : 0;
  RelabelAll(form, [show](const mapctl::Pushpin&) { return show ? 1 : 0; });
}

void ShowTrackedStationsOnly(MapWindow& form) {
  WriteNameDefault("ShowRFNames", false);
  WriteNameDefault("ShowTCPNames", false);
  vars::frmImport.bFLShow = false;
  form.TrackedLabelState = 1;
  RelabelAll(form, [](const mapctl::Pushpin& pin) {
    return TrackedInAnySource(PushpinCall(pin.name())) ? 1 : 0;
  });
}

void SetSourceStationNames(MapWindow& form, const QString& source, bool show) {
  std::optional<BusyDisplay> busy;
  try {
    if (source == kSourceRF)
      WriteNameDefault("ShowRFNames", show);
    else if (source == kSourceTCP)
      WriteNameDefault("ShowTCPNames", show);
    else if (source == kSourceFL)
      vars::frmImport.bFLShow = show;
    else
      return;
    if (!MapHasDataSet(form)) return;
    busy.emplace(form.Removal());
    SourcePushpinPass(
        form.Removal(), source, [show](mapctl::Pushpin& pin) { pin.setNameLabel(show ? 1 : 0); }, &*busy);
  } catch (...) {
    kcommon::LogCaughtFailure("showing or hiding a source's name labels");
  }
}
