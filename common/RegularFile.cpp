/*
 * Reads a file whole into a string under a byte limit. It checks the type by path before opening
 * and again on the opened descriptor, and FromErrno sorts the errno of a failed stat or open into
 * a failure kind. The limit is enforced twice: once on the size the descriptor reports, and again
 * on the bytes actually read, so a file that grows after the fstat still stops at the limit.
 * FileReadFailureText turns any outcome into a short reason.
 */
#include "RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kcommon {

namespace {

// Name-resolution failures count as Missing, permission failures as Denied, and every other errno
// as ReadError.
FileReadFailure FromErrno(int err) {
    switch (err) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
        return FileReadFailure::Missing;
    case EACCES:
    case EPERM:
        return FileReadFailure::Denied;
    default:
        return FileReadFailure::ReadError;
    }
}

// Closes the descriptor when the scope ends, so every early return below releases the file.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0)
            ::close(fd);
    }
};

}  // namespace

FileReadFailure ReadRegularFile(const std::string& path, std::uint64_t maxBytes, std::string& bytes) {
    bytes.clear();
    // The type first: opening a device node can have effects of its own.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return FromErrno(errno);
    if (!S_ISREG(st.st_mode))
        return FileReadFailure::NotRegular;
    Fd file;
    // O_NONBLOCK keeps the open from blocking if the path became a FIFO after the stat; O_NOCTTY
    // keeps a terminal from becoming the controlling terminal.
    file.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (file.fd < 0)
        return FromErrno(errno);
    // The path may have been replaced since the check above.
    if (::fstat(file.fd, &st) != 0)
        return FileReadFailure::ReadError;
    if (!S_ISREG(st.st_mode))
        return FileReadFailure::NotRegular;
    // With maxBytes 1000 and a reported size of 1001, this returns TooLarge before any byte is
    // read.
    if (static_cast<std::uint64_t>(st.st_size) > maxBytes)
        return FileReadFailure::TooLarge;
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(file.fd, chunk, sizeof chunk);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            bytes.clear();
            return FileReadFailure::ReadError;
        }
        // Checked before appending, so bytes never holds more than maxBytes; the memory is
        // released on refusal.
        if (bytes.size() + static_cast<std::size_t>(n) > maxBytes) {
            bytes.clear();
            bytes.shrink_to_fit();
            return FileReadFailure::TooLarge;
        }
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
    return FileReadFailure::None;
}

// ReadError, and any value outside the enumerators, falls through to "read error".
const char* FileReadFailureText(FileReadFailure failure) {
    switch (failure) {
    case FileReadFailure::None:
        return "read";
    case FileReadFailure::Missing:
        return "file not found";
    case FileReadFailure::Denied:
        return "permission denied";
    case FileReadFailure::NotRegular:
        return "not a regular file";
    case FileReadFailure::TooLarge:
        return "file too large";
    case FileReadFailure::ReadError:
        break;
    }
    return "read error";
}

}  // namespace kcommon
