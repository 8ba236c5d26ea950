// Runs a test program of the main program in a QApplication (offscreen unless
// told otherwise) with every per-user location inside a private temporary
// folder.
#pragma once

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <unistd.h>

#include <gtest/gtest.h>

inline int RunAppTests(int argc, char** argv) {
  QTemporaryDir home;
  if (!home.isValid()) return 2;
  qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
  qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
  qputenv("KESTROVA_HOME", (home.path() + "/program").toUtf8());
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
