#pragma once
// Connects the station-list removal and filter commands and the map's
// document, view and pointer commands to the main window's menus.

class frmMain;

void ConnectListAndMapCommands(frmMain& form);

// Edit menu: enables Cut, Copy and Delete by the map's selection.
void UpdateEditMenu(frmMain& form);
// Sets the check marks of the View menu's map items (font, style, toolbars,
// region) from the map's current values.
void UpdateMapViewChecks(frmMain& form);
// Connects the File, Edit, View and Tools menu items of the map.
void ConnectMapDocumentCommands(frmMain& form);
// Connects the map's pointer-moved event and the two "View Position" items.
void ConnectMapViewCommands(frmMain& form);
