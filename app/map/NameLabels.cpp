/*
 * Turns pushpin name labels on or off and stores the defaults used by pushpins made later. Each
 * command first writes the settings and the document state, then relabels through AllPushpinsPass
 * or SourcePushpinPass. A BusyDisplay held in a std::optional is made only when the map has a data
 * set. Its destructor restores the window whether the pass finishes or throws.
 */
#include "map/NameLabels.h"

#include <MapControl.h>

#include <optional>

#include "core/DialogVars.h"
#include "core/Settings.h"
#include "map/MapDocumentState.h"
#include "map/StationRemoval.h"
#include "stations/StationKeys.h"
#include "CaughtFailure.h"

namespace {

void WriteNameDefault(const char* key, bool show) {
  // The settings hold these flags as the texts "1" and "0".
  AppSettings.Set(QLatin1String(key), show ? QStringLiteral("1") : QStringLiteral("0"));
}

// Relabels every pushpin, trapping failures.
void RelabelAll(const RemovalParts& parts, const std::function<int(const mapctl::Pushpin&)>& label) {
  std::optional<BusyDisplay> busy;
  try {
    if (!MapHasDataSet(parts.map)) return;
    // Emplaced only after the data-set check, so an empty map never shows the progress bar.
    busy.emplace(parts);
    AllPushpinsPass(parts.map, *busy, [&](mapctl::Pushpin& pin) { pin.setNameLabel(label(pin)); });
  } catch (...) {
    kcommon::LogCaughtFailure("relabelling the pushpins");
    // ends silently; the busy display ends with `busy`
  }
}

}  // namespace

bool MapHasDataSet(mapctl::MapControl& mpCtrl) { return mpCtrl.map().dataSetCount() > 0; }

void AllPushpinsPass(mapctl::MapControl& mpCtrl, BusyDisplay& busy,
                     const std::function<void(mapctl::Pushpin&)>& action) {
  mapctl::MapDocument& doc = mpCtrl.map();
  if (doc.dataSetCount() == 0) return;
  // Only data set 1 is visited; a pushpin kept in any later data set is not relabelled.
  const mapctl::DataSet set = doc.dataSet(1);
  const int n = set.recordCount();
  mapctl::Recordset records = set.queryAllRecords();
  int i = 0;
  for (records.moveFirst(); !records.eof(); records.moveNext()) {
    mapctl::Pushpin pin = records.pushpin();
    action(pin);
    // Progress counts records, e.g. the third of 12 records sets the bar to 25.
    busy.Step(++i, n);
  }
}

QString PushpinCall(const QString& pushpinName) {
  const qsizetype open = pushpinName.indexOf(QLatin1Char('('));
  // For example "ab1c (2)" gives "AB1C"; a name without "(" is trimmed and upper-cased whole.
  return (open < 0 ? pushpinName : pushpinName.left(open)).trimmed().toUpper();
}

bool TrackedInAnySource(const QString& call) {
  for (const QString& s : kStationSources)
    if (TrackedStations[s].Exists(call)) return true;
  return false;
}

void SetAllStationNames(const RemovalParts& parts, MapDocumentState& doc, bool show) {
  WriteNameDefault("ShowRFNames", show);
  WriteNameDefault("ShowTCPNames", show);
  doc.SetTrackedLabelState(show ? 1 : 0);
  // The lambda ignores the pin, so every pushpin gets the same label value.
  RelabelAll(parts, [show](const mapctl::Pushpin&) { return show ? 1 : 0; });
}

void ShowTrackedStationsOnly(const RemovalParts& parts, MapDocumentState& doc) {
  WriteNameDefault("ShowRFNames", false);
  WriteNameDefault("ShowTCPNames", false);
  // The station-file option is turned off here as well, unlike SetAllStationNames, which leaves
  // bFLShow as it was.
  vars::frmImport.bFLShow = false;
  doc.SetTrackedLabelState(1);
  RelabelAll(parts, [](const mapctl::Pushpin& pin) {
    // Each pushpin is judged on its own, by the call read from its name.
    return TrackedInAnySource(PushpinCall(pin.name())) ? 1 : 0;
  });
}

void SetSourceStationNames(const RemovalParts& parts, const QString& source, bool show) {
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
    if (!MapHasDataSet(parts.map)) return;
    busy.emplace(parts);
    // &*busy is valid because the display was emplaced just above, once a data set was known to
    // exist.
    SourcePushpinPass(
        parts, source, [show](mapctl::Pushpin& pin) { pin.setNameLabel(show ? 1 : 0); }, &*busy);
  } catch (...) {
    kcommon::LogCaughtFailure("showing or hiding a source's name labels");
  }
}
