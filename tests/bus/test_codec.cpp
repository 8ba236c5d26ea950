#include <gtest/gtest.h>

#include "BusTest.h"
#include "EventCodec.h"
#include "Strings.h"
#include "Utf8.h"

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
    for (const auto& c : cases) EXPECT_EQ(kbus::FromBytes(c.bytes), c.text) << c.bytes;
    EXPECT_EQ(kbus::ToBytes(QStringLiteral("Grüße")), "Gr\xC3\xBC\xC3\x9F" "e");
}

TEST(BusEvents, EveryMemberRoundTripsWithItsTypes) {
    // Encode each event, check its D-Bus signature, decode it again.
    kbustest::Recorder direct, decoded;
    QStringList signatures;
    kbus::AprsparserEventEncoder encoder([&](const QString& member, const QVariantList& args) {
        QString sig;
        for (const QVariant& v : args) {
            switch (v.metaType().id()) {
            case QMetaType::QString: sig += QLatin1Char('s'); break;
            case QMetaType::Double: sig += QLatin1Char('d'); break;
            case QMetaType::Int: sig += QLatin1Char('i'); break;
            case QMetaType::Short: sig += QLatin1Char('n'); break;
            default: sig += QLatin1Char('?');
            }
        }
        signatures << member + QLatin1Char('(') + sig + QLatin1Char(')');
        EXPECT_TRUE(kbus::DispatchAprsparserEvent(member, sig, args, decoded)) << qPrintable(member);
    });
    auto fire = [](talvero::IAprsparserEvents& e) {
        e.ReportPos("C", "D", "V", 1.5, -2.25, "Car", "hello");
        e.ReportPacket("P");
        e.ReportTime("C", "D", 1, 2, 3, 4, 5, 6, 7, "Zulu", "Positions");
        e.ReportDataExt("C", "D", 1, 2, 10, 20, 3, "NE");
        e.ReportPosExt("C", "D", 1, 2, 100, 5, 90);
        e.ReportStatus("C", "D", "V", -1000, -1000, "S");
        e.ReportStatusTime("C", "D", 9, 23, 45, "Zulu");
        e.ReportStatusPower("C", "D", 90, 25);
        e.ReportStatusGrid("C", "D", "JN18", "Car");
        e.ReportInfo("C", "D", "V", "I");
        e.ReportWeather("C", "D", "V", 1, 2, -1, 5, 77, 0.1, 50, 1015.5);
        e.ReportCapabilities("C", "D", "V", "IGATE");
        e.ReportAprsMsg("C", "D", "V", "R", "M", "001");
        e.SocketConnected();
        e.SocketConnectionError();
        e.SerialConnectionError();
        e.SocketConnectionClosed();
        e.ServerConnectionError();
        e.ReportObjectItem("N", "D", 1, 2, "S", 1);
        e.ReportGpsData(1, 2, 3, 4, 5, 6, 7, 8, 1);
        e.ReportRawData("raw");
    };
    fire(encoder);
    fire(direct);
    EXPECT_EQ(decoded.log, direct.log);
    ASSERT_EQ(signatures.size(), 21);
    EXPECT_EQ(signatures[0], QStringLiteral("ReportPos(sssddss)"));
    EXPECT_EQ(signatures[19], QStringLiteral("ReportGpsData(dddddiiin)"));
    // A member with the wrong signature is not called.
    EXPECT_FALSE(kbus::DispatchAprsparserEvent(QStringLiteral("ReportPacket"), QStringLiteral("i"),
                                               {1}, decoded));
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
    for (const auto& c : cases) EXPECT_EQ(kbus::CutToBytes(c.text, c.max), c.expected) << c.text;
}
