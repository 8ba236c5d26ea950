// A sink that records every engine event as one line of text, e.g.
// ReportPos(N0CALL,APRS,WIDE2-2,49.05833,-72.02916,Car,comment).
#pragma once

#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "EventSinks.h"

namespace testing_support {

class RecordingSink : public talvero::IAprsparserEvents {
public:
    using Text = talvero::Text;

    std::vector<std::string> events;
    // 0: doubles in their shortest exact form; otherwise printf %.<digits>g.
    int digits = 0;

    // Events other than ReportRawData, which every line fires first.
    std::vector<std::string> WithoutRaw() const {
        std::vector<std::string> out;
        for (const auto& e : events) {
            if (!e.starts_with("ReportRawData(")) out.push_back(e);
        }
        return out;
    }

    void ReportPos(Text a, Text b, Text c, double d, double e, Text f, Text g) override {
        Add("ReportPos", a, b, c, d, e, f, g);
    }
    void ReportPacket(Text a) override { Add("ReportPacket", a); }
    void ReportTime(Text a, Text b, double c, double d, int e, int f, int g, int h, int i, Text j,
                    Text k) override {
        Add("ReportTime", a, b, c, d, e, f, g, h, i, j, k);
    }
    void ReportDataExt(Text a, Text b, double c, double d, int e, int f, int g, Text h) override {
        Add("ReportDataExt", a, b, c, d, e, f, g, h);
    }
    void ReportPosExt(Text a, Text b, double c, double d, double e, double f, double g) override {
        Add("ReportPosExt", a, b, c, d, e, f, g);
    }
    void ReportStatus(Text a, Text b, Text c, double d, double e, Text f) override {
        Add("ReportStatus", a, b, c, d, e, f);
    }
    void ReportStatusTime(Text a, Text b, int c, int d, int e, Text f) override {
        Add("ReportStatusTime", a, b, c, d, e, f);
    }
    void ReportStatusPower(Text a, Text b, int c, int d) override {
        Add("ReportStatusPower", a, b, c, d);
    }
    void ReportStatusGrid(Text a, Text b, Text c, Text d) override {
        Add("ReportStatusGrid", a, b, c, d);
    }
    void ReportInfo(Text a, Text b, Text c, Text d) override { Add("ReportInfo", a, b, c, d); }
    void ReportWeather(Text a, Text b, Text c, double d, double e, int f, double g, double h,
                       double i, double j, double k) override {
        Add("ReportWeather", a, b, c, d, e, f, g, h, i, j, k);
    }
    void ReportCapabilities(Text a, Text b, Text c, Text d) override {
        Add("ReportCapabilities", a, b, c, d);
    }
    void ReportAprsMsg(Text a, Text b, Text c, Text d, Text e, Text f) override {
        Add("ReportAprsMsg", a, b, c, d, e, f);
    }
    void SocketConnected() override { Add("SocketConnected"); }
    void SocketConnectionError() override { Add("SocketConnectionError"); }
    void SerialConnectionError() override { Add("SerialConnectionError"); }
    void SocketConnectionClosed() override { Add("SocketConnectionClosed"); }
    void ServerConnectionError() override { Add("ServerConnectionError"); }
    void ReportObjectItem(Text a, Text b, double c, double d, Text e, int f) override {
        Add("ReportObjectItem", a, b, c, d, e, f);
    }
    void ReportGpsData(double a, double b, double c, double d, double e, int f, int g, int h,
                       short i) override {
        Add("ReportGpsData", a, b, c, d, e, f, g, h, static_cast<int>(i));
    }
    void ReportRawData(Text a) override { Add("ReportRawData", a); }

private:
    void Put(std::string& s, Text t) const { s.append(t); }
    void Put(std::string& s, int v) const { s += std::to_string(v); }
    void Put(std::string& s, double v) const {
        char buf[64];
        if (digits > 0) {
            std::snprintf(buf, sizeof buf, "%.*g", digits, v);
            s += buf;
        } else {
            const auto r = std::to_chars(buf, buf + sizeof buf, v);
            s.append(buf, r.ptr);
        }
    }

    template <class... Args>
    void Add(const char* name, const Args&... args) {
        std::string s = name;
        s += '(';
        bool first = true;
        ((s += first ? "" : ",", first = false, Put(s, args)), ...);
        s += ')';
        events.push_back(std::move(s));
    }
};

}  // namespace testing_support
