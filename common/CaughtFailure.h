// One line on stderr for a failure that was caught and passed over, so that
// none vanishes: "<program>: <what was being done> failed: <description>
// [<file>:<line>]". Each kind of failure (its type, and a RuntimeError's
// number) is told once per place; repeats are dropped, so a failing handler
// called for every line never floods the log. Qt-free, thread-safe.
#pragma once

#include <source_location>

namespace kcommon {

// Call inside a catch block; `doing` names the work that failed ("drawing a
// range circle"). Never throws.
void LogCaughtFailure(const char* doing,
                      std::source_location where = std::source_location::current()) noexcept;

// Forgets what was told, so the next failure at any place is told again
// (tests).
void ForgetCaughtFailures() noexcept;

}  // namespace kcommon
