#pragma once

#include "core/DialogVars.h"
#include "core/Settings.h"
#include "core/SettingsStore.h"
#include "core/TextFile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

// A private program folder and settings file for each test, and empty
// program-wide tables and dialog variables.
class SettingsFixture : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    oldHome_ = qgetenv("KESTROVA_HOME");
    qputenv("KESTROVA_HOME", ProgramDir().toUtf8());
    ForgetUnreadableFiles();
    UseStoreFile(IniPath());
    ResetHolders();
  }
  void TearDown() override {
    UseSettingsStore(nullptr);
    qputenv("KESTROVA_HOME", oldHome_);
  }

  static void ResetHolders() {
    AppSettings.RemoveAll();
    ServerHistory.RemoveAll();
    PortHistory.RemoveAll();
    FilterHistory.RemoveAll();
    for (auto* t : {&FilterTexts.RF, &FilterTexts.TCP, &FilterTexts.FL, &TrackedStations.RF,
                    &TrackedStations.TCP, &TrackedStations.FL})
      t->RemoveAll();
    vars::ResetDialogVars();
  }

  QString ProgramDir() const { return dir_.path() + "/program"; }
  QString IniPath() const { return dir_.path() + "/Kestrova.ini"; }
  QString ProgramFile(const QString& name) const { return ProgramDir() + "/" + name; }

  void UseStoreFile(const QString& path) { UseSettingsStore(std::make_unique<SettingsStore>(path)); }

  // Closes the store and opens a copy of its file under a new name, so the
  // values come from the file on disk and not from any cache.
  void ReopenFromFile() {
    const QString current = CurrentSettingsStore().FileName();
    UseSettingsStore(nullptr);
    const QString copy = dir_.path() + QString("/copy%1.ini").arg(++copies_);
    ASSERT_TRUE(QFile::copy(current, copy));
    UseStoreFile(copy);
  }

  // A settings file written by hand: "[Settings]" and the given lines.
  void UseIniText(const QByteArray& lines) {
    const QString path = dir_.path() + QString("/hand%1.ini").arg(++copies_);
    WriteBytes(path, "[Settings]\n" + lines);
    UseStoreFile(path);
  }

  static void WriteBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  static QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return "<missing>";
    return f.readAll();
  }

  static QString Stored(const QString& key) { return CurrentSettingsStore().Read(key).value_or("<absent>"); }

  QTemporaryDir dir_;
  QByteArray oldHome_;
  int copies_ = 0;
};
