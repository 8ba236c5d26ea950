// A run-time error carrying a number and a description. A procedure either
// handles it itself or lets it pass to its caller; every part of the system
// raises this one type (or one derived from it), so a caller catches one type.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace kcommon {

// Why a link failed, as its own value: a fixed key that does not change
// with the wording or the language ("ECONNREFUSED", "ENGINE_STUCK") and the
// text that tells it (UTF-8). Empty when nothing is known.
struct Cause {
    std::string key;
    std::string text;
    bool Empty() const { return key.empty() && text.empty(); }
};

}  // namespace kcommon

class RuntimeError : public std::runtime_error {
public:
    // `description` is UTF-8 text.
    RuntimeError(int number, const std::string& description, kcommon::Cause cause = {})
        : std::runtime_error(description), number_(number), cause_(std::move(cause)) {}

    int Number() const noexcept { return number_; }
    std::string Description() const { return what(); }
    const kcommon::Cause& WhyFailed() const noexcept { return cause_; }

private:
    int number_;
    kcommon::Cause cause_;
};
