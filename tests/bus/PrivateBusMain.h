// The main of the test programs that need the servers on a private session bus.
#pragma once

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <gtest/gtest.h>

#include "PrivateBus.h"

namespace kbustest {

// Runs every test on a private session bus with `servers` registered; the
// running bus is published through `current` when given.
inline int RunOnPrivateBus(int argc, char** argv, const QStringList& servers,
                           PrivateBus** current = nullptr) {
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    PrivateBus bus;
    // Test discovery lists the tests only; it needs no bus.
    if (!testing::GTEST_FLAG(list_tests)) {
        if (!bus.Start(servers)) {
            std::fprintf(stderr, "could not start a private session bus\n");
            return 1;
        }
        if (current) *current = &bus;
    }
    const int rc = RUN_ALL_TESTS();
    if (current) *current = nullptr;
    bus.Stop();
    return rc;
}

}  // namespace kbustest
