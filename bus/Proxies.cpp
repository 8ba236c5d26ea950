/*
 * Client proxies whose generated methods each forward to CallMethod on a RemoteObject, plus a
 * batched feeder. Each constructor builds that object from its class's progId and routes the
 * sink's events both through calls and through the link. FeedPackets packs lines into
 * FeedPacketLines calls, up to four on the way at once.
 */
#include "Proxies.h"

#include <algorithm>
#include <vector>

#include "EventCodec.h"

namespace kbus {

Aprsparser::Aprsparser(talvero::IAprsparserEvents* sink, QDBusConnection bus)
    : object_(QLatin1String(kAprsparserClass.progId), CallEventsTo(sink), std::move(bus),
              LinkEventsTo(sink)) {}

#define KBUS_APRSPARSER_METHOD(...) KBUS_PROXY_DEFINE(Aprsparser, __VA_ARGS__)
KESTROVA_APRSPARSER_METHODS(KBUS_APRSPARSER_METHOD)
#undef KBUS_APRSPARSER_METHOD

int Aprsparser::FeedPackets(const QStringList& lines, const std::function<bool()>& more,
                            int perCall) {
    // Enough to keep the server busy while the client handles the events.
    constexpr int kOnTheWay = 4;
    // Clamped so that a zero or negative perCall still takes one line per call rather than none.
    perCall = std::max(1, perCall);
    qsizetype i = 0;
    bool stopped = false;
    std::vector<int> sizes;  // lines per call, in the order sent
    const int calls = object_.InvokeEach(
        QStringLiteral("FeedPacketLines"),
        [&](QVariantList& args) {
            // `more` is asked before each line; the lines it let pass go.
            const qsizetype from = i;
            while (!stopped && i < lines.size() && i - from < perCall) {
                if (more && !more()) stopped = true;
                else ++i;
            }
            // No line was taken, because the lines ran out or more() refused, so false ends the
            // calls.
            if (i == from) return false;
            args = {lines.mid(from, i - from).join(QLatin1Char('\n'))};
            sizes.push_back(int(i - from));
            return true;
        },
        kOnTheWay);
    int fed = 0;
    // Only the first `calls` batches count: 40 lines at 16 a call are sent as 16, 16 and 8, so fed
    // is 40.
    for (int c = 0; c < calls && c < int(sizes.size()); ++c) fed += sizes[std::size_t(c)];
    return fed;
}

Device::Device(talvero::IDeviceEvents* sink, QDBusConnection bus)
    : object_(QLatin1String(kDeviceClass.progId), CallEventsTo(sink), std::move(bus),
              LinkEventsTo(sink)) {}

#define KBUS_DEVICE_METHOD(...) KBUS_PROXY_DEFINE(Device, __VA_ARGS__)
KESTROVA_DEVICE_METHODS(KBUS_DEVICE_METHOD)
#undef KBUS_DEVICE_METHOD

}  // namespace kbus
