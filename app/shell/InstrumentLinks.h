#pragma once
// The own station's instruments in the main window: the GPS receiver and
// weather-station links with their menu items and toolbar drop-down items,
// the GPS panel's View item and its 8-second refresh.

class frmMain;

// Creates the two links and connects their commands; called once by the
// main window's constructor.
void SetUpInstrumentLinks(frmMain& form);
