/*
 * Reads and writes whole text files and turns them into lines and delimited rows, with every file
 * named by a bare name kept in one program folder. ReadTextFile opens the path itself, refuses
 * anything but a regular file up to the size limit, reads it and hands the bytes to DecodeText.
 * WriteTextFile writes through QSaveFile and appends a final CR LF. SplitFileLines is the shared
 * step between reading and rows: ReadDelimitedFile reads, splits into lines, then splits each line
 * into fields, while WriteDelimitedFile joins fields and lines and then writes. Failures leave
 * through RuntimeError codes chosen by the Throw helpers from what the path looks like after the
 * failure.
 */
#include "shell/TextFile.h"

#include "shell/RuntimeError.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Larger text files are refused rather than read.
constexpr qint64 kMaxTextFileBytes = 64LL * 1024 * 1024;

// Builds the std::string text of the RuntimeError messages below; QString::toStdString gives
// UTF-8.
std::string Utf8(const QString& s) { return s.toStdString(); }

// UTF-8 when the bytes are valid UTF-8, else Latin-1 byte for byte.
QString DecodeChunk(QByteArrayView bytes) {
  // A stateless decoder carries no half-finished sequence from one call to the next, so each chunk
  // is judged alone. One invalid sequence sets hasError, and the whole chunk then falls back to
  // Latin-1, which maps each byte to exactly one character.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(bytes);
  if (!utf8.hasError()) return text;
  return QString::fromLatin1(bytes.data(), bytes.size());
}

QString DecodeText(const QByteArray& bytes) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // Most files pass in this single decode; only a file holding some invalid UTF-8 goes line by
  // line.
  QString whole = utf8.decode(bytes);
  if (!utf8.hasError()) return whole;
  // Decide line by line (lines end at LF).
  QString text;
  text.reserve(bytes.size());
  qsizetype start = 0;
  // A text of two lines where only the second is not valid UTF-8 gives the first line as UTF-8, a
  // LF, then the second line as Latin-1. Bytes ending in LF give an empty last chunk, which adds
  // nothing, and then the loop ends.
  while (start <= bytes.size()) {
    qsizetype lf = bytes.indexOf('\n', start);
    const qsizetype end = lf < 0 ? bytes.size() : lf;
    text += DecodeChunk(QByteArrayView(bytes).sliced(start, end - start));
    if (lf < 0) break;
    text += QLatin1Char('\n');
    start = lf + 1;
  }
  return text;
}

// The checks run in order: a missing path gives kErrFileNotFound, an unreadable one gives
// kErrPermissionDenied, and anything else gives kErrPathFileAccess with Qt's error text.
[[noreturn]] void ThrowReadError(const QString& path, const QFile& file) {
  const QFileInfo info(path);
  if (!info.exists()) throw RuntimeError(kErrFileNotFound, "File not found: " + Utf8(path));
  if (!info.isReadable()) throw RuntimeError(kErrPermissionDenied, "Permission denied: " + Utf8(path));
  throw RuntimeError(kErrPathFileAccess, "Path/File access error: " + Utf8(path) + ": " + Utf8(file.errorString()));
}

[[noreturn]] void ThrowWriteError(const QString& path, const QSaveFile& file) {
  const QFileInfo info(path);
  // The checks run in order: a missing folder, then a folder at the path, then no write right on
  // the existing file or on the folder of a new one. Anything else falls to kErrPathFileAccess
  // with QSaveFile's error text.
  if (!info.absoluteDir().exists()) throw RuntimeError(kErrPathNotFound, "Path not found: " + Utf8(path));
  if (info.isDir()) throw RuntimeError(kErrPathFileAccess, "Path/File access error: " + Utf8(path));
  if ((info.exists() && !info.isWritable()) ||
      (!info.exists() && !QFileInfo(info.absolutePath()).isWritable()))
    throw RuntimeError(kErrPermissionDenied, "Permission denied: " + Utf8(path));
  throw RuntimeError(kErrPathFileAccess, "Path/File access error: " + Utf8(path) + ": " + Utf8(file.errorString()));
}

}  // namespace

QString ProgramFolder() {
  QString folder = qEnvironmentVariable("KESTROVA_HOME");
  if (folder.isEmpty())
    folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
             QStringLiteral("/Kestrova");
  QDir().mkpath(folder);
  return folder;
}

QString ProgramFolderPath(const QString& fileName) {
  QString folder = ProgramFolder();
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return folder + fileName;
}

