// Runs the serial link tests on a private session bus with both servers
// registered.
#include <QCoreApplication>
#include <cstdio>
#include <gtest/gtest.h>

#include "BusTest.h"

namespace kbustest {
PrivateBus* gBus = nullptr;
}

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    kbustest::PrivateBus bus;
    // Test discovery lists the tests only; it needs no bus.
    if (!testing::GTEST_FLAG(list_tests)) {
        if (!bus.Start({QStringLiteral(TALVERO_EXE), QStringLiteral(NIMBREL_EXE)})) {
            std::fprintf(stderr, "could not start a private session bus\n");
            return 1;
        }
        kbustest::gBus = &bus;
    }
    const int rc = RUN_ALL_TESTS();
    bus.Stop();
    return rc;
}
