#pragma once

#include <QString>

#include "RuntimeError.h"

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

// A run-time error of the map control, carrying a number and a description;
// callers may catch it as the system's run-time error.
class MapError : public RuntimeError {
public:
    MapError(int number, const QString& description)
        : RuntimeError(number, description.toStdString()) {}
    int number() const noexcept { return Number(); }
    QString description() const { return QString::fromStdString(Description()); }
};

}  // namespace mapctl
