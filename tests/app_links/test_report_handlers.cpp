// The report handlers other than positions, called directly on the sink of a
// main window: status texts, time stamps, weather, PHG, course and speed,
// objects and undecoded packets.
#include <MapControl.h>

#include "LinksFixture.h"
#include "map/MapPushpins.h"
#include "shell/LinkTargets.h"
#include "stations/ReportSink.h"
#include "stations/StationKeys.h"

namespace {

// A filter that records what it was asked and rejects call "REJECT".
QStringList gFiltered;
// Appends "call lat lon" to gFiltered for each call and rejects only the call "REJECT". Reports
// that carry no position reach it as -1000 -1000, as the status and time tests show.
void RecordingFilter(const QString& call, const QString&, double lat, double lon, bool& reject) {
  gFiltered << QStringLiteral("%1 %2 %3").arg(call).arg(lat).arg(lon);
  reject = call == "REJECT";
}

// Builds a ReportSink over a TCP source row whose filter is always on. The row's showUnknown reads
// showUnknown_ through a lambda, so a test can switch it after SetUp.
class ReportHandlersTest : public applinks::MainWindowOnBus {
 protected:
  void SetUp() override {
    MainWindowOnBus::SetUp();
    Load();
    gFiltered.clear();
    row_ = ReportSourceRow("TCP");
    row_.filterOn = [] { return true; };
    row_.filter = RecordingFilter;
    // Captures this rather than the value, which lets the unknown-packet test turn the option on
    // mid-test.
    row_.showUnknown = [this] { return showUnknown_; };
    sink_ = std::make_unique<ReportSink>(row_, MainWindowReportTargets(*w));
  }
  QString NodeText(const QString& key) const {
    const StationTreeItem n = w->tvStationList->Node(key);
    return n ? n->text(0) : QStringLiteral("<none>");
  }
  // For example, Detail("Status", "N0CALL", "Path") keys the Path line under N0CALL in the
  // TCPStatus folder.
  static QString Detail(const char* folder, const QString& call, const char* suffix) {
    return DetailNodeKey(StationNodeKey(QStringLiteral("TCP") + folder, call),
                         QLatin1String(suffix));
  }
  // Returns "<no record>" when the TCP store has no station for the call, rather than an empty
  // item.
  QString Item(const QString& call, const char* key) const {
    const StationRecord* r = FindStation(w->stores.Stations(), "TCP", call);
    return r ? r->Item(key) : QStringLiteral("<no record>");
  }
  bool Has(const QString& call, const char* key) const {
    const StationRecord* r = FindStation(w->stores.Stations(), "TCP", call);
    return r && r->Exists(key);
  }
  SourceRow row_;
  bool showUnknown_ = false;
  std::unique_ptr<ReportSink> sink_;
};

// Status, info and capabilities for one station all land under the Status folder. A rejected call
// gets no record.
TEST_F(ReportHandlersTest, StatusInformationAndCapabilitiesShareTheStatusNode) {
  UpdateStationRecord(w->stores.Stations(), "TCP", "N0CALL", {{"Lat", "1"}});
  sink_->ReportStatus("N0CALL", "APRS", "WIDE1-1", 49.5, -72.25, "On the air");
  sink_->ReportInfo("N0CALL", "APRS", "qAC,T2", "");
  sink_->ReportCapabilities("N0CALL", "APRS", "qAR,IGATE", "IGATE,MSG_CNT=3");
  sink_->ReportStatus("REJECT", "APRS", "", 1, 2, "dropped");

  // Only ReportStatus passes a real position to the filter; info and capabilities pass -1000
  // -1000. REJECT is still asked, and the filter's answer drops it.
  EXPECT_EQ(gFiltered, (QStringList{"N0CALL 49.5 -72.25", "N0CALL -1000 -1000",
                                    "N0CALL -1000 -1000", "REJECT 1 2"}));
  // Three reports for the same call still count as one station.
  EXPECT_EQ(NodeText("TCPStatus"), "Status (1)");
  EXPECT_EQ(NodeText(StationNodeKey("TCPStatus", "N0CALL")), "N0CALL");
  EXPECT_EQ(NodeText(Detail("Status", "N0CALL", "Status")), "On the air");
  EXPECT_EQ(NodeText(Detail("Status", "N0CALL", "Info")), "");
  EXPECT_EQ(NodeText(Detail("Status", "N0CALL", "Capabilities")), "IGATE,MSG_CNT=3");
  // The path shown is the latest one, from the capabilities report, not the status report's
  // WIDE1-1.
  EXPECT_EQ(NodeText(Detail("Status", "N0CALL", "Path")), "Path: qAR,IGATE");
  EXPECT_TRUE(NodeText(Detail("Status", "N0CALL", "Received")).startsWith("Received: "));
  const StationRecord* r = FindStation(w->stores.Stations(), "TCP", "N0CALL");
  ASSERT_NE(r, nullptr);
  // Keys keep insertion order. Lat, stored before any report, stays second. Info is stored even
  // though its text is empty.
  EXPECT_EQ(r->Keys(), (QStringList{"Call", "Lat", "Status", "StatusPath", "StatusReceived",
                                    "Info", "Capabilities"}));
  EXPECT_EQ(r->Item("StatusPath"), "qAR,IGATE");
  EXPECT_TRUE(Has("N0CALL", "Info"));
  EXPECT_EQ(FindStation(w->stores.Stations(), "TCP", "REJECT"), nullptr);
}

// Missing fields (-1) print as 00, and no range check is made, so minute 100 prints as "100".
// Positions use HMS only when month and day are both missing; otherwise DHM, which drops the
// month. Weather always uses MDHM.
TEST_F(ReportHandlersTest, TimeStampTexts) {
  struct Case {
    const char* forFolder;
    int month, day, hour, min, sec;
    const char* key;
    const char* text;
  } cases[] = {
      {"Positions", -1, 5, 14, 7, -1, "PositionTime", "(DHM)05:14:07 z"},
      {"Positions", -1, -1, 9, 30, 0, "PositionTime", "(HMS)09:30:00 z"},
      {"Positions", 3, -1, 9, 30, 0, "PositionTime", "(DHM)00:09:30 z"},
      {"Weather", 12, 31, 23, 59, -1, "WeatherTime", "(MDHM)12:31:23:59 z"},
      {"Weather", -1, 31, 23, 100, -1, "WeatherTime", "(MDHM)00:31:23:100 z"},
  };
  // Each case writes the same station, so each time key is overwritten in turn and ends with the
  // last case for that folder.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    sink_->ReportTime("K1ABC", "APRS", 1, 2, c.month, c.day, c.hour, c.min, c.sec, "z",
                      c.forFolder);
    EXPECT_EQ(Item("K1ABC", c.key), c.text);
    EXPECT_EQ(NodeText(DetailNodeKey(StationNodeKey(QStringLiteral("TCP") + c.forFolder, "K1ABC"),
                                     "Time")),
              c.text);
  }
  // The -1 fields again print as 00, giving 00:08:00. The filter sees no position.
  sink_->ReportStatusTime("K1ABC", "APRS", -1, 8, -1, "z");
  EXPECT_EQ(Item("K1ABC", "StatusTime"), "(DHM)00:08:00 z");
  EXPECT_EQ(NodeText(Detail("Status", "K1ABC", "Time")), "(DHM)00:08:00 z");
  EXPECT_EQ(gFiltered.last(), "K1ABC -1000 -1000");
  // A time stamp alone neither gives an image nor changes the counts.
  EXPECT_EQ(w->tvStationList->Node(StationNodeKey("TCPStatus", "K1ABC")).Image(), "");
  // No count appears beside Status, because only a time stamp was reported.
  EXPECT_EQ(NodeText("TCPStatus"), "Status");
  // An unknown folder name stores nothing, so WeatherTime below still holds the last weather case.
  sink_->ReportTime("K1ABC", "APRS", 1, 2, 1, 1, 1, 1, 1, "z", "Nowhere");  // ends silently
  EXPECT_EQ(Item("K1ABC", "WeatherTime"), "(MDHM)00:31:23:100 z");
}

