// The serial line transport against real pseudo-terminals: the test holds the
// master side and plays the device; the transport opens the slave side.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "PtyDevice.h"
#include "SerialLine.h"
#include "FailureCause.h"

#include <cerrno>
#include <cstring>

namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using kcommon::LineLimits;
using kcommon::SerialLineTransport;
using ktest::FakeDevice;
using ktest::kPatience;

// Collects what the transport hands on, on its reader thread.
struct Received {
    // Guards lines and errors. The transport's reader thread writes them and the test thread reads
    // them.
    std::mutex mutex;
    // Notified after every line and every error, so a waiter rechecks its condition on each
    // delivery.
    std::condition_variable changed;
    std::vector<std::string> lines;
    int errors = 0;

    // Stores each line as an owned string because the view passed in need not outlive the call.
    // The lambda captures this, so the Received must outlive the transport that calls it.
    SerialLineTransport::LineCallback LineSink() {
        return [this](std::string_view line) {
            std::lock_guard<std::mutex> lock(mutex);
            lines.emplace_back(line);
            changed.notify_all();
        };
    }
    // Counts reports rather than setting a flag, so a test can check that the error fired exactly
    // once.
    SerialLineTransport::ErrorCallback ErrorSink() {
        return [this] {
            std::lock_guard<std::mutex> lock(mutex);
            ++errors;
            changed.notify_all();
        };
    }
    // Waits up to kPatience and returns false if the line never came. It searches the whole list,
    // so lines arriving after the wanted one do not hide it.
    bool WaitForLine(const std::string& line) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, kPatience, [&] {
            return std::find(lines.begin(), lines.end(), line) != lines.end();
        });
    }
    // True once at least one error was reported within kPatience.
    bool WaitForError() {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, kPatience, [&] { return errors > 0; });
    }
    // Returns a copy taken under the lock, so the caller can inspect it while the reader keeps
    // adding.
    std::vector<std::string> Lines() {
        std::lock_guard<std::mutex> lock(mutex);
        return lines;
    }
};

// Timing given to the transports of the closed-port and too-long-text cases.
constexpr SerialLineTransport::Timing kQuickTiming{0, 1000, 1000, 10};

// ----------------------------------------------------------------- framing

struct FramingCase {
    // Shown by SCOPED_TRACE, so a failure names its case.
    const char* name;
    LineLimits limits;
    std::string input;
    // Lines in the order they are handed on, without the END-OF-CASE marker.
    std::vector<std::string> expected;
};

// With the GPS limits, "$GPGGA" (6 bytes) is dropped and "$GPGGA,1" (8) is kept.
std::vector<FramingCase> FramingCases() {
    // 400 bytes with no line end: the first 390 are handed on at the TNC limit, and the last 10
    // wait for the flushing CR.
    const std::string a400(400, 'A');
    // A 7-byte prefix plus 113 digits makes a 120-byte sentence, split at the GPS limit into 99
    // and 21 bytes.
    const std::string g120 = "$GPGGA," + std::string(113, '1');
    // The s suffix keeps the NUL bytes, which a plain char literal would cut off. Worked examples:
    // "ABCDE" (5 bytes) is dropped and "ABCDEF" (6) kept. "AB" before a NUL is too short, and "XY"
    // after the NUL is lost. In NulOpensAFullLine, the NUL plus 98 bytes fill the 99-byte GPS
    // buffer, so an empty line is handed on at the limit, even though short lines ended by a CR
    // are dropped.
    return {
        {"CrLfGivesOneLine", kcommon::kTncLineLimits, "N0CALL>APRS:>\r\n", {"N0CALL>APRS:>"}},
        {"LfAloneEndsALine", kcommon::kTncLineLimits, "N0CALL>APRS:>\n", {"N0CALL>APRS:>"}},
        {"FiveCharactersDropped", kcommon::kTncLineLimits, "ABCDE\rABCDEF\r", {"ABCDEF"}},
        {"NulEndsTheText", kcommon::kTncLineLimits, "AB\0CDEFGH\rABCDEFG\0XY\r"s, {"ABCDEFG"}},
        {"LongLineSplitAtLimit", kcommon::kTncLineLimits, a400, {a400.substr(0, 390), a400.substr(390)}},
        {"LineAtLimitThenCr", kcommon::kTncLineLimits, std::string(390, 'B') + "\r",
         {std::string(390, 'B')}},
        {"GpsShortSentenceDropped", kcommon::kGpsLineLimits, "$GPGGA\r$GPGGA,1\r", {"$GPGGA,1"}},
        {"NulOpensAFullLine", kcommon::kGpsLineLimits, "\0"s + std::string(98, 'G') + "$GPGGA,1\r",
         {"", "$GPGGA,1"}},
        {"GpsLongSentenceSplit", kcommon::kGpsLineLimits, g120 + "\r",
         {g120.substr(0, 99), g120.substr(99)}},
    };
}

}  // namespace


