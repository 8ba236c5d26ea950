#pragma once
// A run-time error with a number and a description. Procedures either handle
// it themselves or let it pass to their caller.

#include "common/RuntimeError.h"

// Error numbers used by the main program.
enum RuntimeErrorNumber : int {
  kErrInvalidCall = 5,       // invalid procedure call or argument
  kErrOverflow = 6,          // number out of range
  kErrTypeMismatch = 13,     // text that does not convert
  kErrFileNotFound = 53,     // file not found
  kErrPermissionDenied = 70, // permission denied
  kErrPathFileAccess = 75,   // path/file access error (read or write failed)
  kErrPathNotFound = 76,     // folder of the path does not exist
  kErrDuplicateKey = 457,    // key already in a table
};

using RuntimeError = kcommon::RuntimeError;
