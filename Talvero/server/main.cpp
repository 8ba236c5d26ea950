// Talvero: the APRS engine server.
#include <QCoreApplication>

#include "AprsparserBus.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return kbus::RunServer(talvero::AprsparserServedClass());
}
