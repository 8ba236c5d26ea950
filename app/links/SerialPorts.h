#pragma once
// Serial ports on this machine, and the device a port name stands for.

#include <QString>
#include <QStringList>

// The serial ports that exist: /dev/ttyS*, /dev/ttyUSB*, /dev/ttyACM* and
// /dev/serial/by-id/*, each group in natural order.
QStringList AvailableSerialPorts();

// The device a port text names, as the engine opens it: "COMn" (any letter
// case) is /dev/ttyS(n-1), a bare name lies in /dev, a path stays. Links are
// resolved when the device exists, so two names of one device compare equal.
// Empty for a text that names no port.
QString CanonicalSerialPort(const QString& port);
