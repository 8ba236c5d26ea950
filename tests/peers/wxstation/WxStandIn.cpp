// A weather-station service for tests: serves "WxStation.Station" on the
// session bus and reads its station from the serial port given to Open, one
// reading a line:
//   WX <dir> <speed> <gust> <temp> <rain1> <rain24> <rain12> <humidity> <pressure>
// with "-" for a missing reading. A hang-up of the port fires ConnectionError.
#include <QCoreApplication>

#include <charconv>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "CallerCode.h"
#include "DetachableSinks.h"
#include "SerialLine.h"
#include "ServedMethods.h"
#include "WxStation.h"

namespace {

using kbus::IWxStationEvents;

// Holds the sink list on behalf of the event target (constructed first).
struct SinkHolder {
    // The event target reaches this list through the base below, so it must exist before that base
    // is built.
    kbus::DetachableSinks<IWxStationEvents> sinks;
};

// SinkHolder is listed first among the bases, so it is constructed before WxStationEventFanout and
// `sinks` is already live when its List() is handed to the fanout in the constructor.
class Target : private SinkHolder, public talvero::WxStationEventFanout {
public:
    using Cookie = kbus::DetachableSinks<IWxStationEvents>::Cookie;
    Target() : WxStationEventFanout(sinks.List()) {}
    Cookie Advise(std::shared_ptr<IWxStationEvents> sink) { return sinks.Advise(std::move(sink)); }
    bool Unadvise(Cookie cookie) { return sinks.Unadvise(cookie); }
    void Detach() { sinks.Detach(); }
};

// Splits on runs of spaces and never yields an empty field, so "  WX  270 " gives {"WX", "270"};
// only the space character separates, so a tab stays inside a field.
std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> out;
    while (!line.empty()) {
        const auto start = line.find_first_not_of(' ');
        if (start == std::string_view::npos) break;
        line.remove_prefix(start);
        const auto end = line.find(' ');
        out.push_back(line.substr(0, end));
        line.remove_prefix(end == std::string_view::npos ? line.size() : end);
    }
    return out;
}

// "-" stays at the -1000 sentinel, and so does text from_chars cannot parse, because it leaves `v`
// untouched on failure; a field with a numeric prefix such as "12x" gives 12.
double Number(std::string_view f) {
    double v = -1000;
    if (f != "-") std::from_chars(f.data(), f.data() + f.size(), v);
    return v;
}

// Lines that do not have exactly ten fields or do not start with "WX" are dropped without any
// event; a "-" direction is reported as -1, unlike the -1000 used for the other readings.
void ReportLine(std::string_view line, IWxStationEvents& events) {
    const auto f = Fields(line);
    if (f.size() != 10 || f[0] != "WX") return;
    int dir = -1;
    if (f[1] != "-") std::from_chars(f[1].data(), f[1].data() + f[1].size(), dir);
    events.UpdateWeather(dir, Number(f[2]), Number(f[3]), Number(f[4]), Number(f[5]),
                         Number(f[6]), Number(f[7]), Number(f[8]), Number(f[9]));
}

class Station {
public:
    // Each callback holds its own shared reference to the Target; this relies on `events_` being
    // declared before `transport_`, so it is already set when the lambdas copy it.
    Station()
        : events_(std::make_shared<Target>()),
          transport_(std::make_shared<kcommon::SerialLineTransport>(
              kcommon::LineLimits{120, 2},
              [events = events_](std::string_view line) { ReportLine(line, *events); },
              [events = events_] { events->ConnectionError(); })) {}

    // A wrong caller code returns false before the lock is taken and before the port is touched;
    // `control_` keeps Open and Close from running on the transport at the same time.
    bool Open(const std::string& port, int baud, const std::string& code) {
        if (!kbus::CheckCallerCode(code)) return false;
        std::lock_guard<std::mutex> lock(control_);
        return transport_->Open(port, baud);
    }
    bool Close() {
        std::lock_guard<std::mutex> lock(control_);
        return transport_->Close();
    }
    Target::Cookie Advise(std::shared_ptr<IWxStationEvents> sink) {
        return events_->Advise(std::move(sink));
    }
    bool Unadvise(Target::Cookie cookie) { return events_->Unadvise(cookie); }
    // Detaches every advised sink at once; later readings and hang-ups still reach the Target but
    // no longer reach those sinks.
    void Release() { events_->Detach(); }

private:
    std::shared_ptr<Target> events_;
    std::mutex control_;
    std::shared_ptr<kcommon::SerialLineTransport> transport_;
};

// The table is built once, on the first call, by the function-local static and then shared by
// every served object.
const kbus::MethodTable<Station>& Methods() {
    static const auto table = KBUS_METHOD_TABLE(Station, KESTROVA_WXSTATION_METHODS);
    return table;
}

class ServedStation : public kbus::ServedMethods<Station, kbus::WxStationEventEncoder> {
public:
    ServedStation() : ServedMethods(kbus::kWxStationClass, Methods()) {}
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The factory makes a new ServedStation each time it is called, each with its own Station,
    // port and sink list.
    return kbus::RunServer({&kbus::kWxStationClass, []() -> std::shared_ptr<kbus::ServedObject> {
                                return std::make_shared<ServedStation>();
                            }});
}
