/*
 * Checks that feeding a line to an Aprsparser over the bus fires the same events, in the same
 * order, as running talvero::ParsePacket on it in this process, with each side recorded as a
 * Recorder log of strings. Expected builds that reference log, and the tests compare it with what
 * the sink received. Each test asserts right after FeedPacket returns, without waiting, so every
 * event of a line must have reached the sink by then. The cases cover empty, overlong and
 * non-ASCII lines, and handlers that throw, destroy their own object or call back into objects
 * while an event is being handled.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <memory>

#include "BusTest.h"
#include "Proxies.h"
#include "parser/ParsePacket.h"

using kbustest::Recorder;
using talvero::Text;

namespace {

// What the parser fires for `line`, run here in process.
std::vector<std::string> Expected(const std::string& line) {
    // A fresh Recorder, so the reference log holds only this line's events.
    Recorder local;
    talvero::ParsePacket(line, local);
    return local.log;
}

}  // namespace

TEST(Events, EmptyLineFiresRawData) {
    Recorder events;
    kbus::Aprsparser engine(&events);
    // An empty QString still fires ReportRawData with empty text, logged as "ReportRawData " with
    // its trailing space.
    engine.FeedPacket(QString());
    ASSERT_FALSE(events.log.empty());
    EXPECT_EQ(events.log[0], "ReportRawData ");
    EXPECT_EQ(events.log, Expected(""));
}

TEST(Events, EveryEventOfALineArrivesInOrderBeforeFeedPacketReturns) {
    const std::string lines[] = {
        "N0CALL-9>APRS,WIDE1-1,WIDE2-1:!4903.50N/07201.75W-Test station",
        "N0CALL>APRS:@092345z4903.50N/07201.75W_090/005g010t077r000p000P000h50b10150",
        "N0CALL>APRS::N1CALL   :Hello there{001",
        "N0CALL>APRS:>status text",
        "no header at all",
    };
    Recorder events;
    kbus::Aprsparser engine(&events);
    for (const std::string& line : lines) {
        // Cleared for each line so the comparison covers only that line's events.
        events.log.clear();
        engine.FeedPacket(QString::fromStdString(line));
        const auto expected = Expected(line);
        ASSERT_FALSE(expected.empty());
        // The raw line always comes first, even for text with no header.
        EXPECT_EQ(events.log.front(), "ReportRawData " + line);
        EXPECT_EQ(events.log, expected) << line;
    }
}

TEST(Events, LongLineIsCutTo390Characters) {
    Recorder events;
    kbus::Aprsparser engine(&events);
    const std::string line = "N0CALL>APRS:>" + std::string(500, 'x');
    engine.FeedPacket(QString::fromStdString(line));
    ASSERT_FALSE(events.log.empty());
    // The line is 13 + 500 = 513 bytes, and only its first 390 travel.
    EXPECT_EQ(events.log.front(), "ReportRawData " + line.substr(0, 390));

    // A character that would straddle the cut goes whole.
    events.log.clear();
    // Here the two-byte UTF-8 "ü" would take bytes 390 and 391, so the whole character is dropped
    // and 389 bytes arrive.
    const std::string prefix = "N0CALL>APRS:>" + std::string(376, 'x');  // 389 bytes
    engine.FeedPacket(QString::fromStdString(prefix + "\xC3\xBC tail"));
    ASSERT_FALSE(events.log.empty());
    EXPECT_EQ(events.log.front(), "ReportRawData " + prefix);
}

TEST(Events, TextTravelsAsUtf8) {
    Recorder events;
    kbus::Aprsparser engine(&events);
    const QString line = QStringLiteral("N0CALL>APRS:>Grüße °C");
    engine.FeedPacket(line);
    ASSERT_FALSE(events.log.empty());
    // toStdString gives UTF-8, so the non-ASCII characters must arrive byte for byte.
    EXPECT_EQ(events.log.front(), "ReportRawData " + line.toStdString());
}

TEST(Events, HandlerReleasesItsObjectAndCreatesANewOne) {
    struct Reconnecting : Recorder {
        std::unique_ptr<kbus::Aprsparser> engine;
        int replaced = 0;
        void ReportRawData(Text a) override {
            Recorder::ReportRawData(a);
            if (a.find("replace me") == Text::npos) return;
            // Released from inside its own event; later events of the line
            // are ignored.
            engine.reset();
            engine = std::make_unique<kbus::Aprsparser>(this);
            ++replaced;
        }
    } sink;
    sink.engine = std::make_unique<kbus::Aprsparser>(&sink);
    // Kept so the new object can be shown to have a new path on the same server.
    const QString oldPath = sink.engine->Object().Path();
    const QString server = sink.engine->Object().Server();

    // A raw pointer, because sink.engine is reset during the call.
    kbus::Aprsparser* first = sink.engine.get();
    first->FeedPacket(QStringLiteral("N0CALL>APRS,WIDE1-1:!4903.50N/07201.75W-replace me"));
    ASSERT_EQ(sink.replaced, 1);
    ASSERT_TRUE(sink.engine);
    EXPECT_EQ(sink.log.size(), 1u);
    EXPECT_NE(sink.engine->Object().Path(), oldPath);
    EXPECT_EQ(sink.engine->Object().Server(), server);

    sink.log.clear();
    sink.engine->FeedPacket(QStringLiteral("N0CALL>APRS:>new object"));
    ASSERT_FALSE(sink.log.empty());
    EXPECT_EQ(sink.log.front(), "ReportRawData N0CALL>APRS:>new object");
}

TEST(Events, TwoObjectsEachGetOnlyTheirOwnEvents) {
    Recorder ea, eb;
    kbus::Aprsparser a(&ea), b(&eb);
    a.FeedPacket(QStringLiteral("A>APRS:>a"));
    b.FeedPacket(QStringLiteral("B>APRS:>b"));
    ASSERT_FALSE(ea.log.empty());
    ASSERT_FALSE(eb.log.empty());
    EXPECT_EQ(ea.log.front(), "ReportRawData A>APRS:>a");
    EXPECT_EQ(eb.log.front(), "ReportRawData B>APRS:>b");
    for (const auto& l : ea.log) EXPECT_EQ(l.find("B>APRS"), std::string::npos);
}

TEST(Events, ThrowingHandlerDoesNotStopTheLine) {
    struct Throwing : Recorder {
        void ReportRawData(Text a) override {
            Recorder::ReportRawData(a);
            // Thrown after the event is recorded.
            throw std::runtime_error("handler failed");
        }
    } events;
    kbus::Aprsparser engine(&events);
    const std::string line = "N0CALL>APRS,WIDE1-1:!4903.50N/07201.75W-Test";
    EXPECT_NO_THROW(engine.FeedPacket(QString::fromStdString(line)));
    // The full expected log shows that the events after the throwing one still arrived.
    EXPECT_EQ(events.log, Expected(line));
}

TEST(Events, HandlerMayCallIntoItsOwnAndOtherObjects) {
    // While a handler runs, the server is still waiting for it; calls made
    // from inside it are served all the same.
    struct Nesting : Recorder {
        kbus::Aprsparser* self = nullptr;
        kbus::Aprsparser* other = nullptr;
        void ReportRawData(Text a) override {
            Recorder::ReportRawData(a);
            if (a == "N0CALL>APRS:>outer") {
                self->FeedPacket(QStringLiteral("N0CALL>APRS:>inner self"));
                other->FeedPacket(QStringLiteral("N0CALL>APRS:>inner other"));
                // Logs "bias 1" when the nested call returns a value other than 99999.
                log.push_back("bias " + std::to_string(self->GetTimeZoneBias() != 99999));
            }
        }
    } first;
    Recorder second;
    kbus::Aprsparser a(&first), b(&second);
    first.self = &a;
    first.other = &b;
    a.FeedPacket(QStringLiteral("N0CALL>APRS:>outer"));
    ASSERT_GE(first.log.size(), 3u);
    EXPECT_EQ(first.log[0], "ReportRawData N0CALL>APRS:>outer");
    // The nested line's raw data arrives before the rest of the outer line's events.
    EXPECT_EQ(first.log[1], "ReportRawData N0CALL>APRS:>inner self");
    EXPECT_NE(std::find(first.log.begin(), first.log.end(), "bias 1"), first.log.end());
    ASSERT_FALSE(second.log.empty());
    EXPECT_EQ(second.log.front(), "ReportRawData N0CALL>APRS:>inner other");
}
