// One line on stderr for a failure that was caught and passed over, so that
// none vanishes: "<program>: <what was being done> failed: <description>
// [<file>:<line>]". Each kind of failure (its type, and a RuntimeError's
// number) is told once per place; repeats are dropped, so a failing handler
// called for every line never floods the log. Qt-free, thread-safe.
#pragma once

namespace kcommon {

// Where a call was written, as std::source_location gives it; ours, since the
// clang of the fuzz build has no std::source_location with this library.
class SourcePlace {
public:
    static constexpr SourcePlace current(const char* file = __builtin_FILE(),
                                         unsigned line = __builtin_LINE()) noexcept {
        return SourcePlace(file, line);
    }
    constexpr const char* file_name() const noexcept { return file_; }
    constexpr unsigned line() const noexcept { return line_; }

private:
    constexpr SourcePlace(const char* file, unsigned line) : file_(file), line_(line) {}
    const char* file_;
    unsigned line_;
};

// Call inside a catch block; `doing` names the work that failed ("drawing a
// range circle"). Never throws.
void LogCaughtFailure(const char* doing,
                      SourcePlace where = SourcePlace::current()) noexcept;

// Forgets what was told, so the next failure at any place is told again
// (tests).
void ForgetCaughtFailures() noexcept;

}  // namespace kcommon
