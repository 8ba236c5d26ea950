// A run-time error carrying a number and a description. A procedure either
// handles it itself or lets it pass to its caller; every part of the system
// raises this one type (or one derived from it), so a caller catches one type.
#pragma once

#include <stdexcept>
#include <string>

namespace kcommon {

class RuntimeError : public std::runtime_error {
public:
    // `description` is UTF-8 text.
    RuntimeError(int number, const std::string& description)
        : std::runtime_error(description), number_(number) {}

    int Number() const noexcept { return number_; }
    std::string Description() const { return what(); }

private:
    int number_;
};

}  // namespace kcommon
