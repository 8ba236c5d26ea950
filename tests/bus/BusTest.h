// Shared parts of the bus tests.
#pragma once

#include <QString>
#include <ostream>
#include <string>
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

// Records every event as one line of text.
struct Recorder : talvero::IAprsparserEvents {
    std::vector<std::string> log;
    std::string T(talvero::Text t) { return std::string(t); }
    static std::string D(double d) { return std::to_string(d); }

    void ReportPos(Text a, Text b, Text c, double d, double e, Text f, Text g) override {
        log.push_back("ReportPos " + T(a) + "|" + T(b) + "|" + T(c) + "|" + D(d) + "|" + D(e) +
                      "|" + T(f) + "|" + T(g));
    }
    void ReportPacket(Text a) override { log.push_back("ReportPacket " + T(a)); }
    void ReportTime(Text a, Text b, double c, double d, int e, int f, int g, int h, int i,
                    Text j, Text k) override {
        log.push_back("ReportTime " + T(a) + "|" + T(b) + "|" + D(c) + "|" + D(d) + "|" +
                      std::to_string(e) + "|" + std::to_string(f) + "|" + std::to_string(g) +
                      "|" + std::to_string(h) + "|" + std::to_string(i) + "|" + T(j) + "|" + T(k));
    }
    void ReportDataExt(Text a, Text b, double c, double d, int e, int f, int g, Text h) override {
        log.push_back("ReportDataExt " + T(a) + "|" + T(b) + "|" + D(c) + "|" + D(d) + "|" +
                      std::to_string(e) + "|" + std::to_string(f) + "|" + std::to_string(g) +
                      "|" + T(h));
    }
    void ReportPosExt(Text a, Text b, double c, double d, double e, double f, double g) override {
        log.push_back("ReportPosExt " + T(a) + "|" + T(b) + "|" + D(c) + "|" + D(d) + "|" + D(e) +
                      "|" + D(f) + "|" + D(g));
    }
    void ReportStatus(Text a, Text b, Text c, double d, double e, Text f) override {
        log.push_back("ReportStatus " + T(a) + "|" + T(b) + "|" + T(c) + "|" + D(d) + "|" +
                      D(e) + "|" + T(f));
    }
    void ReportStatusTime(Text a, Text b, int c, int d, int e, Text f) override {
        log.push_back("ReportStatusTime " + T(a) + "|" + T(b) + "|" + std::to_string(c) + "|" +
                      std::to_string(d) + "|" + std::to_string(e) + "|" + T(f));
    }
    void ReportStatusPower(Text a, Text b, int c, int d) override {
        log.push_back("ReportStatusPower " + T(a) + "|" + T(b) + "|" + std::to_string(c) + "|" +
                      std::to_string(d));
    }
    void ReportStatusGrid(Text a, Text b, Text c, Text d) override {
        log.push_back("ReportStatusGrid " + T(a) + "|" + T(b) + "|" + T(c) + "|" + T(d));
    }
    void ReportInfo(Text a, Text b, Text c, Text d) override {
        log.push_back("ReportInfo " + T(a) + "|" + T(b) + "|" + T(c) + "|" + T(d));
    }
    void ReportWeather(Text a, Text b, Text c, double d, double e, int f, double g, double h,
                       double i, double j, double k) override {
        log.push_back("ReportWeather " + T(a) + "|" + T(b) + "|" + T(c) + "|" + D(d) + "|" +
                      D(e) + "|" + std::to_string(f) + "|" + D(g) + "|" + D(h) + "|" + D(i) +
                      "|" + D(j) + "|" + D(k));
    }
    void ReportCapabilities(Text a, Text b, Text c, Text d) override {
        log.push_back("ReportCapabilities " + T(a) + "|" + T(b) + "|" + T(c) + "|" + T(d));
    }
    void ReportAprsMsg(Text a, Text b, Text c, Text d, Text e, Text f) override {
        log.push_back("ReportAprsMsg " + T(a) + "|" + T(b) + "|" + T(c) + "|" + T(d) + "|" +
                      T(e) + "|" + T(f));
    }
    void SocketConnected() override { log.push_back("SocketConnected"); }
    void SocketConnectionError() override { log.push_back("SocketConnectionError"); }
    void SerialConnectionError() override { log.push_back("SerialConnectionError"); }
    void SocketConnectionClosed() override { log.push_back("SocketConnectionClosed"); }
    void ServerConnectionError() override { log.push_back("ServerConnectionError"); }
    void ReportObjectItem(Text a, Text b, double c, double d, Text e, int f) override {
        log.push_back("ReportObjectItem " + T(a) + "|" + T(b) + "|" + D(c) + "|" + D(d) + "|" +
                      T(e) + "|" + std::to_string(f));
    }
    void ReportGpsData(double a, double b, double c, double d, double e, int f, int g, int h,
                       short i) override {
        log.push_back("ReportGpsData " + D(a) + "|" + D(b) + "|" + D(c) + "|" + D(d) + "|" +
                      D(e) + "|" + std::to_string(f) + "|" + std::to_string(g) + "|" +
                      std::to_string(h) + "|" + std::to_string(i));
    }
    void ReportRawData(Text a) override { log.push_back("ReportRawData " + T(a)); }
};

}  // namespace kbustest