// Every case ends with a CR that flushes what is left and a marker line, so
// the test knows the transport has seen all of the input.
TEST(SerialLineTransport, FramesLinesOnAPseudoTerminal) {
    // A fresh device, transport and Received for each case, so no bytes, lines or errors carry
    // over from one case to the next.
    for (const auto& c : FramingCases()) {
        SCOPED_TRACE(c.name);
        FakeDevice device;
        Received received;
        SerialLineTransport transport(c.limits, received.LineSink(), received.ErrorSink());
        ASSERT_TRUE(transport.Open(device.Path(), 9600));
        device.Send(c.input);
        // The leading CR ends whatever the case left open. LineAtLimitThenCr shows that a CR right
        // after a line cut at the limit adds no empty line. Lines come in order, so seeing the
        // marker proves every byte before it was framed.
        device.Send("\rEND-OF-CASE\r");
        ASSERT_TRUE(received.WaitForLine("END-OF-CASE"));
        auto lines = received.Lines();
        // Removes the marker, which is the last line sent.
        lines.pop_back();
        EXPECT_EQ(lines, c.expected);
        EXPECT_TRUE(transport.Close());
    }
}

// After a 15-byte line, the 6-byte line must come out alone, with none of the longer line's tail
// behind it.
TEST(LineFramer, BufferIsNotClearedButNothingOldLeaks) {
    kcommon::LineFramer framer(kcommon::kTncLineLimits);
    std::vector<std::string> lines;
    // Iterating a std::string yields no trailing NUL, so only the two CR-ended lines are fed.
    for (char b : "LONGER-LINE-ONE\rSHORT1\r"s) {
        if (auto line = framer.Feed(b)) lines.emplace_back(*line);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"LONGER-LINE-ONE", "SHORT1"}));
}

// ----------------------------------------------------------- port names

TEST(SerialDevicePath, MapsComNamesAndKeepsPaths) {
    const struct {
        const char* port;
        const char* path;
    } cases[] = {
        {"COM1", "/dev/ttyS0"},       {"com3", "/dev/ttyS2"},
        {"\\\\.\\COM10", "/dev/ttyS9"}, {"COM0", ""},
        {"/dev/ttyUSB0", "/dev/ttyUSB0"}, {"ttyACM1", "/dev/ttyACM1"},
        {"", ""},                     {"../etc/passwd", ""},
        {"COMX", "/dev/COMX"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kcommon::SerialDevicePath(c.port), c.path) << c.port;
    }
}

// ------------------------------------------------------------ opening

static void ExpectCause(const kcommon::Cause& cause, const char* key, const std::string& text) {
    EXPECT_EQ(cause.key, key);
    EXPECT_EQ(cause.text, text);
}

