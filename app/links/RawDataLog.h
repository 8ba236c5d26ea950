#pragma once
// The log file of a raw-data window, written as lines arrive.
//
// The file is the one named by a setting ("TNCLog", "TCPLog"); empty means no
// log. It is replaced at the first line of the run and every later line is
// appended and flushed at once, so the file always holds the window's text
// (each line followed by CR LF) and a crash loses nothing. When the setting
// names another file during the run, that file starts over with the whole
// text so far. No file is touched before the first line.
//
// The whole text of the run is kept in a private spool file (owner-only,
// removed with the log), not in memory.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryFile>

#include <memory>

class RawDataLog {
 public:
  explicit RawDataLog(QString settingKey);
  ~RawDataLog();
  RawDataLog(const RawDataLog&) = delete;
  RawDataLog& operator=(const RawDataLog&) = delete;

  const QString& SettingKey() const { return key_; }
  // The file the setting names now ("" = none).
  QString Path() const;

  // Adds one line to the text and logs it. A failing file is not retried
  // before Finish.
  void Append(const QString& line);
  // Pushes buffered spool bytes to disk.
  void Flush();
  // The whole text, each line followed by CR LF.
  QByteArray WholeText();
  bool Empty() const { return size_ == 0; }

  // At exit: makes sure the file named by the setting holds the whole text,
  // unless the setting or the text is empty. Closes the log and drops the
  // spool. Throws RuntimeError when the file cannot be written.
  void Finish();

 private:
  void Close();
  bool Write(const QByteArray& bytes);
  bool CopyText(QIODevice& to);
  void Spool(const QByteArray& bytes);

  QString key_;
  QString path_;        // the file being written, "" = none
  QFile file_;
  bool failed_ = false; // writing path_ failed
  std::unique_ptr<QTemporaryFile> spool_;
  QByteArray memory_;   // the text when no spool file could be made
  qint64 size_ = 0;
};
