#pragma once
// The main window's station-list commands: loading station files, the track
// commands and the track list, the name-label commands, the capture and
// sort commands of the folders and Operator Info.

class frmMain;

// Creates the station-file loader and connects the menu items to their
// handlers (the frmMain members defined in StationListCommands.cpp).
void ConnectStationListCommands(frmMain& form);
