// A sink that records every engine event as one line of text, e.g.
// ReportPos(N0CALL,APRS,WIDE2-2,49.05833,-72.02916,Car,comment).
#pragma once

#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "EventSinks.h"

namespace testing_support {

class RecordingSink : public talvero::EachEvent<talvero::IAprsparserEvents, RecordingSink> {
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

    template <class Args>
    void OnEvent(const char* name, const Args& args) {
        std::apply([&](const auto&... a) { Add(name, a...); }, args);
    }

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
