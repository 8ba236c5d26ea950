// Runs packet lines through ParsePacket and compares the events that follow
// ReportRawData with the expected ones.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RecordingSink.h"
#include "parser/ParsePacket.h"

namespace decoder_table {

using Events = std::vector<std::string>;

struct Case {
    std::string line;
    Events expected;  // after ReportRawData
};

// digits: 0 prints doubles exactly, otherwise with that many significant digits.
inline void RunTable(const std::vector<Case>& cases, int digits = 0) {
    for (const auto& c : cases) {
        testing_support::RecordingSink sink;
        sink.digits = digits;
        talvero::ParsePacket(c.line, sink);
        ASSERT_FALSE(sink.events.empty()) << c.line;
        EXPECT_EQ(sink.events.front(), "ReportRawData(" + c.line + ")") << c.line;
        EXPECT_EQ(sink.WithoutRaw(), c.expected) << c.line;
    }
}

inline std::string Packet(const std::string& line) { return "ReportPacket(" + line + ")"; }

}  // namespace decoder_table
