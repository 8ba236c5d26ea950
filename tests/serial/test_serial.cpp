// The serial TNC and the GPS receiver through the real servers: a fake TNC
// on a pseudo-terminal sends monitor lines and records what the engine
// writes; a fake GPS receiver sends NMEA sentences.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "BusTest.h"
#include "CallerCode.h"
#include "Proxies.h"
#include "PtyDevice.h"

using kbustest::Recorder;
using ktest::FakeDevice;

namespace {

constexpr int kPatienceMs = 10000;  // only a guard against a hanging test

// The caller code is taken as raw Latin-1 bytes with an explicit size, so it does not depend on a
// terminating NUL.
QString Code() { return QString::fromLatin1(kbus::kCallerCode.data(), kbus::kCallerCode.size()); }
QString Port(const FakeDevice& device) { return QString::fromStdString(device.Path()); }

bool Logged(const std::vector<std::string>& log, const std::string& entry) {
    return std::find(log.begin(), log.end(), entry) != log.end();
}

// Polls the log until the exact entry appears, giving up after kPatienceMs.
bool WaitForEntry(const std::vector<std::string>& log, const std::string& entry) {
    return kbustest::WaitFor([&] { return Logged(log, entry); }, kPatienceMs);
}

// The raw lines the engine reported, in order.
std::vector<std::string> RawLines(const std::vector<std::string>& log) {
    std::vector<std::string> lines;
    const std::string prefix = "ReportRawData ";
    for (const auto& entry : log) {
        // rfind with position 0 only matches at the start, so this keeps entries that begin with
        // the prefix and strips it.
        if (entry.rfind(prefix, 0) == 0) lines.push_back(entry.substr(prefix.size()));
    }
    return lines;
}

// Field order follows the PositionFix arguments, so the recorder can fill it positionally.
struct Fix {
    double lat, lon, alt, course, speed;
    int hour, min, sec;
    short fix;
};

struct GpsRecorder : talvero::IDeviceEvents {
    std::vector<Fix> fixes;
    int errors = 0;
    void PositionFix(double a, double b, double c, double d, double e, int f, int g, int h,
                     short i) override {
        fixes.push_back({a, b, c, d, e, f, g, h, i});
    }
    void ConnectionError() override { ++errors; }
};

}  // namespace

// Lines ending in "\r\n", "\n" and "\r" are all expected to be split, and the short "cmd:" line
// must produce no report; waiting for the last line is enough because reports arrive in order.
TEST(SerialTnc, MonitorLinesAreParsedAndReported) {
    FakeDevice tnc;
    Recorder events;
    kbus::Aprsparser engine(&events);
    ASSERT_NO_THROW(engine.OpenSerialTnc(Port(tnc), 9600, Code()));
    tnc.Send("N0CALL>APRS:>first\r\n");
    tnc.Send("cmd:\r");  // too short for a packet: dropped
    tnc.Send("W1AW-9>APRS,WIDE1-1:>second\n");
    tnc.Send("N0CALL>APRS:>last\r");
    ASSERT_TRUE(WaitForEntry(events.log, "ReportRawData N0CALL>APRS:>last"));
    EXPECT_EQ(RawLines(events.log),
              (std::vector<std::string>{"N0CALL>APRS:>first", "W1AW-9>APRS,WIDE1-1:>second",
                                        "N0CALL>APRS:>last"}));
    EXPECT_NO_THROW(engine.CloseSerialTnc());
}

// The transmit sequence of a beacon: command mode, the call and the path,
// converse mode, the packet.
TEST(SerialTnc, TheTncReceivesCommandModeAndCommandLines) {
    FakeDevice tnc;
    Recorder events;
    kbus::Aprsparser engine(&events);
    ASSERT_NO_THROW(engine.OpenSerialTnc(Port(tnc), 9600, Code()));
    ASSERT_NO_THROW(engine.EnterCommandMode());
    ASSERT_NO_THROW(engine.WriteToSerialTnc(QStringLiteral("MYCALL N0CALL")));
    ASSERT_NO_THROW(engine.WriteToSerialTnc(QStringLiteral("UNPROTO APRS VIA WIDE1-1")));
    ASSERT_NO_THROW(engine.WriteToSerialTnc(QStringLiteral("CONV")));
    ASSERT_NO_THROW(engine.WriteToSerialTnc(QStringLiteral("!4903.50N/07201.75W-Test")));
    const std::string expected =
        "\x03MYCALL N0CALL\rUNPROTO APRS VIA WIDE1-1\rCONV\r!4903.50N/07201.75W-Test\r";
    EXPECT_EQ(tnc.Receive(expected.size()), expected);
    EXPECT_NO_THROW(engine.CloseSerialTnc());
}

