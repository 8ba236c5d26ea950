#pragma once
// Ending the program from outside (SIGTERM, SIGINT, SIGHUP: a logout, a
// service manager, Ctrl+C) closes the main window as the operator would, so
// the lists and settings saved at exit are saved.

// Installs the handlers; call once, after the QApplication exists.
void CloseMainWindowOnTermination();
