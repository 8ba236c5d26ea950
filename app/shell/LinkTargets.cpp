#include "LinkTargets.h"

#include "shell/Sound.h"
#include "shell/frmMain.h"

ReportTargets MainWindowReportTargets(frmMain& form) {
  ReportTargets t;
  t.stations = &form.Stations;
  t.tree = form.tvStationList;
  t.phgRanges = &form.PhgRanges;
#ifdef KESTROVA_HAS_MAP
  t.map = form.mpCtrl;
  t.trackPins = &form.TrackPins;
  t.trackLines = &form.TrackLines;
#endif
  t.trackedLabelState = [&form] { return int(form.TrackedLabelState); };
  t.showMapView = [&form] { form.ShowMapView(); };
  t.playSound = [](const QString& path) { PlaySound(path); };
  return t;
}
