#pragma once
// The main window's commands of the own station: the settings dialog, the
// beacon timer, the map pick and the range circles.

class frmMain;

// Creates and starts the beacon timer and connects the menu items and the
// map's button release to their handlers.
void ConnectOwnStation(frmMain& form);

// Connects the four report items of the "&Comm" menu to their commands.
void SetUpReportCommands(frmMain& form);
