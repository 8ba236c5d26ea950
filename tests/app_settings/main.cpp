// Runs the settings tests with every per-user location inside a private
// temporary folder, so the user's own settings and files are never touched.

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  QTemporaryDir home;
  if (!home.isValid()) return 2;
  qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
  qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
  qputenv("KESTROVA_HOME", (home.path() + "/program").toUtf8());
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home.path() + "/config");
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
