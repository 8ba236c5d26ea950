#pragma once
// Connects the station-list removal and filter commands and the map's
// document, view and pointer commands to the main window's menus.

class frmMain;

void ConnectListAndMapCommands(frmMain& form);

// Sets the check marks of the View menu's map items (font, style, toolbars,
// region) from the map's current values.
void UpdateMapViewChecks(frmMain& form);
