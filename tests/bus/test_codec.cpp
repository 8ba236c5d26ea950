/*
 * Tests for the bus's text conversion and event codec. FromBytes decodes valid UTF-8 and reads any
 * other bytes as Latin-1, and CutToBytes shortens text without splitting a character.
 * RoundTripEveryEvent fires each event of an interface's list into an EventEncoder. For each
 * event, the encoder's callback rebuilds the D-Bus signature from the argument types. It then
 * dispatches the event once as a call and once after writing it to a frame and reading it back.
 * Both recorded logs must equal the log of the same events fired directly.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <type_traits>
#include <utility>

#include "BusTest.h"
#include "EventCodec.h"
#include "Introspection.h"
#include "Strings.h"
#include "Utf8.h"

// Valid UTF-8 decodes as such. A lone lead byte, an encoded surrogate and an overlong form each
// come out one Latin-1 character per byte. An embedded NUL ends the text, so "ab\0cd" gives "ab".
TEST(BusStrings, Utf8PassesOtherBytesReadAsLatin1) {
    const struct {
        std::string bytes;
        QString text;
    } cases[] = {
        {"plain", QStringLiteral("plain")},
        {"Gr\xC3\xBC\xC3\x9F" "e", QStringLiteral("Grüße")},
        {"caf\xE9", QStringLiteral("café")},                  // Latin-1
        {"\xC3", QStringLiteral("Ã")},                        // cut sequence
        {"\xED\xA0\x80", QString::fromLatin1("\xED\xA0\x80")},  // surrogate
        {"\xC0\xAF", QString::fromLatin1("\xC0\xAF")},        // overlong
        {"\xF0\x9F\x93\xA1", QString::fromUtf8("\xF0\x9F\x93\xA1")},
        {std::string("ab\0cd", 5), QStringLiteral("ab")},
    };
    // The raw bytes are printed with a failing case.
    for (const auto& c : cases) EXPECT_EQ(kbus::FromBytes(c.bytes), c.text) << c.bytes;
    EXPECT_EQ(kbus::ToBytes(QStringLiteral("Grüße")), "Gr\xC3\xBC\xC3\x9F" "e");
}

namespace {

using talvero::Text;

// A sample argument of type T for place `i`, each place's different.
template <class T>
T Sample(std::size_t i) {
    // Text samples are "T", then "ü", then the place number. Each place differs and carries a
    // non-ASCII character through the codec. `at` throws for a place at or past kMaxEventArgs.
    if constexpr (std::is_same_v<T, Text>) {
        static const auto texts = [] {
            std::array<std::string, talvero::kMaxEventArgs> t;
            for (std::size_t n = 0; n < t.size(); ++n) t[n] = "T\xC3\xBC" + std::to_string(n);
            return t;
        }();
        return texts.at(i);
    } else if constexpr (std::is_same_v<T, double>) {
        // Place 0 gives -1000.0 and place 2 gives -997.5, so a swapped argument shows.
        return -1000.0 + 1.25 * double(i);
    } else {
        // Integer types get -1, -2, and so on; place 3 gives -4. The negative values check that
        // the sign survives encoding.
        return static_cast<T>(-1 - int(i));
    }
}

// The pack expansion gives the I-th parameter the sample Sample<P_I>(I).
template <class Sink, class... P, std::size_t... I>
void FireWithSamples(Sink& sink, void (Sink::*member)(P...), std::index_sequence<I...>) {
    (sink.*member)(Sample<P>(I)...);
}

template <class Sink, class... P>
void FireWithSamples(Sink& sink, void (Sink::*member)(P...)) {
    // For N parameters this passes the indices 0 to N-1.
    FireWithSamples(sink, member, std::index_sequence_for<P...>{});
}

// Fires every event of an interface's list once, with sample arguments; the
// events' signatures as the list types them.
template <class Interface>
void FireEvery(Interface& sink);
template <class Interface>
QStringList ListedSignatures();

// Each list entry becomes one call on `sink`, typed through the `Interface` alias set up in
// KBUSTEST_LIST.
#define KBUSTEST_FIRE(Name, Params, Args) FireWithSamples(sink, &Interface::Name);
// Each entry appends "Name(sig)" to the list. The sig is built from the entry's parameter list
// taken as the function type `void Params`.
#define KBUSTEST_SIGNATURE(Name, Params, Args) \
    << QStringLiteral(#Name "(%1)").arg(QString::fromStdString(kbus::SignatureOf<void Params>::Get()))
#define KBUSTEST_LIST(Interface_, LIST)                                  \
    template <>                                                          \
    void FireEvery(talvero::Interface_& sink) {                          \
        using Interface = talvero::Interface_;                           \
        LIST(KBUSTEST_FIRE)                                              \
    }                                                                    \
    template <>                                                          \
    QStringList ListedSignatures<talvero::Interface_>() {                \
        return QStringList() LIST(KBUSTEST_SIGNATURE);                   \
    }
KBUSTEST_LIST(IAprsparserEvents, KESTROVA_APRSPARSER_EVENTS)
KBUSTEST_LIST(IDeviceEvents, KESTROVA_DEVICE_EVENTS)
KBUSTEST_LIST(IWxStationEvents, KESTROVA_WXSTATION_EVENTS)
#undef KBUSTEST_LIST
#undef KBUSTEST_SIGNATURE
#undef KBUSTEST_FIRE

template <class Interface>
using CallDispatch = bool (*)(const QString&, const QString&, const QVariantList&, Interface&);
template <class Interface>
using LinkDispatch = bool (*)(const kbus::LinkEvent&, Interface&);

// Encodes every event of the interface's list, decodes it again both as a
// call and out of a frame, and returns the signatures it travelled with.
template <class Interface>
QStringList RoundTripEveryEvent(CallDispatch<Interface> dispatch, LinkDispatch<Interface> dispatchLink) {
    // `direct` records the plain calls. `decoded` records what is dispatched from member,
    // signature and arguments. `framed` records what is read back out of a frame.
    kbustest::EventRecorder<Interface> direct, decoded, framed;
    QStringList signatures;
    kbus::EventEncoder<Interface> encoder([&](const QString& member, const QVariantList& args) {
        QString sig;
        for (const QVariant& v : args) {
            // Any type besides string, double, int and short adds '?'. The result then cannot
            // match ListedSignatures.
            switch (v.metaType().id()) {
            case QMetaType::QString: sig += QLatin1Char('s'); break;
            case QMetaType::Double: sig += QLatin1Char('d'); break;
            case QMetaType::Int: sig += QLatin1Char('i'); break;
            case QMetaType::Short: sig += QLatin1Char('n'); break;
            default: sig += QLatin1Char('?');
            }
        }
        signatures << member + QLatin1Char('(') + sig + QLatin1Char(')');
        EXPECT_TRUE(dispatch(member, sig, args, decoded)) << qPrintable(member);

        std::string frame;
        // A failing ASSERT here returns only from this callback, so the other events still run.
        ASSERT_TRUE(kbus::AppendFrameEvent(frame, "/sink", "Sink.Events", member, args)) << member;
        std::size_t at = 0;
        kbus::LinkEvent event;
        // `at` must end exactly at the frame's end, so one event uses the whole frame.
        ASSERT_TRUE(kbus::ReadFrameEvent(frame.data(), frame.size(), at, event)) << member;
        EXPECT_EQ(at, frame.size());
        EXPECT_TRUE(dispatchLink(event, framed)) << member;
    });
    // Logs and signatures are compared in firing order, so they must match the list order.
    FireEvery<Interface>(encoder);
    FireEvery<Interface>(direct);
    EXPECT_EQ(decoded.log, direct.log);
    EXPECT_EQ(framed.log, direct.log);
    EXPECT_EQ(signatures, ListedSignatures<Interface>());
    return signatures;
}

}  // namespace

TEST(BusEvents, EveryMemberRoundTripsWithItsTypes) {
    // Encode each event, check its D-Bus signature, decode it again.
    const QStringList signatures = RoundTripEveryEvent<talvero::IAprsparserEvents>(
        kbus::DispatchAprsparserEvent, kbus::DispatchAprsparserEvent);
    // ReportPos travels as three strings, two doubles and two strings.
    EXPECT_TRUE(signatures.contains(QStringLiteral("ReportPos(sssddss)")));
    EXPECT_TRUE(signatures.contains(QStringLiteral("ReportGpsData(dddddiiin)")));
    // A member with the wrong signature is not called.
    kbustest::Recorder decoded;
    // The dispatcher checks the signature, so ReportPacket with "i" is refused and nothing is
    // recorded.
    EXPECT_FALSE(kbus::DispatchAprsparserEvent(QStringLiteral("ReportPacket"), QStringLiteral("i"),
                                               {1}, decoded));
    EXPECT_TRUE(decoded.log.empty());
}

TEST(BusEvents, GpsAndWeatherEventsRoundTripWithTheirTypes) {
    EXPECT_TRUE(RoundTripEveryEvent<talvero::IDeviceEvents>(kbus::DispatchDeviceEvent,
                                                            kbus::DispatchDeviceEvent)
                    .contains(QStringLiteral("PositionFix(dddddiiin)")));
    EXPECT_TRUE(RoundTripEveryEvent<talvero::IWxStationEvents>(kbus::DispatchWxStationEvent,
                                                               kbus::DispatchWxStationEvent)
                    .contains(QStringLiteral("UpdateWeather(idddddddd)")));
}

TEST(BusStrings, CutKeepsUtf8CharactersWhole) {
    const struct {
        std::string text;
        std::size_t max;
        std::string expected;
    } cases[] = {
        {"abcdef", 4, "abcd"},
        {"abc", 4, "abc"},
        {"ab\xC3\xBC", 3, "ab"},            // would split U+00FC
        {"ab\xE2\x82\xAC" "c", 4, "ab"},     // would split U+20AC
        {"ab\xE2\x82\xAC" "c", 5, "ab\xE2\x82\xAC"},
        {"ab\xFC\xBC\xBC", 3, "ab\xFC"},      // not UTF-8: bytes as they are
    };
    // For "ab€c" with a limit of 4, the euro takes bytes 2 to 4 and would be split, so the result
    // is "ab". A limit of 5 keeps it. Bytes that are not UTF-8 are cut at the limit as they are.
    for (const auto& c : cases) EXPECT_EQ(kbus::CutToBytes(c.text, c.max), c.expected) << c.text;
}
