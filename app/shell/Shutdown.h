#pragma once
// The main window's unload: the save-map question, closing every link,
// unloading the other windows and saving the layout, every setting and list.
//
// Each step runs on its own: a failing step is passed over and the next one
// runs, so a bad map save or a failing saver never leaves links open or
// settings unsaved. A close asked for while a station file loads or an engine
// call is under way is taken up once that has returned; a close asked for
// while the unload runs (inside one of its nested event loops) is ignored, on
// every path (the window manager, File > Close, the accessibility interface).
//
// An end asked for from outside (a terminating signal) does not ask about the
// map: the map is not saved, everything else is closed and saved as usual.
//
// Files that cannot be written (a full disk, a folder that went read-only):
// the settings, the lists, the message files and the raw-data logs are told
// together once everything was tried: in a box naming each file, the reason
// and the data lost with it, or one stderr line each when the end came from
// outside; the program then ends with a failure status.

#include <QPointer>
#include <QString>

#include <functional>

class DeferSettingsFlush;
class QObject;
class frmMain;

class Shutdown {
 public:
  explicit Shutdown(frmMain& form);
  ~Shutdown();
  Shutdown(const Shutdown&) = delete;
  Shutdown& operator=(const Shutdown&) = delete;

  // The window's close handler: true when the window may close (the unload
  // ran), false to keep it open (cancelled, running, or put off).
  bool CloseRequested();
  // Runs the unload itself. False when the operator cancelled at the map
  // question: nothing was closed or saved.
  bool Form_Unload();

  bool Running() const { return running_; }
  // Why the settings could not be written at the last unload; empty when
  // they were.
  const QString& SettingsFailure() const { return settingsFailure_; }
  bool Done() const { return done_; }
  // From now on the unload does not ask about the map and leaves it unsaved.
  void Terminate() { terminating_ = true; }
  // How long a put-off close waits before it asks again, ms.
  int RetryMs = 50;

  // Seam: writes the inbox and sent files.
  std::function<void()> SaveMessageLists;

 private:
  bool MustWait() const;
  bool AskToSaveMap();
  void CloseLinks();
  void UnloadWindows();
  void SaveLayout();
  void ReleaseStores();
  void SaveGroups();
  void WriteSettingsFile(DeferSettingsFlush& once);
  void TellSaveFailures();

  frmMain& form_;
  QPointer<QObject> guard_;  // drops closes while the unload runs
  QString settingsFailure_;
  bool running_ = false;
  bool done_ = false;
  bool retryQueued_ = false;
  bool terminating_ = false;
};