// 389 characters is the longest line accepted; reading 390 bytes and getting only the 389 'y' plus
// "\r" shows the refused 390-character write sent nothing.
TEST(SerialTnc, ALineTooLongIsRefusedAndNothingIsSent) {
    FakeDevice tnc;
    kbus::Aprsparser engine;
    ASSERT_NO_THROW(engine.OpenSerialTnc(Port(tnc), 9600, Code()));
    EXPECT_THROW(engine.WriteToSerialTnc(QString(390, QLatin1Char('x'))), RuntimeError);
    ASSERT_NO_THROW(engine.WriteToSerialTnc(QString(389, QLatin1Char('y'))));
    EXPECT_EQ(tnc.Receive(390), std::string(389, 'y') + "\r");
    EXPECT_NO_THROW(engine.CloseSerialTnc());
}

// With no port ever opened, both calls must throw rather than do nothing.
TEST(SerialTnc, WritesAndCommandModeOnAClosedPortFail) {
    kbus::Aprsparser engine;
    EXPECT_THROW(engine.EnterCommandMode(), RuntimeError);
    EXPECT_THROW(engine.WriteToSerialTnc(QStringLiteral("CONV")), RuntimeError);
}

// After the hang-up the next write is expected to fail; counting after Close shows that neither
// the failed write nor the close adds a second error event.
TEST(SerialTnc, HangUpFiresSerialConnectionErrorOnce) {
    FakeDevice tnc;
    Recorder events;
    kbus::Aprsparser engine(&events);
    ASSERT_NO_THROW(engine.OpenSerialTnc(Port(tnc), 9600, Code()));
    tnc.Send("N0CALL>APRS:>before\r");
    ASSERT_TRUE(WaitForEntry(events.log, "ReportRawData N0CALL>APRS:>before"));
    tnc.HangUp();
    ASSERT_TRUE(WaitForEntry(events.log, "SerialConnectionError"));
    EXPECT_THROW(engine.EnterCommandMode(), RuntimeError);  // the next write fails
    EXPECT_NO_THROW(engine.CloseSerialTnc());
    EXPECT_EQ(std::count(events.log.begin(), events.log.end(), "SerialConnectionError"), 1);
}

// Opening again without closing first must release the old port, which the fake device sees as its
// slave side closing.
TEST(SerialTnc, ReopeningMovesTheReaderToTheNewPort) {
    FakeDevice oldTnc, newTnc;
    Recorder events;
    kbus::Aprsparser engine(&events);
    ASSERT_NO_THROW(engine.OpenSerialTnc(Port(oldTnc), 9600, Code()));
    ASSERT_NO_THROW(engine.OpenSerialTnc(Port(newTnc), 9600, Code()));
    EXPECT_TRUE(oldTnc.SlaveClosed());
    newTnc.Send("N0CALL>APRS:>on the new port\r");
    ASSERT_TRUE(WaitForEntry(events.log, "ReportRawData N0CALL>APRS:>on the new port"));
    EXPECT_NO_THROW(engine.CloseSerialTnc());
}

// One server holds the port: the other cannot have it until it lets go.
TEST(SerialPorts, APortTheEngineHoldsIsBusyForTheGpsReader) {
    FakeDevice device;
    kbus::Aprsparser engine;
    kbus::Device gps;
    ASSERT_NO_THROW(engine.OpenSerialTnc(Port(device), 9600, Code()));
    EXPECT_THROW(gps.OpenSerialPort(Port(device), 4800, Code()), RuntimeError);
    EXPECT_NO_THROW(engine.CloseSerialTnc());
    EXPECT_NO_THROW(gps.OpenSerialPort(Port(device), 4800, Code()));
    EXPECT_NO_THROW(gps.CloseSerialPort());
}

