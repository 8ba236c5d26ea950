// A served object whose methods come from a method list (MethodList.h): each
// call is found by its member name and signature, its arguments read as the
// list types them (texts as bytes), the core object's member of the same name
// called as `bool Name(arguments..., result&)`, and its result replied.
//
//   const kbus::MethodTable<Device>& Methods() {
//       static const auto table = KBUS_METHOD_TABLE(Device, KESTROVA_DEVICE_METHODS);
//       return table;
//   }
//   class ServedDevice : public kbus::ServedMethods<Device, kbus::DeviceEventEncoder> { ... };
#pragma once

#include <QDBusError>
#include <QDBusMessage>
#include <QHash>
#include <cstddef>
#include <initializer_list>
#include <tuple>
#include <utility>

#include "CallLink.h"
#include "Methods.h"
#include "Server.h"
#include "Strings.h"

namespace kbus {

template <class Core>
struct ServedMethod {
    QString signature;
    MethodRun run;
    // False for a general failure; `out` gets the reply's arguments.
    bool (*call)(Core& core, const QVariantList& args, QVariantList& out);
};

// An argument as the core takes it.
template <class T>
auto ReadArgument(const QVariant& v) {
    if constexpr (std::is_same_v<T, talvero::Text>) return ToBytes(v.toString());
    else if constexpr (std::is_same_v<T, double>) return v.toDouble();
    else return static_cast<T>(v.toInt());
}

template <class Core, class Call, class Params, class Result>
struct MethodRunner;
template <class Core, class Call, class... P, class... R>
struct MethodRunner<Core, Call, void(P...), void(R...)> {
    static bool Run(Core& core, const QVariantList& args, QVariantList& out) {
        return With(core, args, out, std::index_sequence_for<P...>{});
    }
    template <std::size_t... I>
    static bool With(Core& core, const QVariantList& args, QVariantList& out,
                     std::index_sequence<I...>) {
        (void)args;
        auto in = std::make_tuple(ReadArgument<P>(args.at(int(I)))...);
        std::tuple<R...> result{};
        const bool ok = std::apply(
            [&](auto&... r) { return Call{}(core, std::get<I>(in)..., r...); }, result);
        if (ok) std::apply([&](const auto&... r) { (out.push_back(QVariant::fromValue(r)), ...); }, result);
        return ok;
    }
};

// The entry of one method; `call` runs it on a core, as `[](Core& c, auto&... a)
// { return c.Name(a...); }`.
template <class Core, class Params, class Result, class Call>
ServedMethod<Core> ServeMethod(Call, MethodRun run) {
    return {QString::fromLatin1(SignatureOf<Params>::Get()), run,
            &MethodRunner<Core, Call, Params, Result>::Run};
}

template <class Core>
using MethodTable = QHash<QString, ServedMethod<Core>>;

#define KBUS_SERVED_METHOD(Name, Params, Args, Result, Run)                                        \
    {QStringLiteral(#Name),                                                                        \
     ::kbus::ServeMethod<Core, void Params, void Result>(                                          \
         [](Core& core, auto&... a) { return core.Name(a...); }, ::kbus::MethodRun::Run)},
// The table of a list's methods on the core class `CoreType`.
#define KBUS_METHOD_TABLE(CoreType, LIST)                                 \
    [] {                                                                  \
        using Core = CoreType;                                            \
        using Text = ::talvero::Text;                                     \
        return ::kbus::MethodTable<Core>{LIST(KBUS_SERVED_METHOD)};       \
    }()

template <class Core, class Encoder>
class ServedMethods : public ServedCore<Core, Encoder> {
public:
    ServedMethods(const ClassIdentity& cls, const MethodTable<Core>& methods)
        : ServedCore<Core, Encoder>(cls), methods_(methods) {}

    QDBusMessage Handle(const QDBusMessage& call) override {
        kcommon::TakeCause();  // a cause left by an earlier call on this thread
        const QString signature = CallSignature(call);
        const auto it = methods_.constFind(call.member());
        if (it == methods_.constEnd() || it->signature != signature) {
            return call.createErrorReply(
                QDBusError::UnknownMethod,
                QStringLiteral("No method %1(%2)").arg(call.member(), signature));
        }
        QVariantList out;
        if (!it->call(this->core_, call.arguments(), out)) return this->Failure(call);
        return call.createReply(out);
    }
    bool Inline(const QString& member) const override { return Runs(member, MethodRun::Quick); }
    bool DefersEvents(const QString& member) const override {
        return Runs(member, MethodRun::Feed);
    }

private:
    bool Runs(const QString& member, MethodRun run) const {
        const auto it = methods_.constFind(member);
        return it != methods_.constEnd() && it->run == run;
    }

    const MethodTable<Core>& methods_;
};

}  // namespace kbus
