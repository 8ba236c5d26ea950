// Feeds arbitrary bytes to ParsePacket (and to the NMEA decoder, as the GPS
// reader does) and touches every byte of every event text, so the sanitizers
// see any read outside the line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <tuple>

#include "Nmea.h"
#include "parser/ParsePacket.h"

namespace {

class CheckingSink : public talvero::EachEvent<talvero::IAprsparserEvents, CheckingSink> {
public:
    using Text = talvero::Text;

    unsigned sum = 0;
    int events = 0;
    bool rawFirst = false;

    template <class Args>
    void OnEvent(const char* name, const Args& args) {
        if (events == 0 && std::string_view(name) == "ReportRawData") rawFirst = true;
        ++events;
        std::apply([this](const auto&... a) { (TouchOne(a), ...); }, args);
    }
    void ReportObjectItem(Text a, Text b, double c, double d, Text e, int live) override {
        if (live != 0 && live != 1) std::abort();
        EachEvent::ReportObjectItem(a, b, c, d, e, live);
    }

private:
    void TouchOne(Text t) {
        if (t.size() > talvero::kMaxLine * 2 + 64) std::abort();
        for (char c : t) sum += static_cast<unsigned char>(c);
    }
    template <class Number>
    void TouchOne(Number) {}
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
