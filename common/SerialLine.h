// Text lines over a serial port: a TNC in text (monitor) mode or a GPS
// receiver sending NMEA sentences.
//
// The port is a POSIX terminal device opened exclusively, set raw 8N1 with
// no flow control, and read with non-blocking I/O and poll. A reader thread
// frames the received bytes into lines and hands each line to the line
// callback; a hang-up or read error fires the error callback once and ends
// the reader (the port stays open for writes until Close). Qt-free.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ReaderThread.h"

namespace kcommon {

// Line limits of one kind of device.
struct LineLimits {
    std::size_t maxLine;  // a line of this many characters is handed on as it is
    std::size_t minLine;  // shorter lines (ended by CR or LF) are dropped
};

inline constexpr LineLimits kTncLineLimits{390, 6};
inline constexpr LineLimits kGpsLineLimits{99, 8};

// Splits a byte stream into lines. CR and LF end a line; a line that reaches
// the maximum length is handed on at once and the following bytes start the
// next line. A NUL byte ends the text of its line (the rest up to the line
// end is not handed on).
class LineFramer {
public:
    explicit LineFramer(LineLimits limits);

    // Takes one byte; returns the completed line when this byte ends one that
    // is to be handed on. The view is valid until the next call.
    std::optional<std::string_view> Feed(char byte);
    // The last line handed on with what followed a NUL in it (the NUL bytes
    // included), for showing it whole. Valid until the next call.
    std::string_view WholeLine() const { return std::string_view(buffer_.data(), whole_); }

private:
    std::string_view Text() const;

    LineLimits limits_;
    std::vector<char> buffer_;
    std::size_t pos_ = 0;
    std::size_t whole_ = 0;
};

// Maps a port name to a device path: "COMn" (any letter case, optionally
// after "\\.\") is /dev/ttyS(n-1); any other name is taken as a path.
// Returns an empty string for a name that names no port.
std::string SerialDevicePath(std::string_view port);

class SerialLineTransport {
public:
    using LineCallback = std::function<void(std::string_view line)>;
    using ErrorCallback = std::function<void()>;

    // Write pacing and deadlines; tests may shorten them.
    struct Timing {
        int pauseAfterWriteMs = 100;      // after every write, success or not
        int commandModeDeadlineMs = 1000; // EnterCommandMode
        int lineDeadlineBaseMs = 1000;    // WriteLine: base + perByteMs x bytes
        int lineDeadlinePerByteMs = 10;
    };

    SerialLineTransport(LineLimits limits, LineCallback onLine, ErrorCallback onError);
    SerialLineTransport(LineLimits limits, LineCallback onLine, ErrorCallback onError,
                        Timing timing);
    SerialLineTransport(const SerialLineTransport&) = delete;
    SerialLineTransport& operator=(const SerialLineTransport&) = delete;
    // Never waits: a running reader is told to stop and closes the port itself.
    ~SerialLineTransport();

    // Opens and configures the port and starts the reader. An open port is
    // closed first. False (port closed) when the port is missing, busy, not a
    // terminal, or the baud rate is not a standard one.
    bool Open(std::string_view port, int baud);

    // Open and Close are not called on several threads at once; either may be
    // called from inside a callback. Writes may run on any thread at any time.

    // Stops the reader, waits for it and closes the port. True when not open.
    bool Close();

    bool IsOpen() const;

    // Writes the single byte 3 (Ctrl-C), which takes a text-mode TNC into
    // command mode. True only when the byte went out in time.
    bool EnterCommandMode();

    // Writes the text followed by CR. True only when every byte went out in
    // time. A text longer than the line limit minus one is refused.
    bool WriteLine(std::string_view text);

    // Longest text WriteLine takes.
    std::size_t MaxWriteText() const { return limits_.maxLine - 1; }

private:
    struct Port;
    struct Shared;

    bool WriteBytes(std::string_view bytes, int deadlineMs);

    LineLimits limits_;
    Timing timing_;
    std::shared_ptr<Shared> shared_;
    mutable std::mutex portMutex_;  // guards port_ for writers
    std::shared_ptr<Port> port_;
    ReaderThread reader_;
};

}  // namespace kcommon
