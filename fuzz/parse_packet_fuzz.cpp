// Feeds arbitrary bytes to ParsePacket (and to the NMEA decoder, as the GPS
// reader does) and touches every byte of every event text, so the sanitizers
// see any read outside the line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Nmea.h"
#include "parser/ParsePacket.h"

namespace {

class CheckingSink : public talvero::IAprsparserEvents {
public:
    using Text = talvero::Text;

    unsigned sum = 0;
    int events = 0;
    bool rawFirst = false;

    void ReportPos(Text a, Text b, Text c, double, double, Text d, Text e) override {
        Touch(a, b, c, d, e);
    }
    void ReportPacket(Text a) override { Touch(a); }
    void ReportTime(Text a, Text b, double, double, int, int, int, int, int, Text c,
                    Text d) override {
        Touch(a, b, c, d);
    }
    void ReportDataExt(Text a, Text b, double, double, int, int, int, Text c) override {
        Touch(a, b, c);
    }
    void ReportPosExt(Text a, Text b, double, double, double, double, double) override {
        Touch(a, b);
    }
    void ReportStatus(Text a, Text b, Text c, double, double, Text d) override {
        Touch(a, b, c, d);
    }
    void ReportStatusTime(Text a, Text b, int, int, int, Text c) override { Touch(a, b, c); }
    void ReportStatusPower(Text a, Text b, int, int) override { Touch(a, b); }
    void ReportStatusGrid(Text a, Text b, Text c, Text d) override { Touch(a, b, c, d); }
    void ReportInfo(Text a, Text b, Text c, Text d) override { Touch(a, b, c, d); }
    void ReportWeather(Text a, Text b, Text c, double, double, int, double, double, double, double,
                       double) override {
        Touch(a, b, c);
    }
    void ReportCapabilities(Text a, Text b, Text c, Text d) override { Touch(a, b, c, d); }
    void ReportAprsMsg(Text a, Text b, Text c, Text d, Text e, Text f) override {
        Touch(a, b, c, d, e, f);
    }
    void ReportObjectItem(Text a, Text b, double, double, Text c, int live) override {
        if (live != 0 && live != 1) std::abort();
        Touch(a, b, c);
    }
    void ReportGpsData(double, double, double, double, double, int, int, int, short) override {
        Touch();
    }
    void ReportRawData(Text a) override {
        if (events == 0) rawFirst = true;
        Touch(a);
    }

private:
    template <class... T>
    void Touch(const T&... texts) {
        ++events;
        (TouchOne(texts), ...);
    }
    void TouchOne(Text t) {
        if (t.size() > talvero::kMaxLine * 2 + 64) std::abort();
        for (char c : t) sum += static_cast<unsigned char>(c);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    CheckingSink sink;
    talvero::ParsePacket(line, sink);
    // Every line begins with ReportRawData.
    if (!sink.rawFirst) std::abort();
    const kcommon::NmeaFix fix = kcommon::ParseNmeaSentence(line);
    if (fix.outcome == kcommon::NmeaOutcome::Decoded &&
        (fix.lat < -90 || fix.lat > 90 || fix.lon < -180 || fix.lon > 180)) {
        std::abort();
    }
    return 0;
}
