// Shared parts of the bus tests.
#pragma once

#include <QString>
#include <chrono>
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
