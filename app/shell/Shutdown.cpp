/*
 * Closes the program in order. CloseRequested refuses while a file load, a link call or the
 * transmitter is busy: it stops the load and queues one retry of the close on a timer. Otherwise
 * it runs Form_Unload once. Form_Unload asks about the map, stops the timers, closes the links and
 * windows, writes every setting in a single flush, reports save failures and clears the in-memory
 * stores. While the unload runs, CloseGuard drops close events on the native window. Each step
 * runs inside Step, so one failure does not stop the steps after it.
 */
#include "shell/Shutdown.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <exception>

#include "core/MessageBox.h"
#include "core/SaveFailures.h"
#include "core/Settings.h"
#include "core/SettingsStore.h"
#include "map/MapDocuments.h"
#include "messaging/MessageView.h"
#include "links/AprsIsLink.h"
#include "links/GpsLink.h"
#include "links/RawDataWindows.h"
#include "links/TncLink.h"
#include "links/WxLink.h"
#include "shell/frmMain.h"
#include "stations/StationFileLoader.h"
#include "CaughtFailure.h"

namespace {

// Runs one step; a failure is told on stderr and passed over.
template <class F>
void Step(F&& body, kcommon::SourcePlace where = kcommon::SourcePlace::current()) {
  try {
    body();
  } catch (...) {
    // Every exception is caught and logged with the caller's source place.
    kcommon::LogCaughtFailure("a step of closing the program", where);
  }
}

// A close asked for while the unload runs is dropped before it reaches the
// window: Qt would take it as granted (the window is already closing) and
// tear the window down, ending the program, from inside the unload.
class CloseGuard : public QObject {
 public:
  CloseGuard(QWidget& form, const Shutdown& unload) : QObject(&form), form_(form), unload_(unload) {
    // The form's events are watched so that its Show can reveal the native window.
    form.installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched == &form_) {
      // The window exists once the form is shown; watch it from then on.
      if (e->type() == QEvent::Show && form_.windowHandle() && form_.windowHandle() != window_) {
        window_ = form_.windowHandle();
        window_->installEventFilter(this);
      }
      return false;
    }
    // Close events are dropped only while the unload is running; all others pass.
    if (watched == window_ && e->type() == QEvent::Close && unload_.Running()) {
      e->ignore();
      return true;
    }
    return false;
  }

 private:
  QWidget& form_;
  const Shutdown& unload_;
  QPointer<QWindow> window_;
};

}  // namespace

Shutdown::Shutdown(frmMain& form) : form_(form) {
  guard_ = new CloseGuard(form_, *this);
  // SaveMessageLists is a replaceable member; by default it saves the inbox when a message view
  // exists.
  SaveMessageLists = [this] {
    if (form_.Messages) form_.Messages->SaveInbox();
  };
}

Shutdown::~Shutdown() { delete guard_.data(); }

bool Shutdown::MustWait() const {
  if (form_.FileLoading) return true;
  if (form_.fileLoader && form_.fileLoader->aprsfl.InCall()) return true;
  // A link holder is busy while it is in a call or connecting.
  auto busy = [](const auto& holder) { return holder.InCall() || holder.Connecting(); };
  if (form_.tncLink && busy(form_.tncLink->aprs)) return true;
  if (form_.tcpLink && busy(form_.tcpLink->aprstcp)) return true;
  if (form_.gpsLink && busy(form_.gpsLink->gps)) return true;
  if (form_.wxLink && busy(form_.wxLink->wx)) return true;
  return form_.transmitter().Busy();
}

bool Shutdown::CloseRequested() {
  // Once an unload has finished, every later close is granted. During an unload, closes are
  // refused.
  if (done_) return true;
  if (running_) return false;
  if (MustWait()) {
    // A running load stops before its next line; the close comes back once
    // the work under way has returned.
    form_.StopFileLoading();
    // Only one retry is queued at a time; two close clicks during a load still queue one timer.
    if (!retryQueued_) {
      retryQueued_ = true;
      QPointer<frmMain> form(&form_);
      // The form is the timer's context, and the QPointer checks the form still exists before
      // calling close.
      QTimer::singleShot(RetryMs, &form_, [this, form] {
        retryQueued_ = false;
        if (form) form->close();
      });
    }
    return false;
  }
  running_ = true;
  const bool closing = Form_Unload();
  running_ = false;
  // done_ becomes true only if the unload went through. A declined map save leaves it false, so
  // the next close asks again.
  done_ = closing;
  return closing;
}

bool Shutdown::Form_Unload() {
  // A declined save returns before anything has been stopped.
  if (!AskToSaveMap()) return false;
  // Save failures collected before this close are discarded.
  TakeSaveFailures();  // only what this close meets is told
  Step([this] { form_.StopFileLoading(); });
  Step([this] {
    if (form_.intervalTimer) form_.intervalTimer->stop();
    if (form_.Timer1) form_.Timer1->stop();
  });
  CloseLinks();
  UnloadWindows();
  {
    // Every key of this exit reaches the settings file in one replacement.
    DeferSettingsFlush once;
    // Layout, store release and groups are saved before the single write inside this scope.
    SaveLayout();
    ReleaseStores();
    SaveGroups();
    WriteSettingsFile(once);
  }
  // Failures are told after the flush, so a failure of the settings file is among them.
  TellSaveFailures();
  Step([] {
    // The in-memory settings and histories are cleared only after they were written.
    AppSettings.RemoveAll();
    ServerHistory.RemoveAll();
    PortHistory.RemoveAll();
    FilterHistory.RemoveAll();
  });
  Step([this] { form_.mapDoc.SetMyRangeCircle(mapctl::Shape()); });
  Step([this] {
    // The active map is marked saved once the save question is behind it.
    if (mapctl::MapDocument* map = form_.mpCtrl->activeMap()) map->setSaved(true);
  });
  return true;
}

