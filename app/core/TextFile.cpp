#include "core/TextFile.h"

#include "core/RuntimeError.h"

#include "RegularFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>
#include <QStringDecoder>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>

#include <sys/stat.h>

namespace {

std::string Utf8(const QString& s) { return s.toStdString(); }

[[noreturn]] void ThrowWriteError(const QString& path, const QString& reason) {
  const QFileInfo info(path);
  if (!info.absoluteDir().exists()) throw RuntimeError(kErrPathNotFound, "Path not found: " + Utf8(path));
  if (info.isDir()) throw RuntimeError(kErrPathFileAccess, "Path/File access error: " + Utf8(path));
  if ((info.exists() && !info.isWritable()) ||
      (!info.exists() && !QFileInfo(info.absolutePath()).isWritable()))
    throw RuntimeError(kErrPermissionDenied, "Permission denied: " + Utf8(path));
  throw RuntimeError(kErrPathFileAccess, "Path/File access error: " + Utf8(path) + ": " + Utf8(reason));
}

// Refuses to replace anything but a regular file: QSaveFile writes through a
// chain of links to its end itself, but would replace whatever is there, and
// a link loop would be replaced by a file. A missing file (also at the end of
// a dangling link) is fine.
void RefuseNonRegularTarget(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
    if (!S_ISREG(st.st_mode))
      throw RuntimeError(kErrPathFileAccess, "Path/File access error: " + Utf8(path) +
                                                 ": not a regular file; it was not replaced");
  } else if (errno == ELOOP) {
    throw RuntimeError(kErrPathFileAccess, "Path/File access error: " + Utf8(path) + ": too many links");
  }
}

// The bytes as UTF-8, nullopt when they are not valid UTF-8. A byte order
// mark at the start is dropped.
std::optional<QString> DecodeUtf8(QByteArrayView bytes) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(bytes);
  if (utf8.hasError()) return std::nullopt;
  return text;
}

struct Unreadable {
  QSet<QString> files;
  QStringList notices;
};
Unreadable& UnreadableFiles() {
  static Unreadable u;
  return u;
}
QString FileKey(const QString& path) { return QFileInfo(path).absoluteFilePath(); }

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

QByteArray ReadFileBytes(const QString& path) {
  std::string bytes;
  const auto failure = kcommon::ReadRegularFile(QFile::encodeName(path).toStdString(),
                                                quint64(kMaxTextFileBytes), bytes);
  switch (failure) {
    case kcommon::FileReadFailure::None:
      return QByteArray::fromStdString(bytes);
    case kcommon::FileReadFailure::Missing:
      throw RuntimeError(kErrFileNotFound, "File not found: " + Utf8(path));
    case kcommon::FileReadFailure::Denied:
      throw RuntimeError(kErrPermissionDenied, "Permission denied: " + Utf8(path));
    case kcommon::FileReadFailure::TooLarge:
      throw RuntimeError(kErrPathFileAccess, "Path/File access error: " + Utf8(path) + ": file too large (over " +
                                                 std::to_string(kMaxTextFileBytes / (1024 * 1024)) + " MB)");
    default:
      throw RuntimeError(kErrPathFileAccess, "Path/File access error: " + Utf8(path) + ": " +
                                                 kcommon::FileReadFailureText(failure));
  }
}

void WriteFileBytes(const QByteArray& bytes, const QString& path) {
  if (IsUnreadableFile(path)) return;
  RefuseNonRegularTarget(path);
  // A failure is told of the file a link leads to.
  const QFileInfo asked(path);
  const QString target = asked.exists() ? asked.canonicalFilePath() : path;
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    const QFileInfo info(target);
    if (info.absoluteDir().exists() && info.isFile() && !QFileInfo(info.absolutePath()).isWritable())
      throw RuntimeError(kErrPermissionDenied, "Permission denied: " + Utf8(path) +
                                                   ": no temporary file can be made in its folder; the file was not changed");
    ThrowWriteError(target, file.errorString());
  }
  // A failed flush must stop the commit, which would not notice it.
  if (file.write(bytes) != bytes.size() || !file.flush() || !file.commit()) {
    const QString reason = file.errorString();  // the system's, before the cancel replaces it
    file.cancelWriting();
    ThrowWriteError(target, reason);
  }
}

