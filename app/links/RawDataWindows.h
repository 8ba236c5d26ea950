#pragma once
// The raw-data windows "TNC Data" and "TCP Data": every raw line of the radio
// link, and of the APRS-IS link while "LogTcpData" is true, is appended to
// one of them, hidden or not, and logged to the file named by "TNCLog" or
// "TCPLog" as it arrives (RawDataLog). The whole text is kept on disk; the
// box shows the newest lines.

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>

#include "links/RawDataLog.h"

class QPlainTextEdit;

// One raw-data window: a read-only text box showing the newest lines.
class RawDataWindow : public QWidget {
  Q_OBJECT
 public:
  // `logKey` names the log file setting; `failureText` starts the message
  // shown when the log cannot be saved at exit.
  RawDataWindow(QWidget* owner, const QString& name, const QString& caption, const QString& logKey,
                const QString& failureText);
  ~RawDataWindow() override;

  // Lines the box keeps (older ones stay in the log's text).
  static constexpr int kBoxLines = 5000;

  // Logs one line; the box gets the lines of a burst at once, on the next
  // event-loop turn while shown (caret at the end), or when next shown.
  void Append(const QString& line);
  // Puts waiting lines into the box now (when shown).
  void FlushPending();
  // The whole text, each line followed by CR LF ("" while empty).
  QString Text();
  qsizetype LineCount() const { return lines_; }
  QPlainTextEdit* Box() const { return box_; }
  RawDataLog& Log() { return log_; }

  // Exit: writes the log when its setting and the text are not empty (a
  // failure is noted as "Failed to save ... log to " & path, with the
  // reason, for the close to tell), then closes the window.
  void Unload();

  // Called when the operator closes the window, which only hides it.
  std::function<void()> OnClosedByOperator;

 protected:
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  void Layout();
  void Fill();

  QPlainTextEdit* box_ = nullptr;
  RawDataLog log_;
  QString failureText_;
  qsizetype lines_ = 0;
  QStringList pending_;      // newest lines not yet in the box
  bool pendingFull_ = false; // pending_ dropped lines: it replaces the box
  bool boxFilled_ = false;
  bool atEnd_ = true;  // the box shows its last line: it stays there as its layout changes
  QTimer flush_;
  bool unloading_ = false;
};

class frmTnc : public RawDataWindow {
  Q_OBJECT
 public:
  explicit frmTnc(QWidget* owner);
  QPlainTextEdit* txtTNCData = nullptr;
  void AddTNCData(const QString& sTNCData) { Append(sTNCData); }
};

class frmTcpData : public RawDataWindow {
  Q_OBJECT
 public:
  explicit frmTcpData(QWidget* owner);
  QPlainTextEdit* txtTCPData = nullptr;
  void AddTCPData(const QString& sTCPData) { Append(sTCPData); }
};

// "LogTcpData" read as a Boolean; a value that does not convert is False.
bool LogTcpDataOn();

// The two windows of the main window, loaded (hidden) on first use.
class RawDataWindows {
 public:
  explicit RawDataWindows(QWidget* owner);
  ~RawDataWindows();
  RawDataWindows(const RawDataWindows&) = delete;
  RawDataWindows& operator=(const RawDataWindows&) = delete;

  // The windows, loading them when needed.
  frmTnc* Tnc();
  frmTcpData* TcpData();
  bool TncLoaded() const { return tnc_ != nullptr; }
  bool TcpDataLoaded() const { return tcp_ != nullptr; }

  // A raw line of the radio link: always appended.
  void TncRawData(const QString& line) { Tnc()->AddTNCData(line); }
  // A raw line of the APRS-IS link: appended only while "LogTcpData" is true.
  void TcpRawData(const QString& line) {
    if (LogTcpDataOn()) TcpData()->AddTCPData(line);
  }

  // The View menu's toggles: hide a visible window, else show it. Return
  // whether it is now visible (the menu item's check mark).
  bool ToggleTnc();
  bool ToggleTcpData();

  // Exit: unloads the loaded windows, each writing its log; a log that
  // cannot be written is noted (NoteSaveFailure).
  void UnloadAll();

  // Called when the operator closes a window (the main window unchecks its
  // View menu item).
  std::function<void()> OnTncClosed, OnTcpDataClosed;

 private:
  bool Toggle(RawDataWindow* w);
  // Tells the first failed write of the window's log in a box that waits
  // for no answer ("LogFailureBox").
  void WatchLog(RawDataWindow* w);

  QWidget* owner_;
  QPointer<frmTnc> tnc_;
  QPointer<frmTcpData> tcp_;
};