TEST_F(ReportHandlersTest, WeatherListsThePresentValues) {
  sink_->ReportWeather("WX1", "APRS", "", 1, 2, -1, -1000.0, 71.5, -999.0, 45, -1000.0);
  EXPECT_EQ(NodeText("TCPWeather"), "Weather (1)");
  EXPECT_EQ(NodeText(Detail("Weather", "WX1", "Temperature")), "Temperature: 71.5\u00B0F");
  EXPECT_EQ(NodeText(Detail("Weather", "WX1", "Humidity")), "Humidity: 45%");
  EXPECT_EQ(NodeText(Detail("Weather", "WX1", "Path")), "Path: ");
  EXPECT_EQ(NodeText(Detail("Weather", "WX1", "WindDir")), "<none>");
  EXPECT_EQ(NodeText(Detail("Weather", "WX1", "Rain")), "<none>");
  // WeatherPath is not stored for an empty path, though the Path node still shows "Path: ".
  EXPECT_EQ(FindStation(w->stores.Stations(), "TCP", "WX1")->Keys(),
            (QStringList{"Call", "Temperature", "Humidity", "WeatherReceived"}));

  // Temperature is absent this time, so the 71.5 from the first report stays; the new path and
  // wind direction 0 are stored.
  sink_->ReportWeather("WX1", "APRS", "WIDE2-1", 1, 2, 0, 5.5, -1000.0, -998.9, -1000.0, 1013.2);
  EXPECT_EQ(NodeText(Detail("Weather", "WX1", "WindDir")), "Wind Direction: 0\u00B0");
  EXPECT_EQ(NodeText(Detail("Weather", "WX1", "WindSpeed")), "Gust: 5.5 mph");
  EXPECT_EQ(NodeText(Detail("Weather", "WX1", "Rain")), "Rain (last 24hr): -998.9 inches");
  EXPECT_EQ(NodeText(Detail("Weather", "WX1", "Pressure")), "Pressure: 1013.2 mBar");
  EXPECT_EQ(NodeText(Detail("Weather", "WX1", "Temperature")), "Temperature: 71.5\u00B0F");
  EXPECT_EQ(Item("WX1", "WeatherPath"), "WIDE2-1");
  EXPECT_EQ(Item("WX1", "WindDir"), "0");
}

