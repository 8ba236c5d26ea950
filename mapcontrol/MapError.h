#pragma once

#include <QString>
#include <stdexcept>

namespace mapctl {

// Error numbers raised by the map control.
enum MapErrorNumber : int {
    kErrInvalidArgument = 5,    // argument out of range or of the wrong kind
    kErrFileAccess = 75,        // a map file could not be read or written
    kErrNoActiveMap = 91,       // the control holds no map
    kErrNotAMapFile = 321,      // the file is not a map file of ours
    kErrObjectDeleted = 424,    // the pushpin, shape or record is gone
    kErrNotAvailable = 438,     // the operation has nothing to work on here
};

// A run-time error of the map control, carrying a number and a description.
class MapError : public std::runtime_error {
public:
    MapError(int number, const QString& description)
        : std::runtime_error(description.toStdString()), m_number(number), m_description(description) {}
    int number() const noexcept { return m_number; }
    QString description() const { return m_description; }

private:
    int m_number;
    QString m_description;
};

}  // namespace mapctl
