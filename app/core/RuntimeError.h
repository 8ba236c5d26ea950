#pragma once
// The run-time error (common/RuntimeError.h) and the numbers the main
// program raises it with. Procedures either handle it themselves or let it
// pass to their caller.

#include "common/RuntimeError.h"

// The error numbers of the main program, every floor's.
enum RuntimeErrorNumber : int {
  kErrInvalidCall = 5,           // invalid procedure call or argument
  kErrOverflow = 6,              // number out of range
  kErrDivisionByZero = 11,       // division by zero
  kErrTypeMismatch = 13,         // text that does not convert
  kErrFileNotFound = 53,         // file not found
  kErrPermissionDenied = 70,     // permission denied
  kErrPathFileAccess = 75,       // path/file access error (read or write failed)
  kErrPathNotFound = 76,         // folder of the path does not exist
  kErrObjectNotSet = 91,         // no object where one is needed (a link, a tree node)
  kErrDuplicateKey = 457,        // key already in a table
  kErrElementNotFound = 35601,   // no tree node of that key
  kErrKeyNotUnique = 35602,      // a tree node of that key is there already
  kErrInvalidKey = 35603,        // not a tree node's key
};