// Both expected ranges fit sqrt(2h·sqrt(p/10 · 10^(g/10) / 2)). For 25 W, 20 ft and 3 dB:
// sqrt(2·20·sqrt(2.5·0.998)) ≈ 7.948. For 10, 10 and 0: sqrt(20·0.707) ≈ 3.761.
TEST_F(ReportHandlersTest, PhgRangeOnlyFromACompleteReport) {
  sink_->ReportDataExt("P1", "APRS", 1, 2, 25, 20, 3, "omni");
  EXPECT_NEAR(w->stores.PhgRanges()["TCP"].value("P1"), 7.948, 1e-3);
  EXPECT_EQ(NodeText(Detail("Positions", "P1", "Power")), "Power: 25 watts");
  EXPECT_EQ(NodeText(Detail("Positions", "P1", "Height")), "Height: 20 feet");
  EXPECT_EQ(NodeText(Detail("Positions", "P1", "Gain")), "Gain: 3 db");
  EXPECT_EQ(NodeText(Detail("Positions", "P1", "Directivity")), "Directivity: omni");
  EXPECT_EQ(FindStation(w->stores.Stations(), "TCP", "P1")->Keys(),
            (QStringList{"Call", "Power", "Height", "Gain", "Directivity"}));

  // With power 0 the range is 0. The tree shows the new height, but the record and the stored
  // range keep the earlier values.
  sink_->ReportDataExt("P1", "APRS", 1, 2, 0, 30, 3, "");  // range 0: older range stays
  EXPECT_EQ(NodeText(Detail("Positions", "P1", "Height")), "Height: 30 feet");
  EXPECT_EQ(Item("P1", "Height"), "20");
  EXPECT_NEAR(w->stores.PhgRanges()["TCP"].value("P1"), 7.948, 1e-3);

  // A height of -1 gives no range and no record items, but the Power node is still drawn.
  sink_->ReportDataExt("P2", "APRS", 1, 2, 10, -1, 0, "");
  EXPECT_FALSE(w->stores.PhgRanges()["TCP"].contains("P2"));
  EXPECT_FALSE(Has("P2", "Power"));
  EXPECT_EQ(NodeText(Detail("Positions", "P2", "Power")), "Power: 10 watts");
  EXPECT_NEAR(ReportSink::PhgRange(10, 10, 0), 3.761, 1e-3);
  // A height of 2^30 makes PhgRange throw instead of returning a value.
  EXPECT_THROW(ReportSink::PhgRange(10, 1 << 30, 0), RuntimeError);
}

