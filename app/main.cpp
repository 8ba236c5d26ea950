// Kestrova: the operator's window.

#include <QApplication>
#include <QSettings>
#include <unistd.h>

#include "core/SaveFailures.h"
#include "core/SettingsStore.h"
#include "shell/Termination.h"
#include "shell/frmMain.h"

int main(int argc, char** argv) {
  // The web view's renderer cannot use its sandbox when run by root.
  if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("Kestrova"));
  QCoreApplication::setApplicationName(QStringLiteral("Kestrova"));
  QSettings::setDefaultFormat(QSettings::IniFormat);
  CloseMainWindowOnTermination();
  Main();
  const int code = app.exec();
  // Let go of the settings (and their temporary folder) while Qt is up; a
  // run whose settings or files could not be saved ends with a failure status.
  const bool saved = CloseSettingsStore() && !AnySaveFailed();
  return code != 0 ? code : saved ? 0 : 1;
}
