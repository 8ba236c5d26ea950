// Runs the main-window tests in a QApplication with every per-user location
// inside a private temporary folder.

#include <QApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <unistd.h>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  QTemporaryDir home;
  if (!home.isValid()) return 2;
  qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
  qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
  qputenv("KESTROVA_HOME", (home.path() + "/program").toUtf8());
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || qgetenv("QT_QPA_PLATFORM") == "offscreen") {
    // One screen of 1920 x 1200 at 96 dpi, room for every stored geometry the tests use.
    const QString config = home.path() + "/offscreen.json";
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) return 2;
    file.write(R"({"screens": [{"name": "test", "x": 0, "y": 0, "width": 1920, "height": 1200,)"
               R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toUtf8());
  }
  if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  QCoreApplication::setOrganizationName("Kestrova");
  QCoreApplication::setApplicationName("Kestrova");
  QSettings::setDefaultFormat(QSettings::IniFormat);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home.path() + "/config");
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
