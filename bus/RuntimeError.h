// A run-time error carrying a number and a description: what a failing call
// into a server raises in the calling procedure. Qt-free, so that any part
// of the main program can use it for its own run-time errors too.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace kbus {

// The general failure a server method returns.
inline constexpr int kEFail = static_cast<std::int32_t>(0x80004005u);
// The server could not be reached or went away during the call.
inline constexpr int kEServerUnavailable = static_cast<std::int32_t>(0x800706BAu);
// No server is registered for the class name, or it refused to create the object.
inline constexpr int kECannotCreate = 429;
// A call on an object that has been released.
inline constexpr int kEObjectReleased = 91;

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

}  // namespace kbus
