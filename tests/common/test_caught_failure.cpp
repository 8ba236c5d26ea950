// A caught failure is told on stderr once per kind and place.
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "CaughtFailure.h"
#include "RuntimeError.h"

namespace {

// One place that fails in three ways.
void FailAt(int kind) {
    try {
        if (kind == 0) throw RuntimeError(75, "Path/File access error: /x/y.ini");
        if (kind == 1) throw std::runtime_error("boom");
        throw 42;
    } catch (...) {
        kcommon::LogCaughtFailure("writing the file /x/y.ini");
    }
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(CaughtFailure, EachKindIsToldOncePerPlace) {
    // Clears what earlier tests logged, which would otherwise keep these places from being told.
    kcommon::ForgetCaughtFailures();
    testing::internal::CaptureStderr();
    // Nine failures come from one place, so only the first of each kind may be printed, which
    // gives three lines.
    for (int round = 0; round < 3; ++round) {
        for (int kind : {0, 1, 2}) FailAt(kind);
    }
    // The same kind from another place is told again and makes the fourth line.
    try {
        throw std::runtime_error("elsewhere");
    } catch (...) {
        kcommon::LogCaughtFailure("another step");
    }
    const std::vector<std::string> lines = Lines(testing::internal::GetCapturedStderr());
    // The lines follow the order of the first round: RuntimeError, then std::runtime_error, then
    // the thrown int.
    ASSERT_EQ(lines.size(), 4u);
    // A RuntimeError prints its own message followed by the file of the place in brackets, while
    // the other kinds name their type.
    EXPECT_NE(lines[0].find(": writing the file /x/y.ini failed: Path/File access error: /x/y.ini "
                            "[test_caught_failure.cpp:"),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find("failed: std::runtime_error: boom"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("failed: an exception of unknown type"), std::string::npos) << lines[2];
    EXPECT_NE(lines[3].find("another step failed: std::runtime_error: elsewhere"), std::string::npos) << lines[3];
}

}  // namespace
