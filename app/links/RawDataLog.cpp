/*
 * Keeps the whole text of a run in a spool file, or in memory when no spool can be made, and
 * mirrors it into the log file a setting names. Sync first replaces that file with the whole text,
 * and after that appends what it lacks. written_ counts the bytes the file holds and size_ the
 * bytes spooled; the two are equal while the file is in step. After a failure only Flush retries,
 * one chunk at a time, and Finish writes everything or throws.
 */
#include "links/RawDataLog.h"

#include "core/RuntimeError.h"
#include "core/Settings.h"
#include "core/TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace {

const QByteArray kLineEnd = QByteArrayLiteral("\r\n");
constexpr qint64 kChunk = 1 << 20;
// What a retry after a failure writes at most before the exit.
constexpr qint64 kRetryChunk = 64 * 1024;

[[noreturn]] void WriteFailed(const QString& path, const QString& why) {
  // The error number tells a missing folder (kErrPathNotFound) apart from one that exists but
  // refused the write (kErrPathFileAccess).
  const int number = QFileInfo(path).absoluteDir().exists() ? kErrPathFileAccess : kErrPathNotFound;
  throw RuntimeError(number, (QStringLiteral("Cannot write ") + path + QStringLiteral(": ") + why).toStdString());
}

}  // namespace

RawDataLog::RawDataLog(QString settingKey) : key_(std::move(settingKey)) {}

RawDataLog::~RawDataLog() { Close(); }

QString RawDataLog::Path() const { return AppSettings.Item(key_); }

void RawDataLog::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void RawDataLog::Retarget(const QString& path) {
  Close();
  path_ = path;
  replaced_ = false;
  written_ = 0;
  failure_.clear();
}

void RawDataLog::Spool(const QByteArray& bytes) {
  size_ += bytes.size();
  // A spool is tried only while memory holds nothing, so once the text has moved to memory it
  // stays there.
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
    // The spool may hold part of this write; cutting back to the size before it leaves only the
    // earlier text, and the whole bytes are then added.
    memory_.truncate(size_ - bytes.size());
    spool_.reset();
  }
  memory_ += bytes;
}

int RawDataLog::CopyText(int fd) {
  for (qint64 from = 0; from < size_; from += kChunk) {
    const QByteArray chunk = TextAt(from, std::min(kChunk, size_ - from));
    if (chunk.isEmpty()) return EIO;  // the spool could not be read back
    if (const int error = WriteAllBytes(fd, chunk)) return error;
  }
  return 0;
}

QByteArray RawDataLog::TextAt(qint64 from, qint64 count) {
  if (!spool_) return memory_.mid(from, count);
  spool_->flush();
  // The read moves the spool position; seeking back to the end keeps later Spool writes appending.
  const qint64 end = spool_->pos();
  QByteArray text;
  if (spool_->seek(from)) text = spool_->read(count);
  spool_->seek(end);
  return text;
}

QByteArray RawDataLog::WholeText() { return TextAt(0, size_); }

void RawDataLog::Failed(const QString& reason) {
  failure_ = reason.isEmpty() ? QStringLiteral("unknown failure") : reason;
  // told_ is never cleared, so OnFirstFailure runs at most once for this log.
  if (told_) return;
  told_ = true;
  if (OnFirstFailure) OnFirstFailure(path_, failure_);
}

bool RawDataLog::Replace() {
  if (const int error = ReplaceFile(path_, [this](int fd) { return CopyText(fd); })) {
    Failed(qt_error_string(error));
    return false;
  }
  // The file is opened without O_APPEND because WriteAtEnd places each write at offset written_
  // itself.
  fd_ = ::open(QFile::encodeName(path_).constData(), O_WRONLY | O_CLOEXEC);
  if (fd_ < 0) {
    Failed(qt_error_string(errno));
    return false;
  }
  replaced_ = true;
  written_ = size_;
  return true;
}

bool RawDataLog::WriteAtEnd(const QByteArray& chunk) {
  qint64 done = 0;
  int error = 0;
  while (done < chunk.size()) {
    const ssize_t n = ::pwrite(fd_, chunk.constData() + done, size_t(chunk.size() - done), off_t(written_ + done));
    // An interrupted call is retried; a call that writes nothing is taken as a full disk.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : ENOSPC;
      break;
    }
    done += n;
  }
  if (done == chunk.size()) {
    written_ += done;
    return true;
  }
  // Keeps the whole lines that went in and cuts off the rest.
  const qsizetype lineEnd = done > 0 ? chunk.lastIndexOf('\n', done - 1) : -1;
  // Example: for the chunk "AB\r\nCD\r\n" with 5 bytes written, the newline is found at 3, so 4
  // bytes are kept and the file is truncated there.
  written_ += lineEnd < 0 ? 0 : lineEnd + 1;
  while (::ftruncate(fd_, off_t(written_)) < 0 && errno == EINTR) {
  }
  Failed(qt_error_string(error));
  return false;
}

bool RawDataLog::AppendMissing(bool whole) {
  while (written_ < size_) {
    // A full catch-up goes 1 MiB at a time until the file holds everything; a retry writes one 64
    // KiB chunk and returns true even if more is still missing.
    const QByteArray chunk = TextAt(written_, std::min(whole ? kChunk : kRetryChunk, size_ - written_));
    if (chunk.isEmpty()) {
      Failed(QStringLiteral("the text of the run could not be read back"));
      return false;
    }
    if (!WriteAtEnd(chunk)) return false;
    if (!whole) break;
  }
  return true;
}

bool RawDataLog::Sync(bool whole) {
  if (path_.isEmpty()) return true;
  const bool ok = replaced_ ? AppendMissing(whole) : Replace();
  // failure_ stays set until the file holds every byte, so Append keeps leaving the catch-up to
  // Flush.
  if (ok && written_ == size_) failure_.clear();
  return ok;
}

void RawDataLog::Flush() {
  if (spool_) spool_->flush();
  if (!failure_.isEmpty()) Sync(false);
}

void RawDataLog::Append(const QString& line) {
  const QByteArray bytes = line.toUtf8() + kLineEnd;
  Spool(bytes);
  const QString path = Path();
  if (path != path_) Retarget(path);
  // After a failure the file is brought up to date at the next flush.
  if (!failure_.isEmpty()) return;
  // On the fast path the file held everything before this line, so only the line is written;
  // otherwise Sync replaces a new target or catches up.
  if (replaced_ && written_ + bytes.size() == size_)
    WriteAtEnd(bytes);
  else
    Sync(false);
}

void RawDataLog::Finish() {
  const QString path = Path();
  if (path != path_) Retarget(path);
  told_ = true;  // a failure now is told by the caller
  const bool ok = path.isEmpty() || size_ == 0 || Sync(true);
  // The reason is read here because Retarget clears it.
  const QString reason = failure_;
  Retarget(QString());
  spool_.reset();
  memory_.clear();
  size_ = 0;
  if (!ok) WriteFailed(path, reason);
}
