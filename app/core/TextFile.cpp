#include "core/TextFile.h"

#include "core/RuntimeError.h"

#include "RegularFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <QStandardPaths>
#include <QStringDecoder>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string Utf8(const QString& s) { return s.toStdString(); }

// The failure of a system call in a save, told with the system's own reason.
[[noreturn]] void ThrowWriteError(const std::string& path, int error) {
  int number = kErrPathFileAccess;
  const char* head = "Path/File access error: ";
  if (error == ENOENT || error == ENOTDIR) {
    number = kErrPathNotFound;
    head = "Path not found: ";
  } else if (error == EACCES || error == EPERM) {
    number = kErrPermissionDenied;
    head = "Permission denied: ";
  }
  throw RuntimeError(number, head + path + ": " + std::strerror(error));
}

// Refuses to replace anything but a regular file: a link is written through
// to its end, but whatever is there would be replaced, and a link loop would
// be replaced by a file. A missing file (also at the end of a dangling link)
// is fine.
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

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Where a write to the path lands: the end of its chain of links (also of a
// dangling one), else the path itself. Loops were refused before.
std::string LinkEnd(std::string path) {
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    std::string to(std::size_t(st.st_size > 0 ? st.st_size : PATH_MAX), '\0');
    const ssize_t n = ::readlink(path.c_str(), to.data(), to.size());
    if (n <= 0) break;
    to.resize(std::size_t(n));
    path = to.front() == '/' ? to : FolderOf(path) + "/" + to;
  }
  return path;
}

// A file made for the new content beside the target, removed unless renamed
// over it.
struct TempFile {
  std::string path;
  int fd = -1;
  ~TempFile() {
    if (fd >= 0) ::close(fd);
    if (!path.empty()) ::unlink(path.c_str());
  }
};

// Makes the temporary file with the old file's permissions, or those a new
// file gets; the errno of the open that failed, else 0.
int MakeTempFile(const std::string& target, TempFile& temp) {
  struct stat old {};
  const bool existing = ::stat(target.c_str(), &old) == 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = target + "." + std::to_string(::getpid()) + "." +
                             std::to_string(QRandomGenerator::global()->bounded(1000000)) + ".new";
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, existing ? 0600 : 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return errno;
    }
    temp.path = name;
    temp.fd = fd;
    // A file system without modes (vfat) keeps its own; that is no failure.
    if (existing) (void)::fchmod(fd, old.st_mode & 07777);
    return 0;
  }
  return EEXIST;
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

int WriteAllBytes(int fd, QByteArrayView bytes) {
  const char* at = bytes.data();
  qsizetype left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, at, std::size_t(left));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    at += n;
    left -= n;
  }
  return 0;
}

int ReplaceFile(const QString& path, const std::function<int(int fd)>& write, QString* failedFile) {
  // Every step is a system call of its own, so a failure is told with the
  // reason of the call that failed, and of the file a link leads to.
  const std::string target = LinkEnd(QFile::encodeName(path).toStdString());
  if (failedFile) *failedFile = QFile::decodeName(target.c_str());
  TempFile temp;
  if (const int error = MakeTempFile(target, temp)) return error;
  if (const int error = write(temp.fd)) return error;
  // A file system that cannot sync says EINVAL; anything else lost data.
  if (::fsync(temp.fd) != 0 && errno != EINVAL) return errno;
  if (::close(std::exchange(temp.fd, -1)) != 0) return errno;
  if (::rename(temp.path.c_str(), target.c_str()) != 0) return errno;
  temp.path.clear();
  return 0;
}

void WriteFileBytes(const QByteArray& bytes, const QString& path) {
  if (IsUnreadableFile(path)) return;
  RefuseNonRegularTarget(path);
  QString target;
  if (const int error = ReplaceFile(path, [&](int fd) { return WriteAllBytes(fd, bytes); }, &target))
    ThrowWriteError(Utf8(target), error);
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
