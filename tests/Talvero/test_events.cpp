/*
 * Tests that AprsparserEventFanout passes each event to the sinks advised in a SinkList, and also
 * tests Trunc5. Recorder logs "name:raw" into a shared vector and can throw after logging. The
 * tests show that sinks are called in the order advised, that a throwing sink does not stop later
 * ones, and that a sink unadvising itself during a call makes the next sink miss that event.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EventSinks.h"
#include "parser/Packet.h"

namespace {

using talvero::IAprsparserEvents;
using talvero::SinkList;

struct Recorder : IAprsparserEvents {
    std::string name;
    // The recorder does not own the log, so the log must outlive it.
    std::vector<std::string>* log;
    bool fail = false;
    Recorder(std::string n, std::vector<std::string>* l) : name(std::move(n)), log(l) {}
    void ReportRawData(talvero::Text raw) override {
        log->push_back(name + ":" + std::string(raw));
        // Throws only after logging, so the log proves the call was made even though the fanout
        // ignores the exception.
        if (fail) throw std::runtime_error("sink failed");
    }
};

TEST(SinkList, NoSinkDoesNothing) {
    SinkList<IAprsparserEvents> sinks;
    talvero::AprsparserEventFanout fan(sinks);
    fan.ReportRawData("x");  // must not crash
    EXPECT_EQ(sinks.Count(), 0u);
}

TEST(SinkList, EverySinkInOrderAndFailuresIgnored) {
    std::vector<std::string> log;
    SinkList<IAprsparserEvents> sinks;
    auto a = std::make_shared<Recorder>("a", &log);
    a->fail = true;
    sinks.Advise(a);
    sinks.Advise(std::make_shared<Recorder>("b", &log));
    talvero::AprsparserEventFanout fan(sinks);
    fan.ReportRawData("1");
    fan.ReportRawData("2");
    EXPECT_EQ(log, (std::vector<std::string>{"a:1", "b:1", "a:2", "b:2"}));
}

TEST(SinkList, HandlerMayUnadviseItselfDuringFire) {
    std::vector<std::string> log;
    SinkList<IAprsparserEvents> sinks;
    struct SelfRemover : Recorder {
        SinkList<IAprsparserEvents>* list = nullptr;
        unsigned cookie = 0;
        using Recorder::Recorder;
        void ReportRawData(talvero::Text raw) override {
            Recorder::ReportRawData(raw);
            list->Unadvise(cookie);
        }
    };
    auto first = std::make_shared<SelfRemover>("a", &log);
    first->list = &sinks;
    // Advise returns the cookie that Unadvise later takes.
    first->cookie = sinks.Advise(first);
    sinks.Advise(std::make_shared<Recorder>("b", &log));
    talvero::AprsparserEventFanout fan(sinks);
    fan.ReportRawData("1");
    fan.ReportRawData("2");
    // "b" moved to index 0 while the loop went on to index 1: it misses the
    // first event, as the count is read once and indices are not revisited.
    EXPECT_EQ(log, (std::vector<std::string>{"a:1", "b:2"}));
}

TEST(Trunc5, TruncatesTowardZero) {
    EXPECT_DOUBLE_EQ(talvero::Trunc5(49.0583333), 49.05833);
    // -72.0291666 becomes -72.02916, not -72.02917: digits beyond the fifth decimal are dropped
    // rather than rounded, for negative values too.
    EXPECT_DOUBLE_EQ(talvero::Trunc5(-72.0291666), -72.02916);
}

}  // namespace
