#pragma once
// Files that could not be written as the program closes, gathered so that
// the close tells them all at once: in one box, or one stderr line each when
// the end came from outside. A run that met one ends with a failure status.

#include <QList>
#include <QString>

struct SaveFailure {
  QString what;     // names the file: "The settings could not be saved to /p/Kestrova.ini."
  QString reason;   // the system's reason
  QString unsaved;  // the data lost with it, "" when nothing in particular
};

void NoteSaveFailure(SaveFailure failure);
// The failures noted since the last call.
QList<SaveFailure> TakeSaveFailures();
// A failure was noted in this run (also when already taken).
bool AnySaveFailed();

// The text of the box that tells the failures.
QString SaveFailureText(const QList<SaveFailure>& failures);
// One line for stderr: "Kestrova: the settings could not be saved to ...: reason".
QString SaveFailureLine(const SaveFailure& failure);
