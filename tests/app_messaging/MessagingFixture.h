/*
 * Sets up, for each messaging test, a main window loaded against a settings file and program
 * folder in a fresh temporary directory, with transmission and sound playback replaced by
 * recorders. SetUp points the environment and the settings store at that directory, resets dialog
 * and message-window state, installs the recording player and only then builds the window.
 * TearDown destroys the window first, then clears MainForm, the sound player and the settings
 * store. Load replaces the traffic object's Transmit and Now hooks, so tests read outgoing packets
 * from sent, force failures with failTransmit, run code mid-send with duringTransmit and set the
 * clock through now.
 */
#pragma once
// A loaded main window with a private settings file and program folder, a
// recording transmitter and a recording sound player.

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <memory>
#include <stdexcept>
#include <utility>

#include "TestSupport.h"
#include "core/DialogVars.h"
#include "core/Settings.h"
#include "core/SettingsStore.h"
#include "core/Sound.h"
#include "messaging/MessageRows.h"
#include "messaging/MessageTraffic.h"
#include "messaging/MessageVars.h"
#include "messaging/MessageView.h"
#include "messaging/frmMessage.h"
#include "shell/frmMain.h"

// Records the sounds that would have played.
class RecordingSoundPlayer : public SoundPlayer {
 public:
  // The list is not owned; it must outlive the player, as the fixture's sounds member does.
  explicit RecordingSoundPlayer(QStringList* played) : played_(played) {}
  void Play(const QString& path) override { played_->append(path); }

 private:
  QStringList* played_;
};

class MessagingTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    qputenv("KESTROVA_HOME", (dir_.path() + "/program").toUtf8());
    UseSettingsStore(std::make_unique<SettingsStore>(dir_.path() + "/Kestrova.ini"));
    CurrentSettingsStore().SaveSetting("Region", "1");
    AppSettings.RemoveAll();
    vars::ResetDialogVars();
    vars::frmMessage = frmMessageVars();
    UseSoundPlayer(std::make_unique<RecordingSoundPlayer>(&sounds));
    NewWindow();
  }
  // A fresh loaded main window in place of the old one.
  void NewWindow() {
    // MainForm is set before Load, so it already names this window while the window loads.
    w = std::make_unique<frmMain>();
    MainForm = w.get();
    Load(*w);
  }
  void TearDown() override {
    w.reset();
    MainForm = nullptr;
    UseSoundPlayer(nullptr);
    UseSettingsStore(nullptr);
  }

  void Load(frmMain& form) {
    form.Form_Load();
    // These values are set after Form_Load, so they replace whatever the load put in AppSettings.
    AppSettings.Set("Call", "N0CALL");
    AppSettings.Set("Path", "WIDE2-2");
    AppSettings.Set("Dest", "APK440");
    // A failed transmit records nothing, still runs the one-shot duringTransmit hook, then reports
    // the result through done.
    form.Traffic->Transmit = [this](const MessagePacket& p, std::function<void(bool)> done) {
      if (!failTransmit) sent.append(p);
      // What the event loop serves while the links are written, once.
      if (auto during = std::exchange(duringTransmit, nullptr)) during();
      // done is called after the hook, so whatever the hook did happened while the send was still
      // pending.
      done(!failTransmit);
    };
    // Now returns the fixture's now, so a test moves the clock by assigning to it.
    form.Traffic->Now = [this] { return now; };
  }

  MessageTraffic& traffic() { return *w->Traffic; }
  MessageView& boxes() { return *w->Messages; }
  QTreeWidget& inbox() { return *w->lists.lvMessageList(); }
  QTreeWidget& sentList() { return *w->lists.lvSentList(); }
  QString Node(const QString& key) { return w->lists.tvMessageBoxes()->Node(key)->text(0); }
  QStringList Row(QTreeWidget& list, int i) { return MessageRowCells(list.topLevelItem(i)); }
  bool Bold(QTreeWidget& list, int i) { return IsMessageRowBold(list.topLevelItem(i)); }

  // source comes before call; the tests pass RF, TCP or FL for it, and the defaults give
  // destination APRS via WIDE1-1.
  void Receive(const QString& source, const QString& call, const QString& recipient,
               const QString& text, const QString& id, const QString& dest = "APRS",
               const QString& via = "WIDE1-1") {
    traffic().ReportAprsMsg(source, call, dest, via, recipient, text, id);
  }

  QTemporaryDir dir_;
  std::unique_ptr<frmMain> w;
  QList<MessagePacket> sent;
  QStringList sounds;
  bool failTransmit = false;
  std::function<void()> duringTransmit;
  QDateTime now = QDateTime(QDate(2026, 12, 14), QTime(22, 0));
};
