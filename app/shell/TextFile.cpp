#include "shell/TextFile.h"

#include "shell/RuntimeError.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>

namespace {

std::string Utf8(const QString& s) { return s.toStdString(); }

// UTF-8 when the bytes are valid UTF-8, else Latin-1 byte for byte.
QString DecodeChunk(QByteArrayView bytes) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(bytes);
  if (!utf8.hasError()) return text;
  return QString::fromLatin1(bytes.data(), bytes.size());
}

QString DecodeText(const QByteArray& bytes) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString whole = utf8.decode(bytes);
  if (!utf8.hasError()) return whole;
  // Decide line by line (lines end at LF).
  QString text;
  text.reserve(bytes.size());
  qsizetype start = 0;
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

[[noreturn]] void ThrowReadError(const QString& path, const QFile& file) {
  const QFileInfo info(path);
  if (!info.exists()) throw RuntimeError(kErrFileNotFound, "File not found: " + Utf8(path));
  if (!info.isReadable()) throw RuntimeError(kErrPermissionDenied, "Permission denied: " + Utf8(path));
  throw RuntimeError(kErrPathFileAccess, "Path/File access error: " + Utf8(path) + ": " + Utf8(file.errorString()));
}

[[noreturn]] void ThrowWriteError(const QString& path, const QSaveFile& file) {
  const QFileInfo info(path);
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
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) ThrowReadError(path, file);
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) ThrowReadError(path, file);
  return DecodeText(bytes);  // the file closes with the QFile
}

void WriteTextFile(const QString& text, const QString& path) {
  QSaveFile file(path);
  file.setDirectWriteFallback(true);  // a folder that only allows rewriting the file
  if (!file.open(QIODevice::WriteOnly)) ThrowWriteError(path, file);
  QByteArray bytes = text.toUtf8();
  bytes += "\r\n";
  if (file.write(bytes) != bytes.size() || !file.commit()) ThrowWriteError(path, file);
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

void WriteDelimitedFile(const Rows& rows, const QString& path, const QString& delimiter) {
  if (rows.isEmpty()) throw RuntimeError(kErrInvalidCall, "No rows to write: " + Utf8(path));
  QStringList lines;
  lines.reserve(rows.size());
  for (const QStringList& row : rows) lines.append(row.join(delimiter));
  WriteTextFile(lines.join(QStringLiteral("\r\n")), path);
}
