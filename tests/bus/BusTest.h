// Shared parts of the bus tests.
#pragma once

#include <QString>
#include <chrono>
#include <cstdio>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "PrivateBus.h"
#include "EventSinks.h"

// Lets test messages and failed comparisons show Qt text.
inline std::ostream& operator<<(std::ostream& os, const QString& s) { return os << s.toStdString(); }

namespace kbustest {

using talvero::Text;

extern PrivateBus* gBus;

inline const QString kEngine = QStringLiteral("Talvero.Aprsparser");
inline const QString kGps = QStringLiteral("Nimbrel.Device");

// Keeps the thread busy for `time`, as a handler's work does.
inline void BusyFor(std::chrono::microseconds time) {
    const auto until = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < until) {
    }
}

// A GPS receiver's RMC sentence of second `n % 60`, with its checksum.
inline std::string RmcSentence(long n) {
    char body[96];
    std::snprintf(body, sizeof body,
                  "GPRMC,1235%02ld,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W", n % 60);
    unsigned sum = 0;
    for (const char* c = body; *c; ++c) sum ^= static_cast<unsigned char>(*c);
    char line[128];
    std::snprintf(line, sizeof line, "$%s*%02X\r\n", body, sum);
    return line;
}

// Records every event as one line of text: "ReportPacket P",
// "ReportStatusPower C|D|90|25".
template <class Interface>
struct EventRecorder : talvero::EachEvent<Interface, EventRecorder<Interface>> {
    std::vector<std::string> log;

    template <class Args>
    void OnEvent(const char* name, const Args& args) {
        std::string line = name;
        const char* sep = " ";
        std::apply([&](const auto&... a) { ((line += sep, line += Field(a), sep = "|"), ...); },
                   args);
        log.push_back(std::move(line));
    }

private:
    static std::string Field(talvero::Text t) { return std::string(t); }
    static std::string Field(double d) { return std::to_string(d); }
    static std::string Field(int i) { return std::to_string(i); }
};

struct Recorder : EventRecorder<talvero::IAprsparserEvents> {};

}  // namespace kbustest
