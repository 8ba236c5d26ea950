#pragma once
// The one place where the window hears its shared state: the roles' signals
// drive the caption, the menus, the tree and the GPS panel.

class frmMain;

void WireRoles(frmMain& form);
