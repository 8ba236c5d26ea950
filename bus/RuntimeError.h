// A run-time error carrying a number and a description: what a failing call
// into a server raises in the calling procedure.
#pragma once

#include <QString>
#include <cstdint>
#include <stdexcept>

namespace kbus {

// The general failure a server method returns.
inline constexpr std::int32_t kEFail = static_cast<std::int32_t>(0x80004005u);
// The server could not be reached or went away during the call.
inline constexpr std::int32_t kEServerUnavailable = static_cast<std::int32_t>(0x800706BAu);
// No server is registered for the class name, or it refused to create the object.
inline constexpr std::int32_t kECannotCreate = 429;

class RuntimeError : public std::runtime_error {
public:
    RuntimeError(std::int32_t number, const QString& description)
        : std::runtime_error(description.toStdString()), number_(number),
          description_(description) {}

    std::int32_t Number() const { return number_; }
    const QString& Description() const { return description_; }

private:
    std::int32_t number_;
    QString description_;
};

}  // namespace kbus
