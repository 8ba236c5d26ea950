#include "EventCodec.h"

#include <QByteArray>
#include <QHash>
#include <array>
#include <cstring>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "Strings.h"

#include <dbus/dbus.h>

namespace kbus {

namespace {

// Arguments of one received event; texts stay valid while this lives.
class Args {
public:
    virtual ~Args() = default;
    virtual talvero::Text S(int i) = 0;
    virtual double D(int i) const = 0;
    virtual int I(int i) const = 0;
    virtual short N(int i) const = 0;
};

class VariantArgs : public Args {
public:
    explicit VariantArgs(const QVariantList& v) : v_(v) {}
    talvero::Text S(int i) override {
        QByteArray& b = keep_[static_cast<std::size_t>(used_++)];
        b = v_.at(i).toString().toUtf8();
        return talvero::Text(b.constData(), static_cast<std::size_t>(b.size()));
    }
    double D(int i) const override { return v_.at(i).toDouble(); }
    int I(int i) const override { return v_.at(i).toInt(); }
    short N(int i) const override { return static_cast<short>(v_.at(i).toInt()); }

private:
    const QVariantList& v_;
    std::array<QByteArray, 12> keep_;
    int used_ = 0;
};

// Read straight from a received message, whose signature was checked.
class MessageArgs : public Args {
public:
    explicit MessageArgs(DBusMessage* m) {
        DBusMessageIter it;
        if (!dbus_message_iter_init(m, &it)) return;
        int n = 0;
        do {
            Value& v = values_[static_cast<std::size_t>(n++)];
            switch (dbus_message_iter_get_arg_type(&it)) {
            case DBUS_TYPE_STRING:
                dbus_message_iter_get_basic(&it, &v.s);
                break;
            case DBUS_TYPE_DOUBLE:
                dbus_message_iter_get_basic(&it, &v.d);
                break;
            case DBUS_TYPE_INT32:
                dbus_message_iter_get_basic(&it, &v.i);
                break;
            case DBUS_TYPE_INT16: {
                dbus_int16_t s = 0;
                dbus_message_iter_get_basic(&it, &s);
                v.i = s;
                break;
            }
            default:
                break;
            }
        } while (n < static_cast<int>(values_.size()) && dbus_message_iter_next(&it));
    }
    talvero::Text S(int i) override {
        const char* s = values_[static_cast<std::size_t>(i)].s;
        return s ? talvero::Text(s) : talvero::Text();
    }
    double D(int i) const override { return values_[static_cast<std::size_t>(i)].d; }
    int I(int i) const override { return values_[static_cast<std::size_t>(i)].i; }
    short N(int i) const override { return static_cast<short>(values_[static_cast<std::size_t>(i)].i); }

private:
    struct Value {
        const char* s = nullptr;
        double d = 0;
        dbus_int32_t i = 0;
    };
    std::array<Value, 12> values_;
};

// An argument of type T, read as that type.
template <class T>
auto Get(Args& a, int i) {
    if constexpr (std::is_same_v<T, talvero::Text>) return a.S(i);
    else if constexpr (std::is_same_v<T, double>) return a.D(i);
    else if constexpr (std::is_same_v<T, int>) return a.I(i);
    else return a.N(i);
}

// The D-Bus type code of a parameter type.
template <class T>
constexpr char Code() {
    if constexpr (std::is_same_v<T, talvero::Text>) return 's';
    else if constexpr (std::is_same_v<T, double>) return 'd';
    else if constexpr (std::is_same_v<T, int>) return 'i';
    else {
        static_assert(std::is_same_v<T, short>, "an event parameter is Text, double, int or short");
        return 'n';
    }
}

template <class M>
struct MemberOf;
template <class S, class... P>
struct MemberOf<void (S::*)(P...)> {
    using Sink = S;
    using Params = std::tuple<P...>;
    static std::string Signature() { return std::string{Code<P>()...}; }
};

// Calls the sink member M with the arguments read from `a`.
template <auto M, std::size_t... I>
void CallWith(Args& a, typename MemberOf<decltype(M)>::Sink& s, std::index_sequence<I...>) {
    using Params = typename MemberOf<decltype(M)>::Params;
    (s.*M)(Get<std::tuple_element_t<I, Params>>(a, int(I))...);
}

template <auto M>
void Call(Args& a, typename MemberOf<decltype(M)>::Sink& s) {
    using Params = typename MemberOf<decltype(M)>::Params;
    CallWith<M>(a, s, std::make_index_sequence<std::tuple_size_v<Params>>{});
}

template <class Sink>
struct Member {
    std::string signature;
    void (*call)(Args&, Sink&);
    const char* argNames;  // "(a, b, c)", as the list writes them
};

template <auto M>
Member<typename MemberOf<decltype(M)>::Sink> MakeMember(const char* argNames) {
    return {MemberOf<decltype(M)>::Signature(), &Call<M>, argNames};
}

template <class Sink>
using Members = std::vector<std::pair<QString, Member<Sink>>>;

#define KBUS_MEMBER_ENTRY(Name, Params, Args) \
    {QStringLiteral(#Name), MakeMember<&Sink::Name>(#Args)},

const Members<talvero::IAprsparserEvents>& AprsMemberList() {
    using Sink = talvero::IAprsparserEvents;
    static const Members<Sink> members{KESTROVA_APRSPARSER_EVENTS(KBUS_MEMBER_ENTRY)};
    return members;
}

const Members<talvero::IDeviceEvents>& DeviceMemberList() {
    using Sink = talvero::IDeviceEvents;
    static const Members<Sink> members{KESTROVA_DEVICE_EVENTS(KBUS_MEMBER_ENTRY)};
    return members;
}

#undef KBUS_MEMBER_ENTRY

template <class Sink>
const QHash<QString, Member<Sink>>& Lookup(const Members<Sink>& list) {
    static const QHash<QString, Member<Sink>> byName = [&] {
        QHash<QString, Member<Sink>> hash;
        for (const auto& [name, member] : list) hash.insert(name, member);
        return hash;
    }();
    return byName;
}

// The event interface's members as introspection data, in list order.
template <class Sink>
std::string Introspection(const Members<Sink>& list) {
    std::string xml = "\n";
    for (const auto& [name, member] : list) {
        xml += "    <method name=\"" + name.toStdString() + "\"";
        if (member.signature.empty()) {
            xml += "/>\n";
            continue;
        }
        xml += ">\n";
        std::string names = member.argNames;
        names = names.substr(1, names.size() - 2);  // the parentheses
        std::size_t from = 0;
        for (char type : member.signature) {
            std::size_t to = names.find(',', from);
            if (to == std::string::npos) to = names.size();
            std::string arg = names.substr(from, to - from);
            arg.erase(0, arg.find_first_not_of(' '));
            arg.erase(arg.find_last_not_of(' ') + 1);
            xml += "      <arg name=\"" + arg + "\" type=\"" + type + "\"/>\n";
            from = to + 1;
        }
        xml += "    </method>\n";
    }
    return xml;
}

template <class Sink>
bool Dispatch(const Members<Sink>& list, const QString& member, const QString& signature,
              const QVariantList& args, Sink& sink) {
    const auto& members = Lookup(list);
    const auto it = members.constFind(member);
    if (it == members.constEnd() || signature != QLatin1String(it->signature.c_str())) return false;
    VariantArgs a(args);
    it->call(a, sink);
    return true;
}

template <class Sink>
bool Dispatch(const Members<Sink>& list, DBusMessage* event, Sink& sink) {
    const char* member = dbus_message_get_member(event);
    if (!member) return false;
    const auto& members = Lookup(list);
    const auto it = members.constFind(QLatin1String(member));
    if (it == members.constEnd() ||
        std::strcmp(dbus_message_get_signature(event), it->signature.c_str()) != 0) {
        return false;
    }
    MessageArgs a(event);
    it->call(a, sink);
    return true;
}

}  // namespace

QVariant EventArgument(talvero::Text text) { return FromBytes(text); }

const char* AprsparserEventsXml() {
    static const std::string xml = Introspection(AprsMemberList());
    return xml.c_str();
}

const char* DeviceEventsXml() {
    static const std::string xml = Introspection(DeviceMemberList());
    return xml.c_str();
}

bool DispatchAprsparserEvent(const QString& member, const QString& signature,
                             const QVariantList& args, talvero::IAprsparserEvents& sink) {
    return Dispatch(AprsMemberList(), member, signature, args, sink);
}

bool DispatchAprsparserEvent(DBusMessage* event, talvero::IAprsparserEvents& sink) {
    return Dispatch(AprsMemberList(), event, sink);
}

bool DispatchDeviceEvent(const QString& member, const QString& signature,
                         const QVariantList& args, talvero::IDeviceEvents& sink) {
    return Dispatch(DeviceMemberList(), member, signature, args, sink);
}

bool DispatchDeviceEvent(DBusMessage* event, talvero::IDeviceEvents& sink) {
    return Dispatch(DeviceMemberList(), event, sink);
}

}  // namespace kbus
