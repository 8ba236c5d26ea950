// Runs a test program of the main program in a QApplication (offscreen unless
// told otherwise) with every per-user location inside a private temporary
// folder.
#pragma once

#include <QApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <unistd.h>

#include <gtest/gtest.h>

// `fixedScreen`: offscreen, one screen of 1920 x 1200 at 96 dpi, room for
// every stored geometry the tests use.
inline int RunAppTests(int argc, char** argv, bool fixedScreen = false) {
  QTemporaryDir home;
  if (!home.isValid()) return 2;
  qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
  qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
  qputenv("KESTROVA_HOME", (home.path() + "/program").toUtf8());
  if (fixedScreen &&
      (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || qgetenv("QT_QPA_PLATFORM") == "offscreen")) {
    const QString config = home.path() + "/offscreen.json";
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) return 2;
    file.write(R"({"screens": [{"name": "test", "x": 0, "y": 0, "width": 1920, "height": 1200,)"
               R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toUtf8());
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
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