QString DecodeLine(QByteArrayView bytes) {
  if (std::optional<QString> text = DecodeUtf8(bytes)) return *text;
  return QString::fromLatin1(bytes.data(), bytes.size());
}

QString ReadTextFile(const QString& path) {
  const QByteArray bytes = ReadFileBytes(path);
  // Most files are UTF-8 throughout and are decoded in one go; reading as
  // line by line, a byte order mark that opens a line is dropped.
  if (std::optional<QString> text = DecodeUtf8(bytes))
    return text->replace(QStringLiteral("\n\uFEFF"), QStringLiteral("\n"));
  // Else decided line by line, so one odd line does not change how the others read.
  QString text;
  text.reserve(bytes.size());
  qsizetype start = 0;
  while (start <= bytes.size()) {
    const qsizetype lf = bytes.indexOf('\n', start);
    const qsizetype end = lf < 0 ? bytes.size() : lf;
    text += DecodeLine(QByteArrayView(bytes).sliced(start, end - start));
    if (lf < 0) break;
    text += QLatin1Char('\n');
    start = lf + 1;
  }
  return text;
}

void WriteTextFile(const QString& text, const QString& path) {
  WriteFileBytes(text.toUtf8() + "\r\n", path);
}

QList<FileLine> SplitByteLines(const QByteArray& bytes) {
  QList<FileLine> lines;
  qsizetype start = 0;
  while (start < bytes.size()) {
    const qsizetype lf = bytes.indexOf('\n', start);
    qsizetype end = lf < 0 ? bytes.size() : lf;
    const qsizetype next = lf < 0 ? bytes.size() : lf + 1;
    if (lf >= 0 && end > start && bytes[end - 1] == '\r') --end;
    if (end > start) lines.append({bytes.sliced(start, end - start), bytes.sliced(end, next - end)});
    start = next;
  }
  return lines;
}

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

Rows ReadDelimitedFile(const QString& path, const QString& delimiter) {
  const QString text = ReadOrNote(path, [&] { return ReadTextFile(path); });
  Rows rows;
  for (const QString& line : SplitFileLines(text)) {
    if (delimiter.isEmpty())
      rows.append(QStringList{line});
    else
      rows.append(line.split(delimiter, Qt::KeepEmptyParts, Qt::CaseSensitive));
  }
  return rows;
}

void WriteDelimitedFile(const Rows& rows, const QString& path, const QString& delimiter) {
  if (rows.isEmpty()) throw RuntimeError(kErrInvalidCall, "No rows to write: " + Utf8(path));
  QStringList lines;
  lines.reserve(rows.size());
  for (const QStringList& row : rows) lines.append(row.join(delimiter));
  WriteTextFile(lines.join(QStringLiteral("\r\n")), path);
}

void NoteUnreadableFile(const QString& path, const QString& reason) {
  Unreadable& u = UnreadableFiles();
  const QString key = FileKey(path);
  if (u.files.contains(key)) return;
  u.files.insert(key);
  u.notices.append(reason.isEmpty() ? path : reason);
  std::fprintf(stderr, "Kestrova: %s; the file is left as it is.\n", Utf8(u.notices.last()).c_str());
}

bool IsUnreadableFile(const QString& path) { return UnreadableFiles().files.contains(FileKey(path)); }

QStringList TakeUnreadableFileNotices() {
  QStringList notices;
  notices.swap(UnreadableFiles().notices);
  return notices;
}

void ForgetUnreadableFiles() { UnreadableFiles() = Unreadable(); }
