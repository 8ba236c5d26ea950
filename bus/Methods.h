// The methods of the method lists (MethodList.h) as clients call them and as
// introspection data shows them.
#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <string>
#include <type_traits>

#include "Client.h"
#include "EventCodec.h"
#include "Introspection.h"
#include "MethodList.h"

namespace kbus {

// How a method runs (see MethodList.h).
enum class MethodRun { Call, Quick, Feed, SerialOpen, SocketOpen, ServerOpen, SerialWrite };

// The value a method's reply carries, from its list's result: `void()` (none)
// or `void(int pBias)`.
template <class F>
struct ResultOf;
template <>
struct ResultOf<void()> {
    using type = void;
};
template <class R>
struct ResultOf<void(R)> {
    static_assert(std::is_arithmetic_v<R>, "a method's result is a number");
    using type = R;
};
template <class F>
using ResultType = typename ResultOf<F>::type;

// How long a client waits for the reply of a method that runs as `run`,
// called with `args`.
int MethodLimitMs(MethodRun run, const QVariantList& args);

// Calls the method `name` on `object` and returns what its reply carries.
// Throws RuntimeError.
template <class Result>
ResultType<Result> CallMethod(RemoteObject& object, const QString& name, MethodRun run,
                              const QVariantList& args) {
    using R = ResultType<Result>;
    const int limitMs = MethodLimitMs(run, args);
    if constexpr (std::is_void_v<R>) {
        object.Invoke(name, args, limitMs);
    } else {
        const QDBusMessage reply = object.Call(name, args, limitMs);
        if (reply.signature() != QLatin1Char(TypeCode<R>())) {
            throw RuntimeError(kEFail, (name + QStringLiteral(": unexpected reply")).toStdString());
        }
        return qvariant_cast<R>(reply.arguments().first());
    }
}

// A proxy's member for a method of a list, in a class that has `object_` (a
// RemoteObject) and `using Text = const QString&;`. Declared with
// KBUS_PROXY_METHOD, defined with KBUS_PROXY_DEFINE(Proxy, ...).
#define KBUS_PROXY_METHOD(Name, Params, Args, Result, Run) \
    ::kbus::ResultType<void Result> Name Params;
#define KBUS_PROXY_DEFINE(Proxy, Name, Params, Args, Result, Run)                              \
    ::kbus::ResultType<void Result> Proxy::Name Params {                                       \
        return ::kbus::CallMethod<void Result>(object_, QStringLiteral(#Name),                 \
                                               ::kbus::MethodRun::Run, ::kbus::BusArguments Args); \
    }

// The methods of a list as introspection data, in list order.
#define KBUS_METHOD_XML(Name, Params, Args, Result, Run)                                          \
    ::kbus::AppendMemberXml(xml, #Name, ::kbus::SignatureOf<void Params>::Get(), #Params,          \
                            ::kbus::SignatureOf<void Result>::Get(), #Result, true);
#define KBUS_METHODS_XML(LIST)                \
    [] {                                      \
        using Text = ::talvero::Text;         \
        std::string xml = "\n";               \
        LIST(KBUS_METHOD_XML)                 \
        return xml;                           \
    }()

}  // namespace kbus