// -1000 means absent. Knots become mph (20 → 23, 9 → 10). Halves round to even: 359.5 → 360,
// 32767.5 → 32768, 2.5 → 2, 999999.5 → 1000000.
TEST_F(ReportHandlersTest, CourseSpeedAndAltitudeRoundIntoThirtyTwoBits) {
  struct Case {
    double alt, knots, course;
    const char *altText, *speedText, *courseText;
    QRgb colour;
  } cases[] = {
      {100000.0, 20, 359.5, "100000", "23", "360", 0xFF0000u},  // a balloon
      {-1000.0, 9, -1000.0, nullptr, "10", nullptr, 0xFF0000u},
      {32767.5, 0.005, 2.5, "32768", "0", "2", 0u},
      {-1000.0, -1000.0, 90, nullptr, nullptr, "90", 0u},
  };
  // The mobile colour shows only in the cases whose speed is nonzero. A speed that rounds to 0 mph
  // leaves colour 0, as does no speed at all.
  AppSettings.Set("MobileColor", "1");  // red
  for (const Case& c : cases) {
    SCOPED_TRACE(c.knots);
    // Clearing both the record and the node makes each case start fresh, so the key list and
    // colour reflect that case alone.
    w->stores.Stations()["TCP"].remove("B1");
    w->tvStationList->RemoveNode(StationNodeKey("TCPPositions", "B1"));
    sink_->ReportPosExt("B1", "APRS", 1, 2, c.alt, c.knots, c.course);
    QStringList keys{"Call"};
    // A null value means neither key nor node may exist. Otherwise the key is appended to the
    // expected list in the order the checks run.
    auto check = [&](const char* suffix, const char* key, const char* value, const QString& text) {
      if (!value) {
        EXPECT_EQ(NodeText(Detail("Positions", "B1", suffix)), "<none>");
        return;
      }
      keys << key;
      EXPECT_EQ(Item("B1", key), value);
      EXPECT_EQ(NodeText(Detail("Positions", "B1", suffix)), text);
    };
    check("Altitude", "Alt", c.altText, QStringLiteral("Altitude: %1 feet").arg(c.altText));
    check("Speed", "Speed", c.speedText, QStringLiteral("Speed: %1 mph").arg(c.speedText));
    check("Course", "Course", c.courseText, QStringLiteral("Course: %1\u00B0").arg(c.courseText));
    EXPECT_EQ(FindStation(w->stores.Stations(), "TCP", "B1")->Keys(), keys);
    const StationTreeItem node = w->tvStationList->Node(StationNodeKey("TCPPositions", "B1"));
    // The alpha channel is masked off so only RGB is compared.
    EXPECT_EQ(node->foreground(0).color().rgb() & 0xFFFFFFu, c.colour);
    EXPECT_EQ(node.Image(), "");
  }
  // 3e9 does not fit in 32 bits, so RoundedWhole throws.
  EXPECT_THROW(ReportSink::RoundedWhole(3e9), RuntimeError);
  EXPECT_EQ(ReportSink::RoundedWhole(999999.5), 1000000);
}

// Only OBJ1 loses its pin: active 0 on a pin whose note starts with this source. Active 2 also
// reads "Cancelled" but keeps the pin, and active 1 reads "Valid".
TEST_F(ReportHandlersTest, ACancelledObjectLeavesTheMapWhenItsPushpinIsOurs) {
  mapctl::MapDocument& map = w->mpCtrl->map();
  struct Case {
    const char* name;
    const char* note;
    int active;
    const char* state;
    bool pinStays;
  } cases[] = {
      {"OBJ1", "TCP, today", 0, "Cancelled", false},
      {"OBJ2", "RF, today", 0, "Cancelled", true},
      {"OBJ3", "TCP, today", 2, "Cancelled", true},
      {"OBJ4", "TCP, today", 1, "Valid", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The note mimics the "source, time" form, which decides whether the pin counts as this
    // source's.
    mapctl::Pushpin pin = map.addPushpin(map.location(1, 2, 0), StationPushpinName("TCP", c.name));
    pin.setNote(c.note);
    sink_->ReportObjectItem(c.name, "APRS", 1, 2, "N0CALL-5", c.active);
    EXPECT_EQ(bool(map.findPushpin(StationPushpinName("TCP", c.name))), c.pinStays);
    EXPECT_EQ(NodeText(Detail("Positions", c.name, "State")), c.state);
    EXPECT_EQ(NodeText(Detail("Positions", c.name, "Sender")), "Sender: N0CALL-5");
    EXPECT_EQ(Item(c.name, "State"), c.state);
    EXPECT_EQ(Item(c.name, "Sender"), "N0CALL-5");
  }
}

// With the option off, nothing is added and the root shows no count. With it on, the duplicate
// packet appears once and the "#" server line never appears.
TEST_F(ReportHandlersTest, UndecodedPacketsOnlyWhenAskedAndNeverServerComments) {
  sink_->ReportPacket("N0CALL>APRS:}garbage");
  EXPECT_EQ(w->tvStationList->Node("TCPUnknown").childCount(), 0);
  EXPECT_EQ(NodeText("TCP"), "TCP reports");
  showUnknown_ = true;
  for (const char* line : {"N0CALL>APRS:}garbage", "# aprsc 2.1 15 Dec 2026 00:00:00 GMT",
                           "N0CALL>APRS:}garbage"})
    sink_->ReportPacket(line);
  const StationTreeItem folder = w->tvStationList->Node("TCPUnknown");
  ASSERT_EQ(folder.childCount(), 1);
  EXPECT_EQ(folder.child(0)->text(0), "N0CALL>APRS:}garbage");
  EXPECT_EQ(folder.child(0).Image(), "Question");
  EXPECT_EQ(NodeText("TCPUnknown"), "Unknown (1)");
  // Undecoded packets create no station records.
  EXPECT_TRUE(w->stores.Stations()["TCP"].isEmpty());
}

}  // namespace
