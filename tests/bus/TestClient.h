// The bus tests' helper program (helper/bus_test_client.cpp) run as a
// client of the private bus, and what the tests read of the servers.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <csignal>
#include <cstring>

#include "BusTest.h"

namespace kbustest {

// One run of the helper program; killed (stopped or not) at the end.
struct TestClient {
    QProcess process;
    QByteArray out;  // what it printed so far

    // Starts it with `args`; true once it printed `until`.
    bool Start(const QStringList& args, const QByteArray& until, int ms = 20000) {
        process.setProcessEnvironment(gBus->Environment());
        // What it says of a failure shows in the test's log.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(BUS_TEST_CLIENT_EXE), args);
        return process.waitForStarted() && ReadUntil(until, ms);
    }
    // True once its output holds `text`, within `ms`.
    bool ReadUntil(const QByteArray& text, int ms) {
        return WaitFor(
            [&] {
                process.waitForReadyRead(10);
                out += process.readAllStandardOutput();
                return out.contains(text);
            },
            ms);
    }
    // Its object's path and server, from its first line; empty when it
    // printed none.
    QList<QByteArray> FirstLine() const {
        const QList<QByteArray> first = out.split('\n').first().split(' ');
        return first.size() == 2 ? first : QList<QByteArray>();
    }
    ~TestClient() {
        SignalProcess(process.processId(), SIGCONT);
        process.kill();
        process.waitForFinished();
    }
};

// A field of /proc/PID/status in its unit (kB for VmRSS:), or -1.
inline long ProcStatus(uint pid, const char* key) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key)) {
            return line.mid(int(std::strlen(key))).trimmed().split(' ').first().toLong();
        }
    }
    return -1;
}

}  // namespace kbustest
