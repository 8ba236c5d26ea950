// Runs the network tests on a private session bus with the engine registered.
#include "../bus/PrivateBusMain.h"

int main(int argc, char** argv) {
    return kbustest::RunOnPrivateBus(argc, argv, {QStringLiteral(TALVERO_EXE)});
}
