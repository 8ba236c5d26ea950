// Runs the network tests on a private session bus with the engine registered.
#include <QCoreApplication>
#include <cstdio>
#include <gtest/gtest.h>

#include "../bus/PrivateBus.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    kbustest::PrivateBus bus;
    // Test discovery lists the tests only; it needs no bus.
    if (!testing::GTEST_FLAG(list_tests) && !bus.Start({QStringLiteral(TALVERO_EXE)})) {
        std::fprintf(stderr, "could not start a private session bus\n");
        return 1;
    }
    const int rc = RUN_ALL_TESTS();
    bus.Stop();
    return rc;
}
