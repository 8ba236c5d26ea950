// The main window loaded in a temporary program folder, with helpers that
// feed reports through the window's own report sinks and answer message boxes.
#pragma once

#include <QAbstractButton>
#include <QMessageBox>
#include <QTemporaryDir>

#include <memory>

#include "ModalSequence.h"
#include "TestSupport.h"
#include "core/DialogVars.h"
#include "core/Settings.h"
#include "core/SettingsStore.h"
#include "shell/LinkTargets.h"
#include "shell/frmMain.h"
#include "stations/ReportSink.h"

// Fixture that loads the main window in a temporary program folder with its own settings file. It
// feeds reports through the window's report sinks.
class ListFixture : public testing::Test {
 protected:
  // The home folder and settings store are set before the window is built so that Form_Load uses
  // the temporary ones. The in-memory settings and dialog variables are cleared so nothing from an
  // earlier test carries over. The three add flags are set only after loading.
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    qputenv("KESTROVA_HOME", (dir_.path() + "/program").toUtf8());
    UseSettingsStore(std::make_unique<SettingsStore>(dir_.path() + "/Kestrova.ini"));
    CurrentSettingsStore().SaveSetting(QStringLiteral("Region"), QStringLiteral("1"));
    AppSettings.RemoveAll();
    vars::ResetDialogVars();
    w_ = std::make_unique<frmMain>();
    w_->Form_Load();
    ASSERT_FALSE(w_->StartupFailed());
    vars::commDialog.bAddRFSymbol = true;
    vars::frmTcp.bAddTCPSymbol = true;
    vars::frmImport.bFLAdd = true;
  }
  void TearDown() override {
    // The window is destroyed before the settings store it was loaded with is removed.
    w_.reset();
    UseSettingsStore(nullptr);
  }

  frmMain& w() { return *w_; }
  mapctl::MapDocument& map() { return w_->mpCtrl->map(); }
  // One sink per source, made on first use and kept in sinks_, so later reports from the same
  // source share it.
  ReportSink& Sink(const QString& source) {
    auto& s = sinks_[source];
    if (!s) s = std::make_unique<ReportSink>(ReportSourceRow(source), MainWindowReportTargets(w()));
    return *s;
  }
  void Pos(const QString& source, const QString& call, double lat, double lon) {
    const std::string c = call.toStdString();
    Sink(source).ReportPos(c, "APRS", "", lat, lon, "Car", "");
  }
  void Phg(const QString& source, const QString& call, double lat, double lon) {
    const std::string c = call.toStdString();
    Sink(source).ReportDataExt(c, "APRS", lat, lon, 25, 20, 3, "");
  }
  void Status(const QString& source, const QString& call) {
    const std::string c = call.toStdString();
    Sink(source).ReportStatus(c, "APRS", "", -1000, -1000, "on the air");
  }
  // Selects the node and answers the next message box with `button`.
  void Select(const QString& key) { w().tvStationList->setCurrentItem(w().tvStationList->Node(key)); }
  // Registers a press of button on the next modal; the caller owns the returned answer.
  static std::unique_ptr<ModalAnswer> Answer(QMessageBox::StandardButton button) {
    return std::make_unique<ModalAnswer>(Press(button));
  }
  QString Text(const QString& key) {
    // Folder counts are flushed first so that a folder's text shows its current count.
    w().tvStationList->FlushFolderCounts();
    const StationTreeItem node = w().tvStationList->Node(key);
    return node ? node.text(0) : QStringLiteral("<none>");
  }

  QTemporaryDir dir_;
  std::unique_ptr<frmMain> w_;
  QHash<QString, std::shared_ptr<ReportSink>> sinks_;
};
