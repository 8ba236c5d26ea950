// The main window on a private session bus with the real servers, for tests
// of the links and of what arrives through them.
//
//   class MyTest : public applinks::MainWindowOnBus {};
//   TEST_F(MyTest, Something) {
//     Store("Call", "N0CALL");              // a setting, before Load()
//     WriteProgramFile("tncsettings.txt", "A\r\nB\r\n");
//     Load();                               // frmMain created, Form_Load run
//     AnswerNextModal([](QWidget* w) { ... });
//     w->mnuConnect->trigger();
//     ASSERT_TRUE(WaitFor([&] { return Panel(1) == "..."; }));
//     EXPECT_EQ(sound->played, QStringList{...});
//   }
//
// Each test has its own program folder and settings file; the sound seam is
// a recorder; the main window is destroyed after the test.
#pragma once

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <functional>
#include <memory>
#include <ostream>

#include <gtest/gtest.h>

#include "app_mainwindow/TestSupport.h"
#include "bus/PrivateBus.h"
#include "core/DialogVars.h"
#include "core/Settings.h"
#include "core/SettingsStore.h"
#include "core/Sound.h"
#include "messaging/frmMessage.h"
#include "links/AprsIsLink.h"
#include "links/TncLink.h"
#include "shell/frmMain.h"


namespace applinks {

// The private bus the test main started (servers registered).
extern kbustest::PrivateBus* gBus;

// The sound seam of the tests: records what would have played.
class RecordingSound : public SoundPlayer {
 public:
  void Play(const QString& path) override { played << path; }
  QStringList played;
};

using ktest::WaitFor;

// Serves events for `ms` milliseconds.
inline void Serve(int ms) {
  WaitFor([] { return false; }, ms);
}

// Answers the next modal window that opens (a dialog or a message box) from
// the event loop that runs it; the bus tests wait up to ten seconds.
using ::ModalAnswer;

class MainWindowOnBus : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(gBus, nullptr) << "no private bus";
    ASSERT_TRUE(dir_.isValid());
    QDir().mkpath(ProgramFolder());
    qputenv("KESTROVA_HOME", ProgramFolder().toUtf8());
    UseSettingsStore(std::make_unique<SettingsStore>(dir_.path() + "/Kestrova.ini"));
    AppSettings.RemoveAll();
    vars::ResetDialogVars();
    vars::frmMessage = frmMessageVars();  // as at program start: messages from 1
    Store("Region", "1");  // no region question
    auto recorder = std::make_unique<RecordingSound>();
    sound = recorder.get();
    UseSoundPlayer(std::move(recorder));
  }

  void TearDown() override {
    w.reset();
    answers_.clear();
    UseSoundPlayer(nullptr);
    UseSettingsStore(nullptr);
    MainForm = nullptr;
  }

  // A stored setting, read by the next Load().
  void Store(const QString& key, const QString& value) {
    CurrentSettingsStore().SaveSetting(key, value);
  }

  QString ProgramFolder() const { return dir_.path() + "/program"; }
  QString ProgramFile(const QString& name) const { return ProgramFolder() + "/" + name; }
  void WriteProgramFile(const QString& name, const QByteArray& bytes) const {
    QFile f(ProgramFile(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
  }

  // Creates the main window and runs its load (with the auto-connects).
  void Load() {
    w = std::make_unique<frmMain>();
    MainForm = w.get();
    w->Form_Load();
  }

  // Answers the next modal window; the answer lives until the test ends.
  ModalAnswer* AnswerNextModal(std::function<void(QWidget*)> act) {
    answers_.push_back(std::make_unique<ModalAnswer>(std::move(act), 10000));
    return answers_.back().get();
  }

  QString Panel(int index) const { return w->sbStatusBar->PanelText(index); }

  // Writes `line` to the APRS server through the window's engine object: it
  // arrives after everything the window wrote there before.
  bool WriteToServerAfterTheWindow(const QString& line) {
    return w->tcpLink->aprstcp.Call([&line](kbus::Aprsparser& o) { o.WriteToServer(line); });
  }

  // Sends a message through the compose dialog ("Send &Message..."), on the
  // radio links when `radio`, else on APRS-IS.
  void ComposeMessage(const QString& to, const QString& text, bool radio) {
    AnswerNextModal([to, text, radio](QWidget* modal) {
      auto* d = qobject_cast<frmMessage*>(modal);
      ASSERT_NE(d, nullptr);
      d->txtTo->setText(to);
      d->txtMessage->setText(text);
      d->chkRF->setChecked(radio);
      d->chkTCP->setChecked(!radio);
      d->OK_Click();
    });
    w->lists.mnuSendMessage()->trigger();
  }

  // Feeds the lines through the TNC link's engine object, as if heard on air.
  void FeedTnc(const QStringList& lines) {
    TncLink::Holder& aprs = w->tncLink->aprs;
    if (!aprs.Holds()) aprs.Create();
    for (const QString& line : lines)
      ASSERT_TRUE(aprs.Call([&](kbus::Aprsparser& o) { o.FeedPacket(line); }));
  }

  std::unique_ptr<frmMain> w;
  RecordingSound* sound = nullptr;

 private:
  QTemporaryDir dir_;
  std::vector<std::unique_ptr<ModalAnswer>> answers_;
};

}  // namespace applinks
