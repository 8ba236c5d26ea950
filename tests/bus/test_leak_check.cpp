// The servers' leak check in the sanitizer build. They end through _exit(),
// which skips the check the sanitizer makes at exit, so they make it
// themselves: a leak is told on stderr and ends the server with a failing
// status. (A server the bus started tells its report in the output of the
// test that runs the bus, which fails that test in the sanitizer build.)
#include <QProcess>
#include <gtest/gtest.h>

#include "BusTest.h"
#include "LeakCheck.h"

using kbustest::WaitFor;

TEST(LeakCheck, AServerThatLeakedSaysSoAndEndsWithAFailingStatus) {
    if (!kbus::kLeakChecked) GTEST_SKIP() << "not a sanitizer build";
    if (qEnvironmentVariable("ASAN_OPTIONS").contains(QStringLiteral("detect_leaks=0")) ||
        qEnvironmentVariable("LSAN_OPTIONS").contains(QStringLiteral("detect_leaks=0"))) {
        GTEST_SKIP() << "leak detection is off";
    }
    // A server still running from an earlier test would keep the name.
    ASSERT_TRUE(WaitFor([] { return !kbustest::NameOwned(kbustest::kEngine); }, 30000));
    QProcessEnvironment env = kbustest::gBus->Environment();
    // The server leaves a few blocks behind just before its check.
    env.insert(QStringLiteral("KESTROVA_TEST_LEAK"), QStringLiteral("1"));
    QProcess server;
    server.setProcessEnvironment(env);
    // Its report is read here, not shown: it would fail the test.
    server.start(QStringLiteral(TALVERO_EXE), {});
    ASSERT_TRUE(server.waitForStarted());
    // Without objects it ends by itself.
    ASSERT_TRUE(server.waitForFinished(60000));
    const QByteArray said = server.readAllStandardError();
    EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(server.exitCode(), kbus::kLeakExitCode) << said.constData();
    EXPECT_TRUE(said.contains("ERROR: LeakSanitizer")) << said.constData();
    // What it left on purpose, and nothing else.
    EXPECT_TRUE(said.contains("400 byte(s) leaked in 4 allocation(s)")) << said.constData();
}
