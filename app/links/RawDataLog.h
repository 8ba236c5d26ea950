#pragma once
// The log file of a raw-data window, written as lines arrive.
//
// The file is the one named by a setting ("TNCLog", "TCPLog"); empty means no
// log. At the first line of the run it is replaced (a file written beside it,
// then renamed over it) by the text so far, and every later line is appended
// at once, so the file holds the window's text (each line followed by CR LF)
// and a crash loses nothing. When the setting names another file during the
// run, that file is replaced the same way. No file is touched before the
// first line.
//
// A write that fails (a full disk) never leaves the file shorter than it was
// nor ends it on a cut line: a failed replacement leaves the old file as it
// was, a failed append is cut back to the last whole line. The lines not yet
// in the file are written when a later write succeeds. The first failure of
// the run is told through OnFirstFailure.
//
// The whole text of the run is kept in a private spool file (owner-only,
// removed with the log), not in memory.

#include <QByteArray>
#include <QString>
#include <QTemporaryFile>

#include <functional>
#include <memory>

class RawDataLog {
 public:
  explicit RawDataLog(QString settingKey);
  ~RawDataLog();
  RawDataLog(const RawDataLog&) = delete;
  RawDataLog& operator=(const RawDataLog&) = delete;

  // The file the setting names now ("" = none).
  QString Path() const;

  // Adds one line to the text and logs it.
  void Append(const QString& line);
  // Pushes buffered spool bytes to disk; after a failed write, tries again to
  // bring the file up to date.
  void Flush();
  // The whole text, each line followed by CR LF.
  QByteArray WholeText();
  bool Empty() const { return size_ == 0; }

  // At exit: makes sure the file named by the setting holds the whole text,
  // unless the setting or the text is empty. Closes the log and drops the
  // spool. Throws RuntimeError (naming the file and the reason) when the
  // file cannot be brought up to date; it then holds what it held before.
  void Finish();

  // The first failed write of the run: the file and the system's reason.
  std::function<void(const QString& path, const QString& reason)> OnFirstFailure;

 private:
  void Close();
  // Writes to `path` from now on ("" = none); it is replaced at its first
  // write.
  void Retarget(const QString& path);
  // Brings the file up to date; `whole` writes every missing byte, else one
  // chunk at most. False on a failure.
  bool Sync(bool whole);
  bool Replace();
  bool AppendMissing(bool whole);
  // Writes the bytes after the text the file holds; a failure cuts the file
  // back to its last whole line.
  bool WriteAtEnd(const QByteArray& bytes);
  void Failed(const QString& reason);
  // Writes the whole text to the descriptor: 0, or the errno of the call that failed.
  int CopyText(int fd);
  QByteArray TextAt(qint64 from, qint64 count);
  void Spool(const QByteArray& bytes);

  QString key_;
  QString path_;          // the file being written, "" = none
  int fd_ = -1;           // path_ open for appending
  bool replaced_ = false; // path_ was replaced this run
  qint64 written_ = 0;    // bytes of the text the file holds
  QString failure_;       // the reason of the last failed write, "" while in step
  bool told_ = false;
  std::unique_ptr<QTemporaryFile> spool_;
  QByteArray memory_;     // the text when no spool file could be made
  qint64 size_ = 0;
};
