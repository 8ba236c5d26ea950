#pragma once
// The main window's menu rules: captions, checks and enabling computed when a
// top menu or the Connect drop-down opens, the toolbar dispatch, and the
// shell's own commands (help page, File > Close).
//
// Checkable items never toggle by themselves: a click leaves the check as it
// was and the command (or the next opening rule) sets it, so an item whose
// command did nothing shows no new check mark.

#include <QString>

class QAction;
class frmMain;

// The link flags and states the opening rules read.
struct MenuState {
  bool serial = false, socket = false, server = false, gps = false, wx = false;
  bool ownPositionComplete = false;
  bool hasTracks = false;
  bool trackGps = false, trackStations = false, showTrackLine = false;
};

// What the Comm menu and the Connect drop-down show for a state.
struct CommMenuTexts {
  QString connect, connectServer, connectGps, connectWx;  // Comm menu captions
  QString tbTnc, tbServer, tbGps, tbWx;                   // drop-down texts
  bool reportCurrentPositionEnabled = false;
};
CommMenuTexts CommTexts(const MenuState& state);

// The window's current state as the rules see it.
MenuState CurrentMenuState(frmMain& form);

// Captions the Comm menu's connect items for the links as they are.
void CaptionConnectItems(frmMain& form);

// Runs the window's handler, or a command on the window, when the item is
// triggered.
void OnTriggered(frmMain& form, QAction* item, void (frmMain::*handler)());
void OnTriggered(frmMain& form, QAction* item, void (*command)(frmMain&));

// Makes a checkable item keep its check when clicked; the command sets it.
void KeepCheckOnClick(QAction* item);

// Connects the opening rules, the toolbar and the shell's commands; called
// once by the main window's constructor.
void SetUpMenuRules(frmMain& form);

// The web view's page "Readme.htm" of the program folder.
QString HelpPagePath();
