#pragma once
// Whole-file text reading and writing, delimited rows, and the program
// folder that holds every file named by a bare name.
//
// Files are written as UTF-8 with CR LF line ends. On reading, a line that is
// not valid UTF-8 is taken byte for byte as Latin-1, so no byte is lost.

#include <QList>
#include <QString>
#include <QStringList>

using Rows = QList<QStringList>;

// $KESTROVA_HOME when set, else the per-user data folder ".../Kestrova";
// created when missing.
QString ProgramFolder();
// The program folder, "/" unless it already ends with one, then the name.
QString ProgramFolderPath(const QString& fileName);

// The whole file as text. Only a regular file of at most 64 MB is read;
// anything else (a folder, a FIFO, a device, a larger file) is refused at once
// with kErrPathFileAccess. Throws RuntimeError (kErrFileNotFound for a missing
// file, kErrPermissionDenied or kErrPathFileAccess otherwise).
QString ReadTextFile(const QString& path);

// Replaces the file with the text followed by CR LF, through a temporary file
// beside it. Throws RuntimeError (kErrPathNotFound when the folder is missing,
// kErrPermissionDenied, also when no temporary file can be made there,
// kErrPathFileAccess); a failed write leaves an existing file as it was.
void WriteTextFile(const QString& text, const QString& path);

// The lines of a text: split at CR LF or a bare LF; empty lines and lines that
// hold a NUL character are dropped.
QStringList SplitFileLines(const QString& text);

// The file's lines split into fields at every occurrence of the delimiter
// (case-sensitive; two delimiters in a row give an empty field). Empty lines
// and lines holding a NUL character are dropped. A missing or unreadable file
// gives no rows; nothing is reported.
Rows ReadDelimitedFile(const QString& path, const QString& delimiter);

// Writes each row's fields joined by the delimiter as one line, every line
// ended by CR LF, replacing the file. No rows is an error (kErrInvalidCall);
// errors of WriteTextFile pass to the caller.
void WriteDelimitedFile(const Rows& rows, const QString& path, const QString& delimiter);
