/*
 * Lists serial device nodes by scanning /dev and /dev/serial/by-id, and maps a port text to one
 * device path so that two names of one device compare equal.
 */
#include "SerialPorts.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "SerialLine.h"

namespace {

QStringList Matching(const QString& folder, const QString& pattern) {
  const QDir dir(folder);
  // QDir::System is needed to list device nodes; numeric collation puts ttyS2 before ttyS10.
  QStringList names = dir.entryList({pattern}, QDir::System | QDir::Files | QDir::NoDotAndDotDot);
  QCollator natural;
  natural.setNumericMode(true);
  std::sort(names.begin(), names.end(), natural);
  QStringList paths;
  for (const QString& n : names) paths << dir.filePath(n);
  return paths;
}

}  // namespace

QStringList AvailableSerialPorts() {
  QStringList ports;
  for (const char* pattern : {"ttyS*", "ttyUSB*", "ttyACM*"})
    ports << Matching(QStringLiteral("/dev"), QLatin1String(pattern));
  ports << Matching(QStringLiteral("/dev/serial/by-id"), QStringLiteral("*"));
  return ports;
}

QString CanonicalSerialPort(const QString& port) {
  const std::string device = kcommon::SerialDevicePath(port.trimmed().toStdString());
  if (device.empty()) return {};
  const QString path = QString::fromStdString(device);
  const QString canonical = QFileInfo(path).canonicalFilePath();
  // A missing device has no canonical path, so the cleaned path is returned instead.
  return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}
