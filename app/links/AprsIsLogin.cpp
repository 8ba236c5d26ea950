/*
 * Reads and rewrites the passcode file, builds the APRS-IS login line and masks its passcode, and
 * checks port texts from the link dialogs. The passcode file is read through ReadDelimitedFile and
 * rewritten whole by WriteOwnerOnly, which goes through a temporary file and a rename, so a failed
 * write leaves the old file in place. A port text is checked by CheckPortText, turned into a
 * number by PortNumber and narrowed for the engine by EnginePort.
 */
#include "links/AprsIsLogin.h"

#include "core/RuntimeError.h"
#include "core/SettingsConvert.h"
#include "core/TextFile.h"

#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef KESTROVA_VERSION_MAJOR
#define KESTROVA_VERSION_MAJOR 4
#define KESTROVA_VERSION_MINOR 4
#endif

namespace {

const QString kDelimiter = QStringLiteral(":");

// Strips every CR and LF anywhere in the text, not only at the ends, so a value cannot add a line
// to the file or the login line.
QString OneLine(QString text) {
  text.remove(QLatin1Char('\r'));
  text.remove(QLatin1Char('\n'));
  return text;
}

[[noreturn]] void WriteFailed(const QString& path, int error) {
  const int number = error == ENOENT ? kErrPathNotFound
                     : error == EACCES || error == EPERM ? kErrPermissionDenied
                                                         : kErrPathFileAccess;
  throw RuntimeError(number, "Cannot write " + path.toStdString() + ": " + std::strerror(error));
}

// Replaces the file with the bytes; the file is created readable and
// writable by its owner only, also when an older one was open to others.
void WriteOwnerOnly(const QString& path, const QByteArray& bytes) {
  const QByteArray target = QFile::encodeName(path);
  const QByteArray temp = target + ".new";
  const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) WriteFailed(path, errno);
  // O_CREAT sets the mode only for a new file, and the umask may narrow it, so fchmod forces 0600
  // also on a leftover temporary file.
  bool ok = ::fchmod(fd, 0600) == 0;
  // write may store fewer bytes than asked, so the loop resumes at done; EINTR retries, and a zero
  // or negative count ends it as a failure.
  for (qsizetype done = 0; ok && done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += n;
  }
  ok = ok && ::fsync(fd) == 0;
  // Kept before close, which may overwrite errno.
  const int error = errno;
  ::close(fd);
  // rename swaps the file in one step, so the target takes the temporary file's 0600 mode and
  // readers see the old contents or the new, never half.
  if (!ok || ::rename(temp.constData(), target.constData()) != 0) {
    const int e = ok ? errno : error;
    ::unlink(temp.constData());
    WriteFailed(path, e);
  }
}

}  // namespace

QString BaseCall(const QString& call) {
  const qsizetype dash = call.indexOf(QLatin1Char('-'));
  return (dash < 0 ? call : call.left(dash)).toUpper();
}

QString GetServerPassword(const QString& call) {
  const QString base = BaseCall(call);
  QString passcode = QStringLiteral("-1");
  // The loop never stops at a match, so the last matching row wins; rows with fewer than two
  // fields are skipped.
  for (const QStringList& row : ReadDelimitedFile(ProgramFolderPath(kPasscodeFile), kDelimiter)) {
    if (row.size() < 2) continue;
    if (row[0].trimmed().toUpper() == base) passcode = row[1].trimmed();
  }
  return passcode;
}

void SaveServerPassword(const QString& call, const QString& passcode) {
  const QString base = BaseCall(OneLine(call)).trimmed();
  const QString path = ProgramFolderPath(kPasscodeFile);
  QByteArray bytes;
  // Every row of this call is dropped, all others are written back joined with ":" and ended by
  // CRLF, and the new row goes last. Example: rows "AB1CD:1" and "N0CALL:2", saved with "n0call-7"
  // and "3", give "AB1CD:1" then "N0CALL:3".
  for (const QStringList& row : ReadDelimitedFile(path, kDelimiter)) {
    if (row.size() >= 2 && row[0].trimmed().toUpper() == base) continue;
    bytes += row.join(kDelimiter).toUtf8() + "\r\n";
  }
  bytes += (base + kDelimiter + OneLine(passcode).trimmed()).toUtf8() + "\r\n";
  WriteOwnerOnly(path, bytes);
}

QString LoginLine(const QString& call, const QString& passcode, const QString& filter) {
  QString line = QStringLiteral("user ") + OneLine(call) + QStringLiteral(" pass ") + OneLine(passcode) +
                 QStringLiteral(" vers Kestrova %1.%2").arg(KESTROVA_VERSION_MAJOR).arg(KESTROVA_VERSION_MINOR);
  const QString f = OneLine(filter);
  if (!f.isEmpty()) line += QLatin1Char(' ') + f;
  return line;
}

QString HidePasscode(const QString& text) {
  // Group 1 keeps "user", the next word and "pass ", and only the word after it is swapped: "user
  // N0CALL pass 12345 vers x" becomes "user N0CALL pass ***** vers x".
  static const QRegularExpression login(QStringLiteral("(user \\S* pass )\\S+"));
  QString out = text;
  return out.replace(login, QStringLiteral("\\1*****"));
}

std::optional<int> PortNumber(const QString& text) {
  if (CheckPortText(text) != PortTextFault::None || text.trimmed().isEmpty()) return std::nullopt;
  return static_cast<int>(std::nearbyint(*ParseNumber(text)));
}

PortTextFault CheckPortText(const QString& text) {
  if (text.trimmed().isEmpty()) return PortTextFault::None;
  const std::optional<double> v = ParseNumber(text);
  if (!v) return PortTextFault::NotAPort;
  const double port = std::nearbyint(*v);  // ties to even
  if (port < 1) return PortTextFault::NotPositive;
  if (port > 65535) return PortTextFault::NotAPort;
  return PortTextFault::None;
}

qint16 EnginePort(int port) {
  if (port < 1 || port > 65535) throw RuntimeError(kErrInvalidCall, "Not a port: " + std::to_string(port));
  // Going through quint16 keeps the 16 bits: 40000 becomes -25536, which the engine reads back
  // unsigned as 40000.
  return static_cast<qint16>(static_cast<quint16>(port));
}