bool Shutdown::AskToSaveMap() {
  // When terminating_ is set, the save question is skipped.
  if (terminating_) return true;
  // Yes followed by a cancelled or failed save keeps the window open: the
  // map is not lost unasked.
  try {
    return form_.mapDocuments->SaveMapIfChanged();
  } catch (...) {
    kcommon::LogCaughtFailure("saving the map at exit");
    // A failure while saving the map is logged and the close goes on.
    return true;
  }
}

void Shutdown::CloseLinks() {
  // Each link closes in its own Step, so one failing close does not keep the others open.
  Step([this] { form_.gpsLink->Close(); });
  Step([this] { form_.tncLink->Close(); });
  Step([this] { form_.tcpLink->Close(); });
  Step([this] { form_.wxLink->Close(); });
}

void Shutdown::UnloadWindows() {
  // The raw-data windows are unloaded first so their logs are written. Then every other visible
  // top-level window except the main window and menus is closed.
  Step([this] { form_.RawData->UnloadAll(); });
  Step([this] {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (window == &form_ || !window->isVisible() || qobject_cast<QMenu*>(window)) continue;
      window->close();
    }
  });
}

void Shutdown::SaveLayout() {
  Step([this] {
    // A minimized window's geometry is not saved.
    if (form_.isMinimized()) return;
    SaveSingleSetting(layoutkeys::MainLeft, float(form_.OuterLeftTwips()));
    SaveSingleSetting(layoutkeys::MainTop, float(form_.OuterTopTwips()));
    SaveSingleSetting(layoutkeys::MainWidth, float(form_.OuterWidthTwips()));
    SaveSingleSetting(layoutkeys::MainHeight, float(form_.OuterHeightTwips()));
  });
  Step([this] {
    SaveBooleanSetting(layoutkeys::ShowTreeView, form_.bShowTreeView);
    SaveSingleSetting(layoutkeys::WindowSplit, float(form_.SplitPosition()));
  });
  Step([this] { RemoveAllTracks(form_.stores.TrackPins(), form_.stores.TrackLines()); });
}

void Shutdown::ReleaseStores() {
  Step([this] {
    // Every per-source store is cleared for each station source.
    for (const QString& source : kStationSources) {
      form_.stores.TrackPins()[source].clear();
      form_.stores.TrackLines()[source].clear();
      form_.stores.RangeCircles()[source].clear();
      TrackVisible[source].RemoveAll();
      form_.stores.PhgRanges()[source].clear();
      form_.stores.Stations()[source].clear();
    }
  });
}

void Shutdown::WriteSettingsFile(DeferSettingsFlush& once) {
  settingsFailure_.clear();
  try {
    once.Finish();
    return;
  } catch (const std::exception& e) {
    // The exception's text becomes the detail line of the recorded failure.
    settingsFailure_ = QString::fromUtf8(e.what());
  } catch (...) {
    settingsFailure_ = QStringLiteral("unknown failure");
  }
  NoteSaveFailure({QStringLiteral("The settings could not be saved to ") + CurrentSettingsStore().FileName() +
                       QStringLiteral("."),
                   settingsFailure_, QString()});
}

void Shutdown::TellSaveFailures() {
  const QList<SaveFailure> failures = TakeSaveFailures();
  if (failures.isEmpty()) return;
  // With terminating_ set, the failures go to stderr, one line each, instead of a message box.
  if (terminating_) {
    for (const SaveFailure& f : failures) std::fprintf(stderr, "%s\n", SaveFailureLine(f).toLocal8Bit().constData());
    std::fflush(stderr);
    return;
  }
  ShowMessage(&form_, SaveFailureText(failures));
}

void Shutdown::SaveGroups() {
  Step([this] {
    // The region is saved only while a map is active.
    if (form_.mpCtrl->activeMap()) SaveNumberSetting(layoutkeys::Region, form_.mpCtrl->region());
  });
  Step([this] {
    // The tracking flag is saved only once start-up step 25 has been done.
    if (form_.StartupStepDone(25))
      SaveBooleanSetting(layoutkeys::TrackStationPosition, vars::frmMain.bTrackStationPosition);
  });
  auto save = [](SettingsGroup group, void (*saver)()) {
    Step([group, saver] {
      // Each group's saver runs only if that group was loaded.
      if (SettingsGroupLoaded(group)) saver();
    });
  };
  save(SettingsGroup::Tracked, SaveTrackedStations);
  save(SettingsGroup::Filter, SaveFilterSettings);
  save(SettingsGroup::App, SaveSettings);
  save(SettingsGroup::Server, SaveServerSettings);
  Step([this] {
    // The message lists are saved only once start-up step 33 has been done and a saver is set.
    if (form_.StartupStepDone(33) && SaveMessageLists) SaveMessageLists();
  });
  save(SettingsGroup::Comm, SaveCommSettings);
  save(SettingsGroup::Gps, SaveGpsSettings);
  save(SettingsGroup::Unknown, SaveUnknownSettings);
  save(SettingsGroup::FileLoad, SaveFileLoadSettings);
}
