// The send sequence on stand-in links: the lines per link, the checks that
// refuse a packet before any link is touched, failures, and one
// transmission at a time while engine calls run the event loop.

#include <QTimer>
#include <QTimeZone>

#include <gtest/gtest.h>

#include "FakeLinks.h"
#include "messaging/TransmitPacket.h"

namespace {

// links must be declared before tx so it exists when tx takes it. tx owns it through the
// unique_ptr, and the raw pointer stays valid only as long as tx lives.
struct Rig {
  FakeLinks* links = new FakeLinks;
  Transmitter tx{std::unique_ptr<TransmitLinks>(links)};
  std::vector<TransmitResult> results;
  // The callback captures this, so the Rig must outlive any send still pending.
  TransmitDone Record() {
    return [this](const TransmitResult& r) { results.push_back(r); };
  }
};

// Source, destination, path, then the information field.
const OutgoingPacket kBeacon{"N0CALL", "APRS", "WIDE1-1,WIDE2-1", "!5130.00N/00015.00W>"};

}  // namespace

// Each row sets which links are up and the choice. The checks show the TNC sequence CMD, MYCALL,
// UNPROTO, CONV and info, with "VIA path" only when a path is given. AGW takes one line joined by
// '|'. APRS-IS replaces the radio path with TCPIP*. With nothing up the send still succeeds, but
// sentAny is false.
TEST(TransmitPacket, LinesPerLink) {
  struct Row {
    const char* name;
    bool serial, agw, server;
    LinkChoice choice;
    OutgoingPacket packet;
    QStringList calls;
  };
  const OutgoingPacket noPath{"N0CALL", "APRS", "", ">on air"};
  const Row rows[] = {
      {"tnc and aprs-is", true, false, true, LinkChoice::All(), kBeacon,
       {"CMD", "TNC MYCALL N0CALL", "TNC UNPROTO APRS VIA WIDE1-1,WIDE2-1", "TNC CONV",
        "TNC !5130.00N/00015.00W>", "IS N0CALL>APRS,TCPIP*:!5130.00N/00015.00W>"}},
      {"no path", true, false, false, LinkChoice::All(), noPath,
       {"CMD", "TNC MYCALL N0CALL", "TNC UNPROTO APRS", "TNC CONV", "TNC >on air"}},
      {"agw", false, true, true, LinkChoice::All(), kBeacon,
       {"AGW N0CALL|APRS|WIDE1-1,WIDE2-1|!5130.00N/00015.00W>",
        "IS N0CALL>APRS,TCPIP*:!5130.00N/00015.00W>"}},
      {"aprs-is only while the tnc is up", true, false, true, LinkChoice::AprsIsOnly(), kBeacon,
       {"IS N0CALL>APRS,TCPIP*:!5130.00N/00015.00W>"}},
      {"radio only", true, false, true, LinkChoice{true, false}, noPath,
       {"CMD", "TNC MYCALL N0CALL", "TNC UNPROTO APRS", "TNC CONV", "TNC >on air"}},
      {"nothing up", false, false, false, LinkChoice::All(), kBeacon, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Rig rig;
    rig.links->serial = r.serial;
    rig.links->agw = r.agw;
    rig.links->server = r.server;
    rig.tx.TransmitPacket(r.packet, r.choice, rig.Record());
    // The result arrives exactly once and before TransmitPacket returns.
    ASSERT_EQ(rig.results.size(), 1u);
    EXPECT_TRUE(rig.results[0].ok);
    EXPECT_EQ(rig.results[0].sentAny, !r.calls.isEmpty());
    EXPECT_EQ(rig.links->calls, r.calls);
  }
}

TEST(TransmitPacket, RefusedBeforeAnyLinkIsTouched) {
  // 400 characters of path, far more than any link line can take.
  const QString longPath = QString(400, QLatin1Char('W'));
  struct Row {
    const char* name;
    OutgoingPacket packet;
    bool serial, agw, server;
  };
  // Every row trips a check that concerns a link that is up. The send fails with an error text,
  // and calls stays empty, so nothing reaches any link.
  const Row rows[] = {
      {"command-mode byte", {"N0CALL", "APRS", "", QStringLiteral("hi\x03there")}, true, false, true},
      {"carriage return", {"N0CALL", "APRS", "", "one\rtwo"}, false, false, true},
      {"line feed in the path", {"N0CALL", "APRS", "WIDE1-1\n", ">x"}, true, false, false},
      {"header in the source", {"N0CALL>X", "APRS", "", ">x"}, false, false, true},
      {"empty source", {"", "APRS", "", ">x"}, false, false, true},
      {"unproto line too long", {"N0CALL", "APRS", longPath, ">x"}, true, false, true},
      {"aprs-is line too long", {"N0CALL", "APRS", "", QString(380, QLatin1Char('x'))}, true,
       false, true},
      {"agw call too long", {"N0CALL-1234", "APRS", "", ">x"}, false, true, true},
      {"agw information too long", {"N0CALL", "APRS", "", QString(257, QLatin1Char('x'))}, false,
       true, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Rig rig;
    rig.links->serial = r.serial;
    rig.links->agw = r.agw;
    rig.links->server = r.server;
    rig.tx.TransmitPacket(r.packet, LinkChoice::All(), rig.Record());
    ASSERT_EQ(rig.results.size(), 1u);
    EXPECT_FALSE(rig.results[0].ok);
    EXPECT_FALSE(rig.results[0].error.isEmpty());
    EXPECT_TRUE(rig.links->calls.isEmpty()) << rig.links->calls.join(" / ").toStdString();
  }
  // A line that only one link cannot take is fine on the other.
  Rig rig;
  rig.links->serial = true;
  rig.tx.TransmitPacket({"N0CALL", "APRS", "", QString(385, QLatin1Char('x'))}, LinkChoice::All(),
                        rig.Record());
  EXPECT_TRUE(rig.results.at(0).ok);
  EXPECT_EQ(rig.links->calls.size(), 5);
}

TEST(TransmitPacket, FailureStopsTheSequence) {
  Rig rig;
  rig.links->serial = rig.links->server = true;
  // The failing call is not recorded, and neither CONV nor the APRS-IS line follows it.
  rig.links->failOn = QStringLiteral("TNC CONV");
  rig.tx.TransmitPacket(kBeacon, LinkChoice::All(), rig.Record());
  ASSERT_EQ(rig.results.size(), 1u);
  EXPECT_FALSE(rig.results[0].ok);
  EXPECT_EQ(rig.links->calls,
            QStringList({"CMD", "TNC MYCALL N0CALL", "TNC UNPROTO APRS VIA WIDE1-1,WIDE2-1"}));
  // The next transmission starts again from command mode.
  rig.links->failOn.clear();
  rig.links->calls.clear();
  rig.tx.TransmitPacket(kBeacon, LinkChoice::All(), rig.Record());
  EXPECT_TRUE(rig.results.at(1).ok);
  EXPECT_EQ(rig.links->calls.first(), "CMD");
}

// A send asked for while another is inside an engine call waits for it: the
// five TNC lines of one packet are never interleaved with another's.
TEST(TransmitPacket, OneTransmissionAtATime) {
  Rig rig;
  rig.links->serial = true;
  // Engine calls run the event loop, so the timer below can start a second send while the beacon
  // is mid-sequence.
  rig.links->eventLoopMs = 5;
  const OutgoingPacket ack{"N0CALL", "APRS", "", ":K1ABC    :ack1"};
  rig.links->duringCall = [&] {
    // An automatic acknowledgement arrives from an event handler.
    QTimer::singleShot(0, [&] { rig.tx.TransmitPacket(ack, LinkChoice::All(), rig.Record()); });
  };
  bool workRan = false;
  // When the beacon's result arrives the ack has not yet reported, so its lines are held back
  // until the beacon's five are done.
  rig.tx.TransmitPacket(kBeacon, LinkChoice::All(), [&](const TransmitResult& r) {
    rig.results.push_back(r);
    EXPECT_EQ(rig.results.size(), 1u);  // the beacon finished first
  });
  // By the time the beacon's call returns, the queued ack has also run and the Transmitter is
  // idle.
  EXPECT_FALSE(rig.tx.Busy());
  ASSERT_EQ(rig.results.size(), 2u);
  const QStringList expected = {"CMD", "TNC MYCALL N0CALL", "TNC UNPROTO APRS VIA WIDE1-1,WIDE2-1",
                                "TNC CONV", "TNC !5130.00N/00015.00W>", "CMD",
                                "TNC MYCALL N0CALL", "TNC UNPROTO APRS", "TNC CONV",
                                "TNC :K1ABC    :ack1"};
  EXPECT_EQ(rig.links->calls, expected);

  // Work asked for while idle runs at once.
  rig.tx.WhenIdle([&] { workRan = true; });
  EXPECT_TRUE(workRan);
}

// UtcNow is the local time read as UTC, shifted by the bias the links give. With only APRS-IS up
// it is 120 minutes earlier; with AGW up too it is 60 minutes later. The 5-second tolerance covers
// the time between the two readings.
TEST(TransmitPacket, UtcFromTheLinkBias) {
  Rig rig;
  rig.links->server = true;
  const QDateTime local = QDateTime::currentDateTime();
  QDateTime utc = rig.tx.UtcNow();
  const QDateTime asUtc(local.date(), local.time(), QTimeZone::utc());
  EXPECT_NEAR(double(asUtc.secsTo(utc)), -120 * 60.0, 5);
  rig.links->agw = true;
  utc = rig.tx.UtcNow();
  EXPECT_NEAR(double(asUtc.secsTo(utc)), 60 * 60.0, 5);
}
