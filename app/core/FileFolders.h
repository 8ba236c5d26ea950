#pragma once
// Where file dialogs start: the folder last used for that kind of file in
// this run, else the folder of a stored file setting of that kind, else the
// user's home folder.

#include <QString>

class QFileDialog;
class QWidget;

enum class FileKind { Stations, Map, Wave };

QString StartFolder(FileKind kind);
// Notes the folder of a chosen file (an empty path notes nothing).
void NoteChosenFile(FileKind kind, const QString& path);
// Sets the dialog's starting folder for the kind.
void StartIn(QFileDialog& dialog, FileKind kind);
// A file to open, asked from the operator; "" when cancelled.
QString AskOpenFile(QWidget* parent, FileKind kind, const QString& caption,
                    const QString& filter);