// One transport meets every failure and is then opened for real, showing that a failed Open leaves
// it closed but usable.
TEST(SerialLineTransport, RefusesPortsItCannotUse) {
    FakeDevice device;
    Received received;
    SerialLineTransport transport(kcommon::kTncLineLimits, received.LineSink(),
                                  received.ErrorSink());
    // COM250 maps to /dev/ttyS249. When that device is absent, the cause is ENOENT, as for any
    // missing path.
    const struct {
        std::string port;
        int baud;
        const char* cause;  // the key of the failure noted for the server's reply
    } cases[] = {
        {"/dev/kestrova-no-such-port", 9600, "ENOENT"},
        {"COM250", 9600, "ENOENT"},
        {"/dev/null", 9600, "ENOTTY"},      // a device, but not a terminal
        {"/etc/hostname", 9600, "ENOTTY"},  // not a device
        {"", 9600, "EINVAL"},
        {device.Path(), 12345, "EINVAL"},  // not a standard rate
        {device.Path(), 0, "EINVAL"},
        {device.Path(), -9600, "EINVAL"},
    };
    for (const auto& c : cases) {
        // Takes any cause left from before, so the cause read after this Open is this Open's own.
        kcommon::TakeCause();
        EXPECT_FALSE(transport.Open(c.port, c.baud)) << c.port << " " << c.baud;
        EXPECT_FALSE(transport.IsOpen());
        const kcommon::Cause cause = kcommon::TakeCause();
        EXPECT_EQ(cause.key, c.cause) << c.port << " " << c.baud << ": " << cause.text;
    }
    // 4800 is a standard rate, unlike 12345, so the same transport now opens.
    EXPECT_TRUE(transport.Open(device.Path(), 4800));
}

// Two transports with different limits on one device. The second Open is refused with EBUSY and
// the standard message text, while the first keeps its port.
TEST(SerialLineTransport, APortInUseIsBusy) {
    FakeDevice device;
    Received first, second;
    SerialLineTransport tnc(kcommon::kTncLineLimits, first.LineSink(), first.ErrorSink());
    SerialLineTransport gps(kcommon::kGpsLineLimits, second.LineSink(), second.ErrorSink());
    ASSERT_TRUE(tnc.Open(device.Path(), 9600));
    EXPECT_FALSE(gps.Open(device.Path(), 9600));
    ExpectCause(kcommon::TakeCause(), "EBUSY", std::strerror(EBUSY));
    // The first user keeps reading.
    device.Send("STILL-READING\r");
    EXPECT_TRUE(first.WaitForLine("STILL-READING"));
    EXPECT_TRUE(tnc.Close());
    // Once the first transport closes, the port is free for the second.
    EXPECT_TRUE(gps.Open(device.Path(), 9600));
}

