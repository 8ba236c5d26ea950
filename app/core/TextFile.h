#pragma once
// Whole-file text reading and writing, delimited rows, and the program
// folder that holds every file named by a bare name.
//
// Files are written as UTF-8 with CR LF line ends. On reading, a line that is
// not valid UTF-8 is taken byte for byte as Latin-1, so no byte is lost.
//
// Every file the program reads goes through ReadFileBytes: only a regular
// file (links followed) of at most 64 MB is read, and the open never waits.
// Every file it replaces goes through WriteFileBytes, which never writes over
// a file that was there but could not be read (see NoteUnreadableFile).

#include "core/RuntimeError.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

using Rows = QList<QStringList>;

// Larger files are refused rather than read.
inline constexpr qint64 kMaxTextFileBytes = 64LL * 1024 * 1024;

// $KESTROVA_HOME when set, else the per-user data folder ".../Kestrova";
// created when missing.
QString ProgramFolder();
// The program folder, "/" unless it already ends with one, then the name.
QString ProgramFolderPath(const QString& fileName);

// The file's bytes. Anything but a regular file (a folder, a FIFO, a device,
// also behind a link) and a file over 64 MB are refused without being read.
// Throws RuntimeError (kErrFileNotFound for a missing file,
// kErrPermissionDenied, else kErrPathFileAccess); the description names the
// file and the reason.
QByteArray ReadFileBytes(const QString& path);

// Replaces the file with the bytes in one step: a temporary file beside it,
// synced, then renamed over it. A link is written through to its target and
// stays a link; anything but a regular file is never replaced. A file noted
// as unreadable is left as it is, without an error (the operator has been
// told of it). Throws RuntimeError whose description names the file and the
// system's reason for the call that failed ("Read-only file system"):
// kErrPathNotFound when the folder is missing or not a folder,
// kErrPermissionDenied when the system denies it, else kErrPathFileAccess.
// A failed write leaves an existing file as it was.
void WriteFileBytes(const QByteArray& bytes, const QString& path);

// The step of WriteFileBytes that replaces the file, for content written
// piece by piece: `write` fills the new file's descriptor and returns 0, or
// the errno of the call that failed. Returns 0, or the errno of the call that
// failed (the old file is then as it was); `failedFile`, when given, is set
// to the file a link leads to. No check of the target's type is made.
int ReplaceFile(const QString& path, const std::function<int(int fd)>& write, QString* failedFile = nullptr);
// Writes all the bytes to the descriptor: 0, or the errno of the write that failed.
int WriteAllBytes(int fd, QByteArrayView bytes);

// The whole file as text (see ReadFileBytes for what is refused).
QString ReadTextFile(const QString& path);

// Replaces the file with the text followed by CR LF (see WriteFileBytes).
void WriteTextFile(const QString& text, const QString& path);

// A line as UTF-8 when it is valid UTF-8, else byte for byte as Latin-1.
QString DecodeLine(QByteArrayView bytes);

// One non-empty line of a file as read: its bytes and the line end that
// followed them ("\r\n", "\n", or "" for a last line without one).
struct FileLine {
  QByteArray bytes;
  QByteArray end;
};
// The non-empty lines of the bytes, split at LF (a CR before it belongs to
// the line end).
QList<FileLine> SplitByteLines(const QByteArray& bytes);

// The lines of a text: split at CR LF or a bare LF; empty lines and lines that
// hold a NUL character are dropped.
QStringList SplitFileLines(const QString& text);

// The file's lines split into fields at every occurrence of the delimiter
// (case-sensitive; two delimiters in a row give an empty field). Empty lines
// and lines holding a NUL character are dropped. A missing file gives no
// rows; a file that is there but cannot be read gives no rows and is noted
// (NoteUnreadableFile).
Rows ReadDelimitedFile(const QString& path, const QString& delimiter);

// Writes each row's fields joined by the delimiter as one line, every line
// ended by CR LF, replacing the file. No rows is an error (kErrInvalidCall);
// errors of WriteTextFile pass to the caller.
void WriteDelimitedFile(const Rows& rows, const QString& path, const QString& delimiter);

// Files that are there but could not be read. The program never writes over
// or deletes such a file; the operator is told once about each.
void NoteUnreadableFile(const QString& path, const QString& reason);
bool IsUnreadableFile(const QString& path);
// "path: reason" for each file noted since the last call, each only once.
QStringList TakeUnreadableFileNotices();
// Forgets every noted file (a new run of the window, tests).
void ForgetUnreadableFiles();

// What read() returns; when it throws RuntimeError for a file that is there
// but could not be read, the file is noted and an empty value returned (also
// for a missing file).
template <class Read>
auto ReadOrNote(const QString& path, Read&& read) -> decltype(read()) {
  try {
    return read();
  } catch (const RuntimeError& e) {
    if (e.Number() != kErrFileNotFound) NoteUnreadableFile(path, QString::fromStdString(e.Description()));
  }
  return {};
}
