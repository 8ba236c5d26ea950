/*
 * Tests how the server programs read their command line and carry out registration. A table checks
 * ParseServerCommandLine on single lines. The process tests run the built Talvero and Nimbrel
 * programs with XDG_DATA_HOME set to a temporary folder, so the activation file under
 * dbus-1/services and the class record under Kestrova/classes are written there. They then check
 * the files' contents, their removal, the exit codes, and that a switch followed by more text
 * makes the program serve instead. The last test registers copies in folders with awkward names
 * and checks that the bus starts those copies.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "BusTest.h"
#include "Proxies.h"
#include "Registration.h"

using kbus::ParseServerCommandLine;
using kbus::ServerSwitch;

// Each row pairs a line with the switch it must give. The name may follow a slash or hyphen
// anywhere in the line and matches in any case. Any text after it, even one blank, gives Serve.
TEST(ServerCommandLine, SwitchTable) {
    const struct {
        const char* line;
        ServerSwitch expected;
    } cases[] = {
        {"/RegServer", ServerSwitch::RegServer},
        {"-RegServer", ServerSwitch::RegServer},
        {"/regserver", ServerSwitch::RegServer},
        {"-REGSERVER", ServerSwitch::RegServer},
        {"/UnregServer", ServerSwitch::UnregServer},
        {"-unregserver", ServerSwitch::UnregServer},
        {"--RegServer", ServerSwitch::RegServer},   // the second hyphen's rest matches
        {"x/RegServer", ServerSwitch::RegServer},
        {"/RegServer extra", ServerSwitch::Serve},  // the whole rest must match
        {"/RegServer ", ServerSwitch::Serve},
        {"RegServer", ServerSwitch::Serve},
        {"/Reg", ServerSwitch::Serve},
        {"-Embedding", ServerSwitch::Serve},
        {"", ServerSwitch::Serve},
    };
    for (const auto& c : cases) {
        // Streaming the line makes a failing row name itself in the output.
        EXPECT_EQ(ParseServerCommandLine(QString::fromLatin1(c.line)), c.expected) << c.line;
    }
}

namespace {

QString ReadAll(const QString& path) {
    QFile f(path);
    // A missing or unreadable file reads as an empty string, so the contains() checks below fail
    // instead of erroring.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Runs the program with the test bus's environment and XDG_DATA_HOME replaced, and returns its
// exit code. On timeout it kills the process and reaps it, so nothing outlives the test, and
// returns -1.
int RunWith(const QString& program, const QStringList& args, const QString& dataHome,
            int timeoutMs = 20000) {
    QProcess p;
    QProcessEnvironment env = kbustest::gBus->Environment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    return p.exitCode();
}

}  // namespace

TEST(Registration, WritesAndRemovesActivationFileAndRecord) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const struct {
        const char* program;
        const char* busName;
        const char* clsid;
        const char* appName;
    } servers[] = {
        {TALVERO_EXE, "Talvero.Aprsparser", "{0C1EBCEE-75ED-42BA-B80B-583A90E7CED6}", "Talvero"},
        {NIMBREL_EXE, "Nimbrel.Device", "{4000322E-7C5C-490B-833C-F38C1CD5A8EB}", "Nimbrel"},
    };
    for (const auto& s : servers) {
        const QString program = QString::fromLatin1(s.program);
        const QString service =
            home.path() + QStringLiteral("/dbus-1/services/%1.service").arg(s.busName);
        const QString record =
            home.path() + QStringLiteral("/Kestrova/classes/%1.ini").arg(s.appName);

        // Removing the service file before each spelling means each run's file is written by that
        // run alone.
        for (const char* sw : {"/RegServer", "-regserver", "/REGSERVER"}) {
            QFile::remove(service);
            ASSERT_EQ(RunWith(program, {QString::fromLatin1(sw)}, home.path()), 0) << sw;
            const QString text = ReadAll(service);
            EXPECT_TRUE(text.contains(QStringLiteral("Name=%1\n").arg(s.busName))) << text;
            // The Exec line must hold the program's absolute path, whatever form the build gave
            // the program's path in.
            EXPECT_TRUE(text.contains(QStringLiteral("Exec=") + QFileInfo(program).absoluteFilePath()))
                << text;
        }
        // The record is read once, after the last registration of the loop.
        const QString rec = ReadAll(record);
        EXPECT_TRUE(rec.contains(QStringLiteral("CLSID=%1").arg(s.clsid))) << rec;
        EXPECT_TRUE(rec.contains(QStringLiteral("VersionIndependentProgID=%1").arg(s.busName)));

        ASSERT_EQ(RunWith(program, {QStringLiteral("-UnregServer")}, home.path()), 0);
        EXPECT_FALSE(QFile::exists(service));
        EXPECT_FALSE(QFile::exists(record));
        // Unregistering what is not registered succeeds too.
        EXPECT_EQ(RunWith(program, {QStringLiteral("/unregserver")}, home.path()), 0);
    }
}

TEST(Registration, FailureGivesExitCodeOne) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // A file where the services folder must go.
    QDir(home.path()).mkpath(QStringLiteral("dbus-1"));
    // An empty file where the services folder must go makes the folder impossible to create, so
    // registration has to fail with exit code 1.
    QFile blocker(home.path() + QStringLiteral("/dbus-1/services"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(RunWith(QStringLiteral(TALVERO_EXE), {QStringLiteral("/RegServer")}, home.path()), 1);
}

TEST(Registration, SwitchWithMoreTextRunsAsServer) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // A server left from an earlier test in this process ends first.
    ASSERT_TRUE(kbustest::WaitFor([] { return !kbustest::NameOwned(kbustest::kEngine); }, 15000));
    QProcess server;
    QProcessEnvironment env = kbustest::gBus->Environment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
    server.setProcessEnvironment(env);
    server.start(QStringLiteral(TALVERO_EXE), {QStringLiteral("/RegServer"), QStringLiteral("now")});
    ASSERT_TRUE(server.waitForStarted());
    // It serves: it takes the class's bus name ...
    EXPECT_TRUE(kbustest::WaitFor([] { return kbustest::NameOwned(kbustest::kEngine); }, 10000));
    // ... registers nothing, and with no object ever created ends by itself.
    EXPECT_TRUE(server.waitForFinished(20000));
    EXPECT_EQ(server.exitCode(), 0);
    // Serving registers nothing, so no service file appears under the temporary data home.
    EXPECT_FALSE(QFile::exists(home.path() + QStringLiteral("/dbus-1/services/Talvero.Aprsparser.service")));
}

TEST(Registration, ProgramInAFolderWithBlanksIsStartedByTheBus) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The second folder name holds a blank, an apostrophe, double quotes and a dollar sign, all of
    // which the written Exec line must carry through quoting.
    for (const char* folder : {"with blank", "with blank's \"$x\""}) {
        QDir(dir.path()).mkpath(QString::fromLatin1(folder));
        const QString copy = dir.path() + QLatin1Char('/') + QString::fromLatin1(folder) +
                             QStringLiteral("/Talvero");
        ASSERT_TRUE(QFile::copy(QStringLiteral(TALVERO_EXE), copy));
        ASSERT_TRUE(
            QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // Registered where the private bus looks, once no server runs.
        ASSERT_TRUE(
            kbustest::WaitFor([] { return !kbustest::NameOwned(kbustest::kEngine); }, 15000));
        // Registers through the test bus's own environment; the reload then makes the bus read the
        // new service file.
        ASSERT_EQ(kbustest::gBus->Run(copy, {QStringLiteral("/RegServer")}), 0);
        ASSERT_TRUE(kbustest::ReloadBusConfig());
        kbus::Aprsparser engine;
        // Creating the engine makes the bus start the server. /proc/<pid>/exe resolves to the
        // binary it runs, and both paths are compared in canonical form.
        const uint pid = kbustest::ServerPid(engine.Object().Server());
        EXPECT_EQ(QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath(),
                  QFileInfo(copy).canonicalFilePath())
            << folder;
    }
    // Registers the built program again, so later tests activate it rather than the copy in the
    // temporary folder, which is deleted.
    EXPECT_EQ(kbustest::gBus->Run(QStringLiteral(TALVERO_EXE), {QStringLiteral("/RegServer")}), 0);
    EXPECT_TRUE(kbustest::ReloadBusConfig());
}
