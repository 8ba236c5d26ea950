#pragma once
// Where the main window's report sinks write: its store, tree and map, the
// tracked label state, the map view and the sound seam. Each link adds its
// own raw-data hook.

#include "stations/ReportSink.h"

class frmMain;

ReportTargets MainWindowReportTargets(frmMain& form);
