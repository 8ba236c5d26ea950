// Events at the bus boundary: each event of the engine, the GPS reader or
// the weather-station service travels as a call of the event interface's
// member of the same name, with the arguments in order (text s, 32-bit i,
// 16-bit n, double d). Encoders, decoders and introspection are all made
// from the event lists.
#pragma once

#include <QString>
#include <QVariantList>
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "Client.h"
#include "EventSinks.h"

struct DBusMessage;

namespace kbus {

// An event's or a method call's arguments as they travel: bytes from the
// servers, text from a client.
QVariant BusArgument(talvero::Text text);
inline QVariant BusArgument(const QString& text) { return text; }
inline QVariant BusArgument(double d) { return d; }
inline QVariant BusArgument(int i) { return i; }
inline QVariant BusArgument(short n) { return QVariant::fromValue<short>(n); }
template <class... A>
QVariantList BusArguments(const A&... args) {
    return QVariantList{BusArgument(args)...};
}

// Sends one event: its member name and arguments. Returns when the sink's
// handler has returned (or failed).
using EventSend = std::function<void(const QString& member, const QVariantList& args)>;

// Encodes every event of `Sink` for the bus. Made from the event lists
// (EventList.h), like the decoders and the introspection below.
template <class Sink>
class EventEncoder;

#define KBUS_ENCODE_MEMBER(Name, Params, Args) \
    void Name Params override { send_(QStringLiteral(#Name), BusArguments Args); }
#define KBUS_EVENT_ENCODER(Interface, LIST)                                 \
    template <>                                                             \
    class EventEncoder<talvero::Interface> : public talvero::Interface {    \
    public:                                                                 \
        using Text = talvero::Text;                                         \
        explicit EventEncoder(EventSend send) : send_(std::move(send)) {}   \
        LIST(KBUS_ENCODE_MEMBER)                                            \
                                                                            \
    private:                                                                \
        EventSend send_;                                                    \
    };
KBUS_EVENT_ENCODER(IAprsparserEvents, KESTROVA_APRSPARSER_EVENTS)
KBUS_EVENT_ENCODER(IDeviceEvents, KESTROVA_DEVICE_EVENTS)
KBUS_EVENT_ENCODER(IWxStationEvents, KESTROVA_WXSTATION_EVENTS)
#undef KBUS_EVENT_ENCODER
#undef KBUS_ENCODE_MEMBER

using AprsparserEventEncoder = EventEncoder<talvero::IAprsparserEvents>;
using DeviceEventEncoder = EventEncoder<talvero::IDeviceEvents>;
using WxStationEventEncoder = EventEncoder<talvero::IWxStationEvents>;

// The members of each event interface as introspection data.
const char* AprsparserEventsXml();
const char* DeviceEventsXml();
const char* WxStationEventsXml();

// Calls the member of `sink` that the event names. False (and no call) when
// the member is unknown or the D-Bus signature does not fit it.
bool DispatchAprsparserEvent(const QString& member, const QString& signature,
                             const QVariantList& args, talvero::IAprsparserEvents& sink);
bool DispatchDeviceEvent(const QString& member, const QString& signature,
                         const QVariantList& args, talvero::IDeviceEvents& sink);
bool DispatchWxStationEvent(const QString& member, const QString& signature,
                            const QVariantList& args, talvero::IWxStationEvents& sink);
// One event as it came off an event link (EventLink.h): a call on its own
// or one of a frame's events. Its texts are valid during the handler.
struct LinkEvent {
    static constexpr int kMaxArgs = talvero::kMaxEventArgs;
    struct Value {
        talvero::Text s;
        double d = 0;
        std::int64_t i = 0;
    };
    const char* path = "";
    const char* iface = "";
    const char* member = "";
    char signature[kMaxArgs + 1] = {};
    std::array<Value, kMaxArgs> args;
};

// Reads an event sent as a call of its own. False when it does not fit.
bool ReadLinkEvent(DBusMessage* call, LinkEvent& event);

// A frame: many events of one thread in one message, each written as its
// path, interface, member and arguments (see AppendFrameEvent). Appends one
// event; false (and nothing appended) for an argument type the bus has no
// code for here.
bool AppendFrameEvent(std::string& frame, const std::string& path, const std::string& iface,
                      const QString& member, const QVariantList& args);
// Reads the event at `at` in `frame` and moves `at` past it. False at the end
// or for a broken frame.
bool ReadFrameEvent(const char* frame, std::size_t size, std::size_t& at, LinkEvent& event);

// The same for an event read straight off an event link (EventLink.h).
bool DispatchAprsparserEvent(const LinkEvent& event, talvero::IAprsparserEvents& sink);
bool DispatchDeviceEvent(const LinkEvent& event, talvero::IDeviceEvents& sink);
bool DispatchWxStationEvent(const LinkEvent& event, talvero::IWxStationEvents& sink);

// What a proxy gives its RemoteObject to pass the object's events to `sink`
// (IAprsparserEvents, IDeviceEvents or IWxStationEvents), as calls and off
// an event link; nothing without a sink.
template <class Sink>
EventHandler CallEventsTo(Sink* sink);
template <class Sink>
LinkEventHandler LinkEventsTo(Sink* sink);

}  // namespace kbus
