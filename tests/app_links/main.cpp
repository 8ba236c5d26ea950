// Runs the link tests in an offscreen QApplication on a private session bus
// where Talvero and Nimbrel are registered by running their /RegServer, with
// every per-user location inside a private temporary folder.
#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdio>
#include <unistd.h>

#include "LinksFixture.h"

namespace applinks {
kbustest::PrivateBus* gBus = nullptr;
}

int main(int argc, char** argv) {
  QTemporaryDir home;
  if (!home.isValid()) return 2;
  qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
  qputenv("KESTROVA_HOME", (home.path() + "/program").toUtf8());
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  QCoreApplication::setOrganizationName("Kestrova");
  QCoreApplication::setApplicationName("Kestrova");
  QSettings::setDefaultFormat(QSettings::IniFormat);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home.path() + "/config");
  kbustest::PrivateBus bus;
  // Test discovery lists the tests only; it needs no bus.
  if (!testing::GTEST_FLAG(list_tests)) {
    if (!bus.Start({QStringLiteral(TALVERO_EXE), QStringLiteral(NIMBREL_EXE),
                    QStringLiteral(WXSTANDIN_EXE)})) {
      std::fprintf(stderr, "could not start a private session bus\n");
      return 1;
    }
    applinks::gBus = &bus;
  }
  const int rc = RUN_ALL_TESTS();
  applinks::gBus = nullptr;
  bus.Stop();
  return rc;
}
