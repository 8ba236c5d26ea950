// The main window's handlers of the raw-data windows.

#include <QAction>

#include "links/RawDataWindows.h"
#include "shell/frmMain.h"

// The check is taken from ToggleTnc's return value, not from the click, so the menu follows
// RawData's actual state.
void frmMain::mnuViewTncData_Click() { mnuViewTncData->setChecked(RawData->ToggleTnc()); }

void frmMain::mnuViewTcpData_Click() { mnuViewTcpData->setChecked(RawData->ToggleTcpData()); }

void frmMain::UncheckViewTncDataMenu() { mnuViewTncData->setChecked(false); }

void frmMain::UncheckViewTcpDataMenu() { mnuViewTcpData->setChecked(false); }