// A Windows-style name, a path that does not exist and the unsupported rate 4801 are each expected
// to be refused.
TEST(SerialPorts, MissingPortsAndOddRatesFail) {
    FakeDevice device;
    kbus::Aprsparser engine;
    kbus::Device gps;
    EXPECT_THROW(engine.OpenSerialTnc(QStringLiteral("COM200"), 9600, Code()), RuntimeError);
    EXPECT_THROW(gps.OpenSerialPort(QStringLiteral("/dev/kestrova-none"), 4800, Code()),
                 RuntimeError);
    EXPECT_THROW(gps.OpenSerialPort(Port(device), 4801, Code()), RuntimeError);
}

// A released object whose port is still open lets the port go by itself.
TEST(SerialPorts, ReleasingAnOpenObjectClosesItsPort) {
    FakeDevice tnc, receiver;
    {
        kbus::Aprsparser engine;
        kbus::Device gps;
        ASSERT_NO_THROW(engine.OpenSerialTnc(Port(tnc), 9600, Code()));
        ASSERT_NO_THROW(gps.OpenSerialPort(Port(receiver), 4800, Code()));
    }
    EXPECT_TRUE(tnc.SlaveClosed());
    EXPECT_TRUE(receiver.SlaveClosed());
}

// Six sentences are sent but only four fixes are expected: the GSV sentence and the bare "$GPGGA"
// give none, and the void RMC gives an all-zero fix.
TEST(SerialGps, SentencesBecomePositionFixes) {
    FakeDevice receiver;
    GpsRecorder events;
    kbus::Device gps(&events);
    ASSERT_NO_THROW(gps.OpenSerialPort(Port(receiver), 4800, Code()));
    receiver.Send("$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n");
    receiver.Send("$GPGSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00,13,06,292,00*74\r\n");
    receiver.Send("$GPGGA\r\n");
    receiver.Send("$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n");
    receiver.Send("$GPRMC,123520,V,,,,,,,230394,,*30\r\n");
    // A marker fix: what the sentences before it gave has come by then.
    receiver.Send("$GPRMC,123521,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*61\r\n");
    ASSERT_TRUE(kbustest::WaitFor([&] { return events.fixes.size() >= 4; }, kPatienceMs));
    ASSERT_EQ(events.fixes.size(), 4u);
    EXPECT_EQ(events.fixes[3].sec, 21);

    const Fix& rmc = events.fixes[0];
    // The RMC latitude 4807.038 is expected as degrees plus minutes over 60: 48 + 7.038/60 =
    // 48.1173.
    EXPECT_NEAR(rmc.lat, 48.1173, 1e-9);
    EXPECT_NEAR(rmc.lon, 11.51666, 1e-9);
    // RMC carries no altitude and GGA carries no course or speed; each missing value is expected
    // as the -1000 sentinel.
    EXPECT_EQ(rmc.alt, -1000.0);
    EXPECT_NEAR(rmc.course, 84.4, 1e-9);
    EXPECT_NEAR(rmc.speed, 22.4, 1e-9);
    EXPECT_EQ((std::vector<int>{rmc.hour, rmc.min, rmc.sec, rmc.fix}),
              (std::vector<int>{12, 35, 19, 1}));

    const Fix& gga = events.fixes[1];
    // The GGA altitude field 545.4 is expected to arrive as 1799.82.
    EXPECT_NEAR(gga.alt, 1799.82, 1e-6);
    EXPECT_EQ(gga.course, -1000.0);
    EXPECT_EQ(gga.speed, -1000.0);
    EXPECT_EQ(gga.fix, 1);

    const Fix& none = events.fixes[2];
    EXPECT_EQ((std::vector<double>{none.lat, none.lon, none.alt, none.course, none.speed}),
              (std::vector<double>(5, 0.0)));
    EXPECT_EQ((std::vector<int>{none.hour, none.min, none.sec, none.fix}),
              (std::vector<int>{0, 0, 0, 0}));
    EXPECT_NO_THROW(gps.CloseSerialPort());
}

// A hang-up without any sentence sent must give exactly one ConnectionError and no fix.
TEST(SerialGps, HangUpFiresConnectionErrorOnce) {
    FakeDevice receiver;
    GpsRecorder events;
    kbus::Device gps(&events);
    ASSERT_NO_THROW(gps.OpenSerialPort(Port(receiver), 4800, Code()));
    receiver.HangUp();
    ASSERT_TRUE(kbustest::WaitFor([&] { return events.errors > 0; }, kPatienceMs));
    EXPECT_NO_THROW(gps.CloseSerialPort());
    EXPECT_EQ(events.errors, 1);
    EXPECT_TRUE(events.fixes.empty());
}
