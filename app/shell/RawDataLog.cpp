/*
 * Keeps a raw-data window's log file in step with the setting that names it. Append compares the
 * setting's path now with the path being written. When they differ, it closes the old file,
 * truncates the new one and writes the whole text; when they match, it appends the one line with
 * CR LF. A failed write sets failed_, which stops writing until the path changes or Finish resets
 * it. Finish at exit rewrites the file through QSaveFile only when the live log is not known to be
 * complete.
 */
#include "shell/RawDataLog.h"

#include "shell/RuntimeError.h"
#include "shell/Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <utility>

namespace {

const QByteArray kLineEnd = QByteArrayLiteral("\r\n");

[[noreturn]] void WriteFailed(const QString& path, const QString& why) {
  // The error number depends on whether the file's folder exists.
  const int number = QFileInfo(path).absoluteDir().exists() ? kErrPathFileAccess : kErrPathNotFound;
  throw RuntimeError(number, (QStringLiteral("Cannot write ") + path + QStringLiteral(": ") + why).toStdString());
}

}  // namespace

RawDataLog::RawDataLog(QString settingKey) : key_(std::move(settingKey)) {}

RawDataLog::~RawDataLog() { Close(); }

QString RawDataLog::Path() const { return AppSettings.Item(key_); }

void RawDataLog::Close() {
  if (file_.isOpen()) file_.close();
}

bool RawDataLog::Write(const QByteArray& bytes) {
  // A short write or a failed flush closes the file and marks it failed, so later lines are
  // skipped.
  if (file_.write(bytes) != bytes.size() || !file_.flush()) {
    Close();
    failed_ = true;
    return false;
  }
  return true;
}

void RawDataLog::Append(const QString& line, const std::function<QString()>& wholeText) {
  const QString path = Path();
  // On the first line, path_ is empty, so a set setting counts as a change. If both are empty they
  // match, and the empty-path check below returns.
  if (path != path_) {
    Close();
    path_ = path;
    failed_ = false;
    if (path_.isEmpty()) return;
    file_.setFileName(path_);
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      failed_ = true;
      return;
    }
    // The whole text already ends with the new line, so that line is not written a second time.
    Write(wholeText().toUtf8());
    return;
  }
  if (path_.isEmpty() || failed_) return;
  Write(line.toUtf8() + kLineEnd);
}

void RawDataLog::Finish(const QString& text) {
  const QString path = Path();
  // `current` means the open file already holds every line, so Finish has nothing to rewrite.
  const bool current = path == path_ && !failed_ && file_.isOpen();
  Close();
  path_.clear();
  failed_ = false;
  if (path.isEmpty() || text.isEmpty() || current) return;
  // QSaveFile replaces the file only on commit, so a failed write leaves the old file as it was.
  QSaveFile out(path);
  if (!out.open(QIODevice::WriteOnly)) WriteFailed(path, out.errorString());
  const QByteArray bytes = text.toUtf8();
  if (out.write(bytes) != bytes.size() || !out.commit()) WriteFailed(path, out.errorString());
}
