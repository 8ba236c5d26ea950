// Nimbrel: the GPS reader server.
#include <QCoreApplication>

#include "DeviceBus.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return kbus::RunServer(nimbrel::DeviceServedClass());
}