QString ReadTextFile(const QString& path) {
  // Opened without waiting, so that a FIFO or a device never holds us up;
  // only a regular file of sane size is read.
  const QByteArray native = QFile::encodeName(path);
  const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  // This QFile is never opened; it only gives ThrowReadError an object to take an error string
  // from.
  if (fd < 0) {
    QFile missing(path);
    ThrowReadError(path, missing);
  }
  struct stat st {};
  // fstat asks about the descriptor already opened, so the type and size checked belong to the
  // file that is then read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw RuntimeError(kErrPathFileAccess, "Path/File access error: " + Utf8(path) + ": not a regular file");
  }
  // The limit is 67,108,864 bytes, and the message prints it as 64.
  if (st.st_size > kMaxTextFileBytes) {
    ::close(fd);
    throw RuntimeError(kErrPathFileAccess, "Path/File access error: " + Utf8(path) + ": file too large (over " +
                                               std::to_string(kMaxTextFileBytes / (1024 * 1024)) + " MB)");
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  QFile file;
  // With AutoCloseHandle the QFile closes fd when it is destroyed; only when open fails is fd
  // closed here by hand.
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    ThrowReadError(path, file);
  }
  // A file that grows while it is read is cut off at the limit too.
  const QByteArray bytes = file.read(kMaxTextFileBytes + 1);
  if (file.error() != QFileDevice::NoError) ThrowReadError(path, file);
  // One byte past the limit is asked for, so getting that many bytes means the file grew beyond
  // the limit after fstat.
  if (bytes.size() > kMaxTextFileBytes)
    throw RuntimeError(kErrPathFileAccess, "Path/File access error: " + Utf8(path) + ": file too large");
  return DecodeText(bytes);  // the file closes with the QFile
}

void WriteTextFile(const QString& text, const QString& path) {
  // Always through a temporary file beside the target: the old file stays
  // whole until the new one is complete.
  QSaveFile file(path);
  // When the target is an existing file in a folder that refuses new files, QSaveFile cannot make
  // its temporary file even if the target itself is writable. This case gets its own message; the
  // others go to ThrowWriteError.
  if (!file.open(QIODevice::WriteOnly)) {
    const QFileInfo info(path);
    if (info.absoluteDir().exists() && !info.isDir() && info.isFile() &&
        !QFileInfo(info.absolutePath()).isWritable())
      throw RuntimeError(kErrPermissionDenied, "Permission denied: " + Utf8(path) +
                                                   ": no temporary file can be made in its folder; the file was not changed");
    ThrowWriteError(path, file);
  }
  QByteArray bytes = text.toUtf8();
  // The text gets a final CR LF; on reading, SplitFileLines drops the empty line that follows it.
  bytes += "\r\n";
  // A failed flush must stop the commit, which would not notice it.
  if (file.write(bytes) != bytes.size() || !file.flush() || !file.commit()) {
    // cancelWriting discards the temporary file, so the target keeps its old content.
    file.cancelWriting();
    ThrowWriteError(path, file);
  }
}

// For "a\r\nb\r\n": the first LF gives "a", with its CR cut; the second gives "b". The empty rest
// after the last LF is dropped. A CR that is not directly before a LF stays in its line.
QStringList SplitFileLines(const QString& text) {
  QStringList lines;
  qsizetype start = 0;
  while (start <= text.size()) {
    const qsizetype lf = text.indexOf(QLatin1Char('\n'), start);
    qsizetype end = lf < 0 ? text.size() : lf;
    if (lf >= 0 && end > start && text[end - 1] == QLatin1Char('\r')) --end;
    const QStringView line = QStringView(text).sliced(start, end - start);
    if (!line.isEmpty() && !line.contains(QChar(0))) lines.append(line.toString());
    if (lf < 0) break;
    start = lf + 1;
  }
  return lines;
}

// Any RuntimeError from reading becomes an empty result, the same as a file holding no lines. With
// an empty delimiter each line is one field; "A,,B" split at "," gives "A", "", "B".
Rows ReadDelimitedFile(const QString& path, const QString& delimiter) {
  QString text;
  try {
    text = ReadTextFile(path);
  } catch (const RuntimeError&) {
    return {};
  }
  Rows rows;
  for (const QString& line : SplitFileLines(text)) {
    if (delimiter.isEmpty())
      rows.append(QStringList{line});
    else
      rows.append(line.split(delimiter, Qt::KeepEmptyParts, Qt::CaseSensitive));
  }
  return rows;
}

// Rows {A,B} and {C} with "," become "A,B\r\nC", and WriteTextFile adds the last CR LF. A row with
// no fields writes an empty line, which ReadDelimitedFile later drops.
void WriteDelimitedFile(const Rows& rows, const QString& path, const QString& delimiter) {
  if (rows.isEmpty()) throw RuntimeError(kErrInvalidCall, "No rows to write: " + Utf8(path));
  QStringList lines;
  lines.reserve(rows.size());
  for (const QStringList& row : rows) lines.append(row.join(delimiter));
  WriteTextFile(lines.join(QStringLiteral("\r\n")), path);
}
