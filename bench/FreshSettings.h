#pragma once
// A window of the benchmarks on settings and a program folder of their own,
// with silent sounds.

#include <QDir>
#include <QTemporaryDir>

#include <memory>

#include "core/DialogVars.h"
#include "core/Settings.h"
#include "core/SettingsStore.h"
#include "core/Sound.h"

class Silent : public SoundPlayer {
 public:
  void Play(const QString&) override {}
};

// A program folder and settings of their own in `dir`, silent sounds.
inline void UseFreshSettings(const QTemporaryDir& dir) {
  qputenv("KESTROVA_HOME", (dir.path() + "/program").toUtf8());
  QDir().mkpath(dir.path() + "/program");
  UseSettingsStore(std::make_unique<SettingsStore>(dir.path() + "/Kestrova.ini"));
  CurrentSettingsStore().SaveSetting(QStringLiteral("Region"), QStringLiteral("1"));
  AppSettings.RemoveAll();
  vars::ResetDialogVars();
  UseSoundPlayer(std::make_unique<Silent>());
}
