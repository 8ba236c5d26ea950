// The weather-station stand-in through the client proxy, on a private bus.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "PrivateBusMain.h"
#include "Proxies.h"
#include "PtyDevice.h"
#include "RuntimeError.h"
#include "WaitFor.h"
#include "WxStation.h"

namespace {

// Records each update as nine doubles in argument order, with the integer direction widened to
// double, so a whole reading can be compared in one expectation.
struct Readings : kbus::IWxStationEvents {
    std::vector<std::vector<double>> updates;
    int errors = 0;
    void UpdateWeather(int dir, double speed, double gust, double temp, double rain1,
                       double rain24, double rain12, double humidity, double pressure) override {
        updates.push_back({double(dir), speed, gust, temp, rain1, rain24, rain12, humidity, pressure});
    }
    void ConnectionError() override { ++errors; }
};

using ktest::WaitFor;

}  // namespace

TEST(WxStandIn, ReadingsArriveAsEventsAndAHangUpAsConnectionError) {
    ktest::FakeDevice station;
    Readings events;
    kbus::WxStation wx(&events);
    wx.Open(QString::fromStdString(station.Path()), 2400, kbus::CallerCode());

    // The humidity field is "-", so the expected ninth-but-one value is the -1000 sentinel, while
    // the direction 270 arrives unchanged.
    station.Send("WX 270 5 12 72.5 1 20 10 - 10132\r");
    ASSERT_TRUE(WaitFor([&] { return events.updates.size() == 1; }));
    EXPECT_EQ(events.updates[0],
              (std::vector<double>{270, 5, 12, 72.5, 1, 20, 10, -1000, 10132}));

    // A hang-up on the fake device should reach the sink as exactly one ConnectionError.
    station.HangUp();
    ASSERT_TRUE(WaitFor([&] { return events.errors == 1; }));
    wx.Release();
}

TEST(WxStandIn, RefusesAWrongCallerCodeAndAMissingPort) {
    kbus::WxStation wx;
    ktest::FakeDevice station;
    EXPECT_THROW(wx.Open(QString::fromStdString(station.Path()), 2400, QStringLiteral("nope")),
                 RuntimeError);
    EXPECT_THROW(wx.Open(QStringLiteral("/dev/no-such-port"), 2400, kbus::CallerCode()),
                 RuntimeError);
    wx.Close();
}

int main(int argc, char** argv) {
    return kbustest::RunOnPrivateBus(argc, argv, {QStringLiteral(WXSTANDIN_EXE)});
}
