#pragma once
// Ending the program from outside (SIGTERM, SIGINT, SIGHUP: a logout, a
// service manager, Ctrl+C) closes the main window as the operator would, so
// every link is closed and the lists, message files, logs and settings are
// saved; open boxes and dialogs are put away and the map is not asked about
// (nor saved).

// Installs the handlers; call once, after the QApplication exists.
void CloseMainWindowOnTermination();
