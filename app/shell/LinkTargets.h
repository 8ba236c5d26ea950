#pragma once
// Where the main window's report sinks write: its store, tree and map, the
// tracked label state, the map view and the sound seam. Each link adds its
// own raw-data hook.

#include "stations/ReportSink.h"

class frmMain;

ReportTargets MainWindowReportTargets(frmMain& form);
// The radio link's: its raw lines also go to the TNC window and the packet
// box.
ReportTargets RadioReportTargets(frmMain& form);
// The APRS-IS link's: its raw lines also go to the TCP window.
ReportTargets ServerReportTargets(frmMain& form);