TEST(SerialLineTransport, APortLockedByAnotherProgramIsBusy) {
    FakeDevice device;
    // A separate descriptor on the slave, standing in for another program.
    const int other = ::open(device.Path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    // An exclusive non-blocking flock. The transport's Open then fails with EBUSY, and it succeeds
    // once closing this descriptor drops the lock.
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    Received received;
    SerialLineTransport transport(kcommon::kTncLineLimits, received.LineSink(),
                                  received.ErrorSink());
    EXPECT_FALSE(transport.Open(device.Path(), 9600));
    ExpectCause(kcommon::TakeCause(), "EBUSY", std::strerror(EBUSY));
    ::close(other);
    EXPECT_TRUE(transport.Open(device.Path(), 9600));
}

TEST(SerialLineTransport, ReopeningKeepsOneReaderOnTheNewPort) {
    FakeDevice oldDevice, newDevice;
    Received received;
    SerialLineTransport transport(kcommon::kTncLineLimits, received.LineSink(),
                                  received.ErrorSink());
    ASSERT_TRUE(transport.Open(oldDevice.Path(), 9600));
    // Opening the port that is already open succeeds.
    ASSERT_TRUE(transport.Open(oldDevice.Path(), 9600));  // same port again
    // Switching to another port must release the old slave.
    ASSERT_TRUE(transport.Open(newDevice.Path(), 9600));
    EXPECT_TRUE(oldDevice.SlaveClosed());
    for (int i = 0; i < 20; ++i) newDevice.Send("LINE-" + std::to_string(i) + "\r");
    ASSERT_TRUE(received.WaitForLine("LINE-19"));
    const auto lines = received.Lines();
    ASSERT_EQ(lines.size(), 20u);  // no byte went to a second reader
    for (int i = 0; i < 20; ++i) EXPECT_EQ(lines[i], "LINE-" + std::to_string(i));
    // Switching ports must not fire the error callback.
    EXPECT_EQ(received.errors, 0);
}

TEST(SerialLineTransport, CloseIsIdempotentAndReleasesThePort) {
    FakeDevice device;
    Received received;
    SerialLineTransport transport(kcommon::kTncLineLimits, received.LineSink(),
                                  received.ErrorSink());
    // Close before any Open already returns true.
    EXPECT_TRUE(transport.Close());
    ASSERT_TRUE(transport.Open(device.Path(), 9600));
    EXPECT_TRUE(transport.Close());
    EXPECT_TRUE(transport.Close());
    EXPECT_FALSE(transport.IsOpen());
    EXPECT_TRUE(device.SlaveClosed());
    EXPECT_EQ(received.errors, 0);  // a Close fires nothing
}

// ------------------------------------------------------------ hang-up

TEST(SerialLineTransport, PeerHangUpFiresTheErrorOnceAndEndsTheReader) {
    auto device = std::make_unique<FakeDevice>();
    Received received;
    SerialLineTransport transport(kcommon::kTncLineLimits, received.LineSink(),
                                  received.ErrorSink());
    ASSERT_TRUE(transport.Open(device->Path(), 9600));
    device->Send("BEFORE-HANGUP\r");
    ASSERT_TRUE(received.WaitForLine("BEFORE-HANGUP"));
    // The reader sees the hang-up after the earlier line was delivered, fires the error and ends.
    device->HangUp();
    ASSERT_TRUE(received.WaitForError());
    EXPECT_TRUE(transport.IsOpen());            // open in name until Close
    EXPECT_FALSE(transport.EnterCommandMode());  // the port no longer takes bytes
    EXPECT_TRUE(transport.Close());              // waits for the reader, which has ended
    // Still exactly one error after time passed and Close ran.
    EXPECT_EQ(received.errors, 1);
}

// --------------------------------------------------------------- writes

TEST(SerialLineTransport, WriteLineAppendsCrAndCommandModeSendsCtrlC) {
    FakeDevice device;
    Received received;
    SerialLineTransport transport(kcommon::kTncLineLimits, received.LineSink(),
                                  received.ErrorSink());
    ASSERT_TRUE(transport.Open(device.Path(), 9600));
    // Nothing arrives, so the reader is waiting for data throughout.
    EXPECT_TRUE(transport.EnterCommandMode());
    EXPECT_TRUE(transport.WriteLine("CONV"));
    EXPECT_TRUE(transport.WriteLine(""));
    // Seven bytes in call order: Ctrl-C (0x03), "CONV" with its CR, and the lone CR of the empty
    // line.
    EXPECT_EQ(device.Receive(7), "\x03"s + "CONV\r\r");
}

TEST(SerialLineTransport, WritesOnAClosedPortFail) {
    Received received;
    SerialLineTransport transport(kcommon::kTncLineLimits, received.LineSink(),
                                  received.ErrorSink(), kQuickTiming);
    // Never opened, so both writes fail with no device at all.
    EXPECT_FALSE(transport.EnterCommandMode());
    EXPECT_FALSE(transport.WriteLine("MYCALL N0CALL"));
}

TEST(SerialLineTransport, ATextTooLongForOneLineIsRefusedWhole) {
    FakeDevice device;
    Received received;
    SerialLineTransport transport(kcommon::kTncLineLimits, received.LineSink(),
                                  received.ErrorSink(), kQuickTiming);
    ASSERT_TRUE(transport.Open(device.Path(), 9600));
    // 389 bytes plus the CR make 390, the TNC line limit. One byte more makes 391, and the whole
    // text is refused.
    const std::string longest(389, 'x');
    EXPECT_FALSE(transport.WriteLine(longest + "y"));
    EXPECT_TRUE(transport.WriteLine(longest));
    // Reads exactly the accepted 390 bytes. Any byte of the refused text would show up here first.
    EXPECT_EQ(device.Receive(390), longest + "\r");  // nothing of the refused text
}

// A device that stops taking bytes: the write that cannot finish in time fails
// even though part of it went out.
TEST(SerialLineTransport, AWriteThatDoesNotFinishInTimeFails) {
    FakeDevice device;
    Received received;
    SerialLineTransport transport(kcommon::kTncLineLimits, received.LineSink(),
                                  received.ErrorSink(), {0, 50, 50, 0});
    ASSERT_TRUE(transport.Open(device.Path(), 9600));
    const std::string text(300, 'z');
    int written = 0;
    while (written < 100000 && transport.WriteLine(text)) ++written;
    ASSERT_LT(written, 100000);
    const std::string whole = text + "\r";
    // Drains the lines that succeeded, which gives the device room again.
    std::string got = device.Receive(whole.size() * written);
    // Once the device reads again, writing works again.
    EXPECT_TRUE(transport.WriteLine("AGAIN"));
    got += device.ReceiveUntil("AGAIN\r");
    ASSERT_GE(got.size(), whole.size() * written + 6);
    // The bytes between the full lines and the 6 of "AGAIN\r" are what went out of the failed
    // line. For example, with 20 lines written, 6020 bytes are full lines, and a total of 6126
    // leaves 100.
    const std::size_t partial = got.size() - whole.size() * written - 6;
    EXPECT_LT(partial, whole.size());  // the failed line did not all go out
    // Those bytes are the start of the failed line in order, and every earlier line arrived whole.
    EXPECT_EQ(got.substr(whole.size() * written, partial), whole.substr(0, partial));
    for (int i = 0; i < written; ++i) {
        EXPECT_EQ(got.substr(whole.size() * i, whole.size()), whole);
    }
}

// -------------------------------------------------------------- lifetime

TEST(SerialLineTransport, CloseFromInsideTheLineCallback) {
    FakeDevice device;
    std::promise<bool> closed;
    // The callback needs the transport it belongs to, which does not exist when the lambda is
    // built. It reaches the transport through this pointer, set right after construction.
    SerialLineTransport* self = nullptr;
    SerialLineTransport transport(
        kcommon::kTncLineLimits,
        [&](std::string_view) { closed.set_value(self->Close()); }, [] {});
    self = &transport;
    ASSERT_TRUE(transport.Open(device.Path(), 9600));
    device.Send("CLOSE-ME\r");
    auto result = closed.get_future();
    ASSERT_EQ(result.wait_for(kPatience), std::future_status::ready);
    EXPECT_TRUE(result.get());
    EXPECT_FALSE(transport.IsOpen());
    EXPECT_TRUE(device.SlaveClosed());
}

// Destroying the transport while its reader is delivering a line returns at
// once; the reader then ends by itself and closes the port.
TEST(SerialLineTransport, DestructionDoesNotWaitForABusyReader) {
    FakeDevice device;
    std::promise<void> inCallback;
    std::promise<void> release;
    // The callback waits on this shared gate, holding the reader inside a line until the test
    // releases it. It captures the gate by value.
    auto gate = release.get_future().share();
    {
        SerialLineTransport transport(
            kcommon::kTncLineLimits,
            [&inCallback, gate](std::string_view) {
                inCallback.set_value();
                gate.wait();
            },
            [] {});
        ASSERT_TRUE(transport.Open(device.Path(), 9600));
        device.Send("HOLD-THE-READER\r");
        // From here on the reader is inside the callback.
        ASSERT_EQ(inCallback.get_future().wait_for(kPatience), std::future_status::ready);
    }
    // Released only after the transport was destroyed. Had destruction waited for the reader, the
    // scope above would never have ended.
    release.set_value();
    EXPECT_TRUE(device.SlaveClosed());
}
