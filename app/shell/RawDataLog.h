#pragma once
// The log file of a raw-data window, written as lines arrive.
//
// The file is the one named by a setting ("TNCLog", "TCPLog"); empty means no
// log. It is replaced at the first line of the run and every later line is
// appended and flushed at once, so the file always holds the window's text
// (each line followed by CR LF) and a crash loses nothing. When the setting
// names another file during the run, that file starts over with the whole
// text so far. No file is touched before the first line.

#include <QFile>
#include <QString>

#include <functional>

class RawDataLog {
 public:
  explicit RawDataLog(QString settingKey);
  ~RawDataLog();
  RawDataLog(const RawDataLog&) = delete;
  RawDataLog& operator=(const RawDataLog&) = delete;

  const QString& SettingKey() const { return key_; }
  // The file the setting names now ("" = none).
  QString Path() const;

  // Logs one line that was just added to the text. `wholeText` gives the
  // whole text including that line, each line followed by CR LF; it is called
  // only when a file starts over. A failing file is not retried before Finish.
  void Append(const QString& line, const std::function<QString()>& wholeText);

  // At exit: makes sure the file named by the setting holds `text`, unless the
  // setting or the text is empty. Closes the log. Throws RuntimeError when the
  // file cannot be written.
  void Finish(const QString& text);

 private:
  void Close();
  bool Write(const QByteArray& bytes);

  QString key_;
  QString path_;        // the file being written, "" = none
  QFile file_;
  bool failed_ = false; // writing path_ failed
};
