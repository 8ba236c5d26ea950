/*
 * Converts events between their bus form and calls on the three event sink interfaces, using
 * tables built from the event lists. An incoming event arrives in one of two forms. It is either a
 * QVariantList with its D-Bus signature, or a LinkEvent, which ReadLinkEvent reads from a single
 * call and ReadFrameEvent reads from a frame that AppendFrameEvent wrote. Dispatch looks the
 * member up by name and requires the event's signature to equal the member's. It then calls the
 * member through an Args view, which reads each argument as the type of the matching parameter.
 * The same member tables also produce the introspection XML.
 */
#include "EventCodec.h"

#include <QByteArray>
#include <QDBusMessage>
#include <QHash>
#include <array>
#include <cstring>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "Introspection.h"
#include "Strings.h"

#include <dbus/dbus.h>

namespace kbus {

namespace {

// Arguments of one received event; texts stay valid while this lives.
class Args {
public:
    // Typed view of one event's arguments; CallWith asks for argument i as exactly the type of the
    // sink member's i-th parameter.
    virtual ~Args() = default;
    // Not const, because VariantArgs must keep the UTF-8 bytes that the returned Text points into.
    virtual talvero::Text S(int i) = 0;
    virtual double D(int i) const = 0;
    virtual int I(int i) const = 0;
    virtual short N(int i) const = 0;
};

class VariantArgs : public Args {
public:
    explicit VariantArgs(const QVariantList& v) : v_(v) {}
    talvero::Text S(int i) override {
        // Each text request takes the next keep_ slot, so every text argument's bytes live until
        // this view is destroyed, which in Dispatch happens after the sink call returns.
        QByteArray& b = keep_[static_cast<std::size_t>(used_++)];
        b = v_.at(i).toString().toUtf8();
        return talvero::Text(b.constData(), static_cast<std::size_t>(b.size()));
    }
    double D(int i) const override { return v_.at(i).toDouble(); }
    int I(int i) const override { return v_.at(i).toInt(); }
    // A 16-bit argument arrives as an integer variant and is narrowed here.
    short N(int i) const override { return static_cast<short>(v_.at(i).toInt()); }

private:
    // A reference, so the list must outlive this view, as it does inside Dispatch.
    const QVariantList& v_;
    std::array<QByteArray, talvero::kMaxEventArgs> keep_;  // enough for any event
    int used_ = 0;
};

// Read off an event link, whose signature was checked.
class LinkArgs : public Args {
public:
    explicit LinkArgs(const LinkEvent& e) : e_(e) {}
    // Texts are handed on as they are; they point into the D-Bus message or frame the LinkEvent
    // was read from.
    talvero::Text S(int i) override { return e_.args[static_cast<std::size_t>(i)].s; }
    double D(int i) const override { return e_.args[static_cast<std::size_t>(i)].d; }
    // Integers of every width were widened to 64 bits on reading and are narrowed back to the
    // parameter's type here.
    int I(int i) const override { return static_cast<int>(e_.args[static_cast<std::size_t>(i)].i); }
    short N(int i) const override {
        return static_cast<short>(e_.args[static_cast<std::size_t>(i)].i);
    }

private:
    const LinkEvent& e_;
};

template <class T>
void Put(std::string& out, T v) {
    // Appends the value's raw bytes in host order and width, so the reader must take the same
    // type; a double adds 8 bytes, a std::uint16_t adds 2.
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

// A short text: its length (16 bits), its bytes and a NUL.
bool PutName(std::string& out, const char* s, std::size_t n) {
    // The length must fit the 16-bit prefix; a longer name fails, and AppendFrameEvent then cuts
    // the frame back.
    if (n > 0xffff) return false;
    Put(out, static_cast<std::uint16_t>(n));
    out.append(s, n);
    out.push_back('\0');
    return true;
}

// The integer argument at `it`, read as the type it has.
template <class T>
std::int64_t Integer(DBusMessageIter* it) {
    // Reads at the argument's own width, then widens: an INT16 of -1 stays -1, and a UINT32 of
    // 4294967295 stays positive in the 64-bit result.
    T v = 0;
    dbus_message_iter_get_basic(it, &v);
    return v;
}

// Reads frames written by AppendFrameEvent; every read is checked against
// the end.
class FrameReader {
public:
    FrameReader(const char* p, std::size_t size, std::size_t at) : p_(p), size_(size), at_(at) {}
    std::size_t At() const { return at_; }
    template <class T>
    bool Get(T& v) {
        // Compared as room left rather than by forming at_ + sizeof v; a short frame fails and
        // leaves the position unchanged.
        if (size_ - at_ < sizeof v) return false;
        std::memcpy(&v, p_ + at_, sizeof v);
        at_ += sizeof v;
        return true;
    }
    bool Bytes(std::size_t n, const char*& s) {
        // Takes n bytes plus the NUL the writer added and requires that NUL, so the pointer is
        // also a C string; n = 3 needs 4 bytes, the fourth being 0.
        if (size_ - at_ < n + 1 || p_[at_ + n] != '\0') return false;
        s = p_ + at_;
        at_ += n + 1;
        return true;
    }
    bool Name(const char*& s) {
        std::uint16_t n = 0;
        // A name as PutName writes it: a 16-bit length, then the bytes and a NUL.
        return Get(n) && Bytes(n, s);
    }

private:
    const char* p_;
    std::size_t size_;
    std::size_t at_;
};

// An argument of type T, read as that type.
template <class T>
auto Get(Args& a, int i) {
    // Text, double and int map to their own accessors; every other parameter type is read through
    // N as a 16-bit integer.
    if constexpr (std::is_same_v<T, talvero::Text>) return a.S(i);
    else if constexpr (std::is_same_v<T, double>) return a.D(i);
    else if constexpr (std::is_same_v<T, int>) return a.I(i);
    else return a.N(i);
}

// Splits a sink member pointer into its class and parameter types; only members returning void
// match, and the signature comes from SignatureOf over the parameter list.
template <class M>
struct MemberOf;
template <class S, class... P>
struct MemberOf<void (S::*)(P...)> {
    using Sink = S;
    using Params = std::tuple<P...>;
    static std::string Signature() { return SignatureOf<void(P...)>::Get(); }
};

// Calls the sink member M with the arguments read from `a`.
template <auto M, std::size_t... I>
void CallWith(Args& a, typename MemberOf<decltype(M)>::Sink& s, std::index_sequence<I...>) {
    using Params = typename MemberOf<decltype(M)>::Params;
    (s.*M)(Get<std::tuple_element_t<I, Params>>(a, int(I))...);
}

// Expands to one Get per parameter index; for a member taking (Text, int), CallWith reads a.S(0)
// and a.I(1) and calls the member with both.
template <auto M>
void Call(Args& a, typename MemberOf<decltype(M)>::Sink& s) {
    using Params = typename MemberOf<decltype(M)>::Params;
    CallWith<M>(a, s, std::make_index_sequence<std::tuple_size_v<Params>>{});
}

template <class Sink>
struct Member {
    // The exact D-Bus signature an event must carry to reach this member.
    std::string signature;
    // Call<M> for this member: reads the arguments from an Args view and calls the member on the
    // sink.
    void (*call)(Args&, Sink&);
    const char* argNames;  // "(a, b, c)", as the list writes them
};

template <auto M>
Member<typename MemberOf<decltype(M)>::Sink> MakeMember(const char* argNames) {
    return {MemberOf<decltype(M)>::Signature(), &Call<M>, argNames};
}

template <class Sink>
using Members = std::vector<std::pair<QString, Member<Sink>>>;

// The members of each event interface, in list order.
template <class Sink>
const Members<Sink>& MemberList();

// Each list entry becomes the member's name paired with its Member; the parenthesised argument
// names are stringified as written.
#define KBUS_MEMBER_ENTRY(Name, Params, Args) \
    {QStringLiteral(#Name), MakeMember<&Sink::Name>(#Args)},
// Defines MemberList for one interface; its table is built on first use and kept for the program's
// life.
#define KBUS_MEMBER_LIST(Interface, LIST)                              \
    template <>                                                        \
    const Members<talvero::Interface>& MemberList() {                  \
        using Sink = talvero::Interface;                               \
        static const Members<Sink> members{LIST(KBUS_MEMBER_ENTRY)};   \
        return members;                                                \
    }
KBUS_MEMBER_LIST(IAprsparserEvents, KESTROVA_APRSPARSER_EVENTS)
KBUS_MEMBER_LIST(IDeviceEvents, KESTROVA_DEVICE_EVENTS)
KBUS_MEMBER_LIST(IWxStationEvents, KESTROVA_WXSTATION_EVENTS)
#undef KBUS_MEMBER_LIST
#undef KBUS_MEMBER_ENTRY

template <class Sink>
const QHash<QString, Member<Sink>>& Lookup(const Members<Sink>& list) {
    // Built once per Sink from the list first passed in; every caller here passes
    // MemberList<Sink>(). A duplicate name keeps the later entry, because insert replaces.
    static const QHash<QString, Member<Sink>> byName = [&] {
        QHash<QString, Member<Sink>> hash;
        for (const auto& [name, member] : list) hash.insert(name, member);
        return hash;
    }();
    return byName;
}

// The event interface's members as introspection data, in list order.
template <class Sink>
const char* EventsXml() {
    // Built on the first call and kept, so the returned pointer stays valid for the program's
    // life.
    static const std::string xml = [] {
        std::string x = "\n";
        for (const auto& [name, member] : MemberList<Sink>()) {
            // Each member is written with its name, its signature and its argument names, in list
            // order.
            AppendMemberXml(x, name.toLatin1().constData(), member.signature, member.argNames, {},
                            "()", false);
        }
        return x;
    }();
    return xml.c_str();
}

template <class Sink>
bool Dispatch(const QString& member, const QString& signature, const QVariantList& args,
              Sink& sink) {
    const auto& members = Lookup(MemberList<Sink>());
    const auto it = members.constFind(member);
    // Both the name and the whole signature must match; otherwise no member is called and the
    // event is reported as not dispatched.
    if (it == members.constEnd() || signature != QLatin1String(it->signature.c_str())) return false;
    // The view lives until after the call, so texts the sink receives stay valid while it runs.
    VariantArgs a(args);
    it->call(a, sink);
    return true;
}

template <class Sink>
bool Dispatch(const LinkEvent& event, Sink& sink) {
    const auto& members = Lookup(MemberList<Sink>());
    const auto it = members.constFind(QLatin1String(event.member));
    if (it == members.constEnd() || std::strcmp(event.signature, it->signature.c_str()) != 0) {
        return false;
    }
    LinkArgs a(event);
    it->call(a, sink);
    return true;
}

}  // namespace

QVariant BusArgument(talvero::Text text) { return FromBytes(text); }

bool ReadLinkEvent(DBusMessage* call, LinkEvent& event) {
    const char* path = dbus_message_get_path(call);
    const char* member = dbus_message_get_member(call);
    const char* iface = dbus_message_get_interface(call);
    const char* signature = dbus_message_get_signature(call);
    // A signature longer than kMaxArgs cannot fit event.signature, which has room for kMaxArgs
    // characters plus the NUL; this check is what makes the strcpy below fit.
    if (!path || !member || !signature || std::strlen(signature) > std::size_t(LinkEvent::kMaxArgs)) {
        return false;
    }
    // These pointers refer into the message, so the event is valid only while the call lives.
    event.path = path;
    event.member = member;
    // A call may carry no interface; a missing one reads as empty.
    event.iface = iface ? iface : "";
    std::strcpy(event.signature, signature);
    DBusMessageIter it;
    // No arguments: the event is valid with an empty signature.
    if (!dbus_message_iter_init(call, &it)) return true;
    int n = 0;
    do {
        // Each top-level argument fills the next slot; only basic types are accepted, so the slots
        // line up one-to-one with the signature's characters.
        LinkEvent::Value& v = event.args[static_cast<std::size_t>(n++)];
        switch (dbus_message_iter_get_arg_type(&it)) {
        case DBUS_TYPE_STRING: {
            const char* s = nullptr;
            dbus_message_iter_get_basic(&it, &s);
            // A null string reads as an empty Text.
            v.s = s ? talvero::Text(s) : talvero::Text();
            break;
        }
        case DBUS_TYPE_DOUBLE:
            dbus_message_iter_get_basic(&it, &v.d);
            break;
        case DBUS_TYPE_INT32:
            v.i = Integer<dbus_int32_t>(&it);
            break;
        case DBUS_TYPE_INT16:
            v.i = Integer<dbus_int16_t>(&it);
            break;
        // An unsigned 32-bit value fits the 64-bit slot unchanged.
        case DBUS_TYPE_UINT32:
            v.i = Integer<dbus_uint32_t>(&it);
            break;
        case DBUS_TYPE_BOOLEAN:
            v.i = Integer<dbus_bool_t>(&it);
            break;
        // Any other type, containers included, rejects the whole event.
        default:
            return false;
        }
    } while (n < LinkEvent::kMaxArgs && dbus_message_iter_next(&it));
    return true;
}

// Layout of each event: three names (path, interface, member), then a byte holding the argument
// count. Each argument follows as a type byte and its value: 's' takes a 32-bit length, the UTF-8
// bytes and a NUL; 'd' an 8-byte double; 'i', 'n' and 'b' a 32-bit int; 'u' a 64-bit int. The
// QString "ab" thus takes 8 bytes ('s', 4, 2, NUL), and the int 5 takes 5.
bool AppendFrameEvent(std::string& frame, const std::string& path, const std::string& iface,
                      const QString& member, const QVariantList& args) {
    // The count travels in one byte, and the reader accepts no more than kMaxArgs.
    if (args.size() > LinkEvent::kMaxArgs) return false;
    // Start of this event, so that a failure can cut the frame back to it.
    const std::size_t was = frame.size();
    // Member names travel as Latin-1.
    const QByteArray name = member.toLatin1();
    bool ok = PutName(frame, path.data(), path.size()) && PutName(frame, iface.data(), iface.size()) &&
              PutName(frame, name.constData(), std::size_t(name.size()));
    if (ok) frame.push_back(static_cast<char>(args.size()));
    for (const QVariant& arg : args) {
        if (!ok) break;
        switch (arg.typeId()) {
        case QMetaType::QString: {
            const QByteArray bytes = arg.toString().toUtf8();
            frame.push_back('s');
            Put(frame, static_cast<std::uint32_t>(bytes.size()));
            frame.append(bytes.constData(), std::size_t(bytes.size()));
            frame.push_back('\0');
            break;
        }
        case QMetaType::Double:
            frame.push_back('d');
            Put(frame, arg.toDouble());
            break;
        case QMetaType::Int:
        case QMetaType::Short:
        case QMetaType::Bool:
            // 32 bits each, as the reader takes them.
            frame.push_back(arg.typeId() == QMetaType::Int     ? 'i'
                            : arg.typeId() == QMetaType::Short ? 'n'
                                                               : 'b');
            Put(frame, static_cast<std::int32_t>(arg.toInt()));
            break;
        case QMetaType::UInt:
            frame.push_back('u');
            // Widened to 64 bits, which the reader takes as 8 bytes for 'u'.
            Put(frame, static_cast<std::int64_t>(arg.toUInt()));
            break;
        default:
            // Any other variant type fails the event and ends the loop.
            ok = false;
        }
    }
    // A failed event leaves no partial bytes, so the frame's earlier events stay readable.
    if (!ok) frame.resize(was);
    return ok;
}

bool ReadFrameEvent(const char* frame, std::size_t size, std::size_t& at, LinkEvent& event) {
    // Reads through a copy of the position; `at` moves only after the whole event has been read,
    // so on failure the caller's position is unchanged.
    FrameReader r(frame, size, at);
    std::uint8_t count = 0;
    // Names and texts are left pointing into `frame`, so the event lasts only as long as that
    // buffer.
    if (!r.Name(event.path) || !r.Name(event.iface) || !r.Name(event.member) || !r.Get(count) ||
        count > LinkEvent::kMaxArgs) {
        return false;
    }
    for (std::size_t n = 0; n < count; ++n) {
        char type = 0;
        if (!r.Get(type)) return false;
        LinkEvent::Value& v = event.args[n];
        bool ok = true;
        switch (type) {
        case 's': {
            std::uint32_t length = 0;
            const char* s = nullptr;
            ok = r.Get(length) && r.Bytes(length, s);
            if (ok) v.s = talvero::Text(s, length);
            break;
        }
        case 'd':
            ok = r.Get(v.d);
            break;
        case 'i':
        case 'n':
        case 'b': {
            std::int32_t i = 0;
            ok = r.Get(i);
            v.i = i;
            break;
        }
        case 'u':
            // Read straight into the 64-bit slot, matching the 8 bytes the writer puts after 'u'.
            ok = r.Get(v.i);
            break;
        default:
            ok = false;
        }
        if (!ok) return false;
        // The signature is rebuilt from the type bytes, which match the D-Bus type codes; types
        // 's' then 'i' give "si", which Dispatch checks against the member as it does for a direct
        // call.
        event.signature[n] = type;
    }
    // Ends after count characters; count is at most kMaxArgs, which leaves room for the NUL.
    event.signature[count] = '\0';
    at = r.At();
    return true;
}

// One XML string per interface, built on the first call.
const char* AprsparserEventsXml() { return EventsXml<talvero::IAprsparserEvents>(); }
const char* DeviceEventsXml() { return EventsXml<talvero::IDeviceEvents>(); }
const char* WxStationEventsXml() { return EventsXml<talvero::IWxStationEvents>(); }

bool DispatchAprsparserEvent(const QString& member, const QString& signature,
                             const QVariantList& args, talvero::IAprsparserEvents& sink) {
    return Dispatch(member, signature, args, sink);
}

bool DispatchAprsparserEvent(const LinkEvent& event, talvero::IAprsparserEvents& sink) {
    return Dispatch(event, sink);
}

bool DispatchDeviceEvent(const QString& member, const QString& signature,
                         const QVariantList& args, talvero::IDeviceEvents& sink) {
    return Dispatch(member, signature, args, sink);
}

bool DispatchDeviceEvent(const LinkEvent& event, talvero::IDeviceEvents& sink) {
    return Dispatch(event, sink);
}

bool DispatchWxStationEvent(const QString& member, const QString& signature,
                            const QVariantList& args, talvero::IWxStationEvents& sink) {
    return Dispatch(member, signature, args, sink);
}

bool DispatchWxStationEvent(const LinkEvent& event, talvero::IWxStationEvents& sink) {
    return Dispatch(event, sink);
}

// An empty handler for a null sink. Otherwise each call is dispatched, and an unknown member or a
// wrong signature is dropped silently because the result is ignored.
template <class Sink>
EventHandler CallEventsTo(Sink* sink) {
    if (!sink) return {};
    return [sink](const QDBusMessage& event) {
        Dispatch(event.member(), event.signature(), event.arguments(), *sink);
    };
}

template <class Sink>
LinkEventHandler LinkEventsTo(Sink* sink) {
    if (!sink) return {};
    return [sink](const LinkEvent& event) { Dispatch(event, *sink); };
}

// Instantiated for the three interfaces that have member tables here.
template EventHandler CallEventsTo(talvero::IAprsparserEvents*);
template EventHandler CallEventsTo(talvero::IDeviceEvents*);
template EventHandler CallEventsTo(talvero::IWxStationEvents*);
template LinkEventHandler LinkEventsTo(talvero::IAprsparserEvents*);
template LinkEventHandler LinkEventsTo(talvero::IDeviceEvents*);
template LinkEventHandler LinkEventsTo(talvero::IWxStationEvents*);

}  // namespace kbus
