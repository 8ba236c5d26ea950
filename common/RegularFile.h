// Reading a whole file through one checked open. Links are followed; anything
// but a regular file (a folder, a FIFO, a socket, a device) is refused before
// it is opened, the open never waits, and a file larger than the limit is
// refused (also one that grows past it while it is read). Qt-free, so that
// the main program and the map control share the same rule.
#pragma once

#include <cstdint>
#include <string>

namespace kcommon {

enum class FileReadFailure {
    None,
    Missing,      // no such file (or a dangling link)
    Denied,       // no permission to read it
    NotRegular,   // a folder, FIFO, socket or device
    TooLarge,     // over the limit
    ReadError,    // any other failure
};

// Fills `bytes` with the file's content and returns None, or returns why the
// file was not read (`bytes` is then empty).
FileReadFailure ReadRegularFile(const std::string& path, std::uint64_t maxBytes, std::string& bytes);

// A short English reason ("not a regular file", ...).
const char* FileReadFailureText(FileReadFailure failure);

}  // namespace kcommon
