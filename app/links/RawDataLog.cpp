#include "links/RawDataLog.h"

#include "core/RuntimeError.h"
#include "core/Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <utility>

namespace {

const QByteArray kLineEnd = QByteArrayLiteral("\r\n");
constexpr qint64 kChunk = 1 << 20;

[[noreturn]] void WriteFailed(const QString& path, const QString& why) {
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
  if (file_.write(bytes) != bytes.size() || !file_.flush()) {
    Close();
    failed_ = true;
    return false;
  }
  return true;
}

void RawDataLog::Spool(const QByteArray& bytes) {
  size_ += bytes.size();
  if (!spool_ && memory_.isEmpty()) {
    auto f = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/kestrova-raw-XXXXXX"));
    if (f->open()) spool_ = std::move(f);  // created owner-only
  }
  if (spool_ && spool_->write(bytes) == bytes.size()) return;
  // The spool failed: keep what it holds and the rest in memory.
  if (spool_) {
    spool_->flush();
    spool_->seek(0);
    memory_ = spool_->readAll();
    memory_.truncate(size_ - bytes.size());
    spool_.reset();
  }
  memory_ += bytes;
}

void RawDataLog::Flush() {
  if (spool_) spool_->flush();
}

bool RawDataLog::CopyText(QIODevice& to) {
  if (!spool_) return to.write(memory_) == memory_.size();
  spool_->flush();
  const qint64 end = spool_->pos();
  bool ok = spool_->seek(0);
  while (ok && spool_->pos() < end) {
    const QByteArray chunk = spool_->read(std::min(kChunk, end - spool_->pos()));
    ok = !chunk.isEmpty() && to.write(chunk) == chunk.size();
  }
  spool_->seek(end);
  return ok;
}

QByteArray RawDataLog::WholeText() {
  if (!spool_) return memory_;
  spool_->flush();
  const qint64 end = spool_->pos();
  spool_->seek(0);
  QByteArray text = spool_->read(end);
  spool_->seek(end);
  return text;
}

void RawDataLog::Append(const QString& line) {
  const QByteArray bytes = line.toUtf8() + kLineEnd;
  Spool(bytes);
  const QString path = Path();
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
    if (!CopyText(file_) || !file_.flush()) {
      Close();
      failed_ = true;
    }
    return;
  }
  if (path_.isEmpty() || failed_) return;
  Write(bytes);
}

void RawDataLog::Finish() {
  const QString path = Path();
  const bool current = path == path_ && !failed_ && file_.isOpen();
  Close();
  path_.clear();
  failed_ = false;
  const bool write = !path.isEmpty() && size_ > 0 && !current;
  struct Drop {
    RawDataLog* log;
    ~Drop() {
      log->spool_.reset();
      log->memory_.clear();
      log->size_ = 0;
    }
  } drop{this};
  if (!write) return;
  QSaveFile out(path);
  if (!out.open(QIODevice::WriteOnly)) WriteFailed(path, out.errorString());
  if (!CopyText(out) || !out.commit()) WriteFailed(path, out.errorString());
}
