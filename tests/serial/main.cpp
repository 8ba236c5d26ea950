// Runs the serial link tests on a private session bus with both servers
// registered.
#include "BusTest.h"
#include "PrivateBusMain.h"

namespace kbustest {
PrivateBus* gBus = nullptr;
}

int main(int argc, char** argv) {
    return kbustest::RunOnPrivateBus(
        argc, argv, {QStringLiteral(TALVERO_EXE), QStringLiteral(NIMBREL_EXE)}, &kbustest::gBus);
}
