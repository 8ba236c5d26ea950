// The own station: its subtree and pushpin, the settings dialog answered
// through its widgets, picking a point on the map, and range circles.

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>
#include <cmath>

#include "../common/WaitFor.h"
#include "CommandWords.h"
#include "ListFixture.h"
#include "TestSupport.h"
#include "core/DialogVars.h"
#include "core/Settings.h"
#include "core/SettingsStore.h"
#include "map/MapPick.h"
#include "map/RangeCircles.h"
#include "messaging/MyStation.h"
#include "shell/frmFilter.h"
#include "shell/frmMain.h"
#include "shell/frmOptions.h"

namespace {

class OwnStationTest : public ListFixture {
 protected:
  static void Set(const char* key, const QString& value) {
    AppSettings.Set(QLatin1String(key), value);
  }
  QString Detail(const QString& own, const char* suffix) {
    return Text(DetailNodeKey(own, QLatin1String(suffix)));
  }
};

}  // namespace

TEST_F(OwnStationTest, SubtreeFollowsTheSettings) {
  const std::pair<const char*, const char*> settings[] = {
      {"Call", "N0CALL"}, {"Lat", "51.5"},         {"Lon", "-0.25"},      {"Alt", "120"},
      {"Power", "10"},    {"Height", "20"},        {"Gain", "3"},         {"Directivity", "0"},
      {"Path", "WIDE2-2"}, {"Comment", "home"},    {"WindDir", "220"},    {"Gust", "5"},
      {"Rain24", "125"},  {"Pressure", "10132"},   {"PositionInt", "3"},  {"WeatherInt", "1"}};
  for (const auto& [k, v] : settings) Set(k, QLatin1String(v));
  w().beacons.SetPositionBeaconCount(3);
  w().AddMyStationNode();

  const QString pos = QStringLiteral("MyPositionN0CALL"), wx = QStringLiteral("MyWeatherN0CALL");
  EXPECT_EQ(Text(pos), "N0CALL");
  EXPECT_TRUE(StationTreeView::IsBold(w().tvStationList->Node(pos)));
  EXPECT_EQ(StationTreeView::Image(w().tvStationList->Node(pos)), "Station");
  EXPECT_EQ(StationTreeView::Image(w().tvStationList->Node(wx)), "Weather");
  struct Row {
    QString node;
    const char* suffix;
    QString text;
  } rows[] = {
      {pos, "Lat", QStringLiteral("Lat: 51.5\u00B0")},
      {pos, "Lon", QStringLiteral("Lon: -0.25\u00B0")},
      {pos, "Altitude", "Altitude: 120 feet"},
      {pos, "Power", "Power: 10 watts"},
      {pos, "Height", "Height: 20 feet"},
      {pos, "Gain", "Gain: 3 db"},
      {pos, "Directivity", "Directivity: Omni"},
      {pos, "Path", "Path: WIDE2-2"},
      {pos, "Comment", "home"},
      {wx, "WindDir", QStringLiteral("Wind Direction: 220\u00B0")},
      {wx, "WindSpeed1", "Wind Speed:"},
      {wx, "WindSpeed", "Gust: 5 mph"},
      {wx, "Temperature", "Temperature:"},
      {wx, "Rain", "Rain (last 24hr): 1.25 inches"},
      {wx, "Rain1", "Rain (last hour):"},
      {wx, "Humidity", "Humidity:"},
      {wx, "Pressure", "Pressure: 1013.2 mBar"},
  };
  for (const Row& r : rows) EXPECT_EQ(Detail(r.node, r.suffix), r.text) << r.suffix;
  EXPECT_EQ(w().tvStationList->Node(pos)->childCount(), 9);
  EXPECT_EQ(w().tvStationList->Node(wx)->childCount(), 9);

  EXPECT_EQ(w().sbStatusBar->PanelText(5), "N0CALL");
  EXPECT_TRUE(w().beacons.MyPositionComplete());
  EXPECT_NEAR(w().mapDoc.MyPhgRange(), 6.3208, 1e-4);
  EXPECT_EQ(w().beacons.PositionBeaconInterval(), 4);
  EXPECT_EQ(w().beacons.WeatherBeaconInterval(), 20);
  EXPECT_EQ(w().beacons.PositionBeaconCount(), 0);

  mapctl::Pushpin pin = map().findPushpin("N0CALL");
  ASSERT_TRUE(pin);
  EXPECT_EQ(pin.symbol(), 111);
  EXPECT_EQ(pin.nameLabel(), 1);
  EXPECT_EQ(pin.layer(), mapctl::kLayerTop);  // over every station
  EXPECT_NEAR(pin.location().latitude(), 51.5, 1e-9);

  // Directivity 90 and a GPS-style update of the position details only.
  Set("Directivity", "90");
  Set("Lat", "52");
  UpdateMyPositionNodes(*w().tvStationList);
  EXPECT_EQ(Detail(pos, "Lat"), QStringLiteral("Lat: 52\u00B0"));
  EXPECT_EQ(Detail(pos, "Directivity"), "Directivity: Omni");  // not rewritten by the update
  w().AddMyStationNode();
  EXPECT_EQ(Detail(pos, "Directivity"), QStringLiteral("Directivity: 90\u00B0"));
}

TEST_F(OwnStationTest, ChangedOrClearedCall) {
  Set("Call", "N0CALL");
  Set("Lat", "51.5");
  Set("Lon", "-0.25");
  w().AddMyStationNode();
  ASSERT_TRUE(map().findPushpin("N0CALL"));

  // A new call: new nodes and pushpin, the former call's nodes and pushpin gone.
  Set("Call", "N1ABC");
  w().AddMyStationNode();
  EXPECT_EQ(Text("MyPositionN1ABC"), "N1ABC");
  EXPECT_EQ(Text("MyWeatherN1ABC"), "N1ABC");
  EXPECT_FALSE(w().tvStationList->Exists("MyPositionN0CALL"));
  EXPECT_FALSE(w().tvStationList->Exists("MyWeatherN0CALL"));
  EXPECT_FALSE(map().findPushpin("N0CALL"));
  EXPECT_TRUE(map().findPushpin("N1ABC"));

  // Without a latitude: no pushpin, position not complete, no range.
  Set("Lat", "");
  Set("Power", "10");
  Set("Height", "20");
  Set("Gain", "3");
  w().AddMyStationNode();
  EXPECT_FALSE(map().findPushpin("N1ABC"));
  EXPECT_FALSE(w().beacons.MyPositionComplete());
  EXPECT_EQ(w().mapDoc.MyPhgRange(), 0);
  EXPECT_EQ(Detail("MyPositionN1ABC", "Lat"), "Lat:");

  // Cleared call: the own nodes go, the panel says so.
  Set("Call", "");
  w().AddMyStationNode();
  EXPECT_EQ(w().tvStationList->Node("MyPosition")->childCount(), 0);
  EXPECT_EQ(w().tvStationList->Node("MyWeather")->childCount(), 0);
  EXPECT_EQ(w().sbStatusBar->PanelText(5), "No Call Sign");
  // A GPS update with no call changes no node.
  UpdateMyPositionNodes(*w().tvStationList);
  EXPECT_EQ(w().tvStationList->Node("MyPosition")->childCount(), 0);
}

TEST_F(OwnStationTest, BadSettingsStopTheRebuildSilently) {
  Set("Call", "N0CALL");
  Set("Lat", "north");
  Set("Lon", "1");
  w().beacons.SetPositionBeaconCount(5);
  w().AddMyStationNode();  // stops at the pushpin
  EXPECT_FALSE(w().tvStationList->Exists("MyPositionN0CALL"));
  EXPECT_EQ(w().beacons.PositionBeaconCount(), 5);

  Set("Lat", "1");
  Set("PositionInt", "x");
  w().AddMyStationNode();  // stops at the intervals, after the nodes
  EXPECT_TRUE(w().tvStationList->Exists("MyPositionN0CALL"));
  EXPECT_EQ(w().beacons.PositionBeaconCount(), 0);
}

TEST_F(OwnStationTest, SettingsDialogThroughItsWidgets) {
  w().show();
  QCoreApplication::processEvents();
  w().mnuViewOptions->trigger();
  frmOptions* d = w().frmOptionsForm;
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(d->isVisible());
  EXPECT_EQ(d->windowTitle(), "Settings");

  // The pick button shows on the position tab only.
  EXPECT_FALSE(d->ToolbarButton("PinPoint")->isVisible());
  d->SSTab1->setCurrentIndex(1);
  EXPECT_TRUE(d->ToolbarButton("PinPoint")->isVisible());
  QCoreApplication::processEvents();
  EXPECT_EQ(WordsBesidePictures(d->Toolbar1), QStringList({"Save", "Cancel", "Get Coordinates"}));

  d->txtCall->setText("n0call-9");
  d->txtDest->setText("apz440");
  d->txtVia->setText("wide1-1,wide2-1");
  d->cboSymbol->setCurrentIndex(9);
  d->cboPositionInterval->setCurrentIndex(3);
  d->txtTactical->setText("eoc");
  d->txtHumidity->setText("12.6");
  d->txtPressure->setText("10132");
  d->txtComment->setText(QString(50, QLatin1Char('x')));
  EXPECT_EQ(d->txtComment->text().size(), 43);

  // Pick the position on the map: the dialog minimises, the next click
  // writes the point and restores it.
  w().mpCtrl->setMousePointer(0);
  d->ToolbarButton("PinPoint")->trigger();
  EXPECT_EQ(w().mpCtrl->mousePointer(), 2);
  EXPECT_EQ(PinpointTarget, "Settings");
  const mapctl::Location target = map().location(48.25, 11.5, 0);
  const QPoint at(map().locationToX(target), map().locationToY(target));
  QTest::mouseClick(w().mpCtrl->canvas(), Qt::LeftButton, {}, at);
  EXPECT_EQ(w().mpCtrl->mousePointer(), 0);
  EXPECT_FALSE(d->isMinimized());
  const double lat = d->txtLat->text().toDouble(), lon = d->txtLon->text().toDouble();
  EXPECT_NEAR(lat, 48.25, 0.2);
  EXPECT_NEAR(lon, 11.5, 0.2);
  EXPECT_EQ(lat, std::round(lat * 1e5) / 1e5);

  d->HandleCommand("Save");
  QCoreApplication::processEvents();
  EXPECT_TRUE(w().frmOptionsForm.isNull());  // unloaded
  EXPECT_EQ(AppSettings.Item("Call"), "N0CALL-9");
  EXPECT_EQ(AppSettings.Item("Dest"), "APZ440");
  EXPECT_EQ(AppSettings.Item("Path"), "WIDE1-1,WIDE2-1");
  EXPECT_EQ(AppSettings.Item("Tactical"), "eoc");
  EXPECT_EQ(AppSettings.Item("Symbol"), "9");
  EXPECT_EQ(AppSettings.Item("PositionInt"), "3");
  EXPECT_EQ(AppSettings.Item("WeatherInt"), "-1");
  EXPECT_EQ(AppSettings.Item("Humidity"), "13");  // whole number
  EXPECT_EQ(AppSettings.Item("Comment").size(), 43);

  // The own subtree and pushpin follow.
  EXPECT_EQ(Text("MyPositionN0CALL-9"), "N0CALL-9");
  mapctl::Pushpin pin = map().findPushpin("N0CALL-9");
  ASSERT_TRUE(pin);
  EXPECT_NEAR(pin.location().latitude(), lat, 1e-9);
  EXPECT_EQ(w().beacons.PositionBeaconInterval(), 4);
}

TEST_F(OwnStationTest, SettingsDialogChecks) {
  w().show();
  w().mnuViewOptions->trigger();
  frmOptions* d = w().frmOptionsForm;
  ASSERT_NE(d, nullptr);

  struct Row {
    QLineEdit* box;
    const char* text;
    bool accepted;
    const char* message;
  } rows[] = {
      {d->txtLat, "91", false, "Enter a value between -90 and 90 for latitude!"},
      {d->txtLat, "-90", true, ""},
      {d->txtGain, "abc", false, "Enter a number for gain!"},
      {d->txtGain, "-3", true, ""},
      {d->txtHumidity, "100", true, ""},  // the weather station stores 100 %
      {d->txtHumidity, "100.6", false, "Enter an interger between 0 and 100 for humidity!"},
      {d->txtPressure, "40000", true, ""},
      {d->txtPressure, "100000", false, "Enter an interger between 0 and 99999 for pressure!"},
      {d->txtTemp, "-99", true, ""},
      {d->txtPosDir, "361", false, "Enter an interger between 0 and 360 for directivity!"},
  };
  for (const Row& r : rows) {
    r.box->setText(QLatin1String(r.text));
    ModalAnswer answer(CloseDialog);
    EXPECT_EQ(d->ValidateField(r.box), r.accepted) << r.text;
    EXPECT_EQ(answer.Answered(), !r.accepted) << r.text;
    if (!r.accepted) {
      EXPECT_EQ(answer.Text(), QLatin1String(r.message));
      EXPECT_EQ(answer.Title(), "Kestrova");
      EXPECT_TRUE(r.box->text().isEmpty());
    }
  }

  // Save without a call: the message, nothing stored, the dialog stays.
  AppSettings.Set("Comment", "before");
  d->txtComment->setText("after");
  {
    ModalAnswer answer(CloseDialog);
    d->HandleCommand("Save");
    EXPECT_EQ(answer.Text(), "You must enter call sign and unproto path!");
  }
  EXPECT_EQ(AppSettings.Item("Comment"), "before");
  EXPECT_FALSE(w().frmOptionsForm.isNull());

  // A call no packet header can carry is refused at Save, not at every beacon.
  for (const char* call : {"my call", "N0CALL>X", "N0:CALL"}) {
    d->txtCall->setText(QLatin1String(call));
    d->txtDest->setText("APRS");
    ModalAnswer answer(CloseDialog);
    d->HandleCommand("Save");
    EXPECT_EQ(answer.Text(),
              "Enter the call sign and destination without blanks or the characters , > : *!")
        << call;
    EXPECT_EQ(AppSettings.Item("Comment"), "before");
  }

  // Save runs the checks again (Enter in a bad box never left it).
  d->txtCall->setText("N0CALL");
  d->txtDest->setText("APRS");
  d->txtLon->setText("200");
  {
    ModalAnswer answer(CloseDialog);
    QTest::keyClick(d->txtLon, Qt::Key_Return);
    EXPECT_EQ(answer.Text(), "Enter a value between -180 and 180 for longitude!");
  }
  EXPECT_FALSE(AppSettings.Exists("Lon") && AppSettings.Item("Lon") == "200");
  EXPECT_EQ(AppSettings.Item("Comment"), "before");
  EXPECT_FALSE(w().frmOptionsForm.isNull());
  EXPECT_EQ(d->SSTab1->currentIndex(), 1);

  // Escape cancels: nothing stored.
  QTest::keyClick(d, Qt::Key_Escape);
  QCoreApplication::processEvents();
  EXPECT_TRUE(w().frmOptionsForm.isNull());
  EXPECT_EQ(AppSettings.Item("Comment"), "before");
}

TEST_F(OwnStationTest, ACheckOnAnotherTabShowsThatTabWithTheCursorInTheField) {
  w().show();
  w().mnuViewOptions->trigger();
  frmOptions* d = w().frmOptionsForm;
  ASSERT_NE(d, nullptr);
  QApplication::setActiveWindow(d);

  // Save with a refused or missing value on a tab not shown
  struct Row {
    const char* what;
    QLineEdit* box;
    const char* text;
    int tab;    // holding the box
    int from;   // shown when Save is pressed
    const char* message;
  } rows[] = {
      {"latitude", d->txtLat, "91", 1, 0, "Enter a value between -90 and 90 for latitude!"},
      {"gain", d->txtGain, "abc", 1, 4, "Enter a number for gain!"},
      {"pressure", d->txtPressure, "100000", 2, 0, "Enter an interger between 0 and 99999 for pressure!"},
      {"no call", d->txtCall, "", 0, 2, "You must enter call sign and unproto path!"},
      {"no destination", d->txtDest, "", 0, 1, "You must enter call sign and unproto path!"},
      {"call with a blank", d->txtCall, "N0 CALL", 0, 3,
       "Enter the call sign and destination without blanks or the characters , > : *!"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    d->txtCall->setText("N0CALL");
    d->txtDest->setText("APRS");
    r.box->setText(QLatin1String(r.text));
    d->SSTab1->setCurrentIndex(r.from);
    d->Toolbar1->setFocus();
    int tabWhileAsked = -1;
    ModalAnswer answer([&](QWidget* m) {
      tabWhileAsked = d->SSTab1->currentIndex();
      CloseDialog(m);
    });
    d->HandleCommand("Save");
    EXPECT_EQ(answer.Text(), QLatin1String(r.message));
    EXPECT_EQ(tabWhileAsked, r.tab);  // the field in sight with its message
    EXPECT_EQ(d->SSTab1->currentIndex(), r.tab);
    EXPECT_EQ(d->focusWidget(), r.box);
    r.box->clear();
  }

  // Leaving a refused value by going to another tab: back to the field once
  // the message is answered; within its tab the cursor moves on as asked.
  d->txtCall->setText("N0CALL");
  d->txtDest->setText("APRS");
  for (const bool otherTab : {true, false}) {
    SCOPED_TRACE(otherTab ? "to another tab" : "within the tab");
    d->SSTab1->setCurrentIndex(1);
    QApplication::setActiveWindow(d);
    d->txtLat->setFocus();
    ASSERT_TRUE(d->txtLat->hasFocus());
    d->txtLat->setText("95");
    ModalAnswer answer(CloseDialog);
    if (otherTab)
      d->SSTab1->setCurrentIndex(2);
    else
      d->txtLon->setFocus();
    EXPECT_TRUE(ktest::WaitFor([&] { return answer.Answered(); }, 5000));
    EXPECT_EQ(answer.Text(), "Enter a value between -90 and 90 for latitude!");
    EXPECT_TRUE(d->txtLat->text().isEmpty());
    EXPECT_EQ(d->SSTab1->currentIndex(), 1);
    EXPECT_EQ(d->focusWidget(), otherTab ? d->txtLat : d->txtLon);
  }
  QTest::keyClick(d, Qt::Key_Escape);
}

TEST_F(OwnStationTest, PickModeOnlyWithTheCrossHair) {
  w().show();
  w().mnuViewOptions->trigger();
  frmOptions* d = w().frmOptionsForm;
  const mapctl::Location target = map().location(40, -100, 0);
  const QPoint at(map().locationToX(target), map().locationToY(target));

  w().mpCtrl->setMousePointer(11);  // hourglass: a click does nothing
  QTest::mouseClick(w().mpCtrl->canvas(), Qt::LeftButton, {}, at);
  EXPECT_TRUE(d->txtLat->text().isEmpty());

  // Entering twice keeps the pointer from before the first time.
  w().mpCtrl->setMousePointer(0);
  d->HandleCommand("PinPoint");
  d->HandleCommand("PinPoint");
  EXPECT_EQ(w().mapDoc.mousePtr(), 0);
  QTest::mouseClick(w().mpCtrl->canvas(), Qt::LeftButton, {}, at);
  EXPECT_EQ(w().mpCtrl->mousePointer(), 0);
  EXPECT_NEAR(d->txtLat->text().toDouble(), 40, 0.2);  // a pixel of the whole-continent view

  // A target that is not shown: the click only ends pick mode.
  d->HandleCommand("PinPoint");
  PinpointTarget = "Object";
  d->txtLat->clear();
  QTest::mouseClick(w().mpCtrl->canvas(), Qt::LeftButton, {}, at);
  EXPECT_EQ(w().mpCtrl->mousePointer(), 0);
  EXPECT_TRUE(d->txtLat->text().isEmpty());
}

TEST_F(OwnStationTest, PickPutsTheDialogAsideAndBringsItBack) {
  w().show();
  w().mnuViewOptions->trigger();
  frmOptions* d = w().frmOptionsForm;
  d->move(w().pos() + QPoint(60, 40));
  const QPoint was = d->pos();
  d->SSTab1->setCurrentIndex(1);
  d->txtComment->setText("typed");
  const mapctl::Location target = map().location(40, -100, 0);
  const QPoint at(map().locationToX(target), map().locationToY(target));

  // Out of the way while the main window and its map stay up; Escape in the
  // main window cancels and brings it back where it stood, entries kept.
  w().mpCtrl->setMousePointer(0);
  d->HandleCommand("PinPoint");
  d->HandleCommand("PinPoint");
  EXPECT_FALSE(d->isVisible());
  EXPECT_TRUE(DialogShown(d));
  EXPECT_TRUE(w().isVisible());
  EXPECT_FALSE(w().isMinimized());
  QTest::keyClick(w().mpCtrl->canvas(), Qt::Key_Escape);
  EXPECT_EQ(w().mpCtrl->mousePointer(), 0);
  EXPECT_TRUE(d->isVisible());
  EXPECT_EQ(d->pos(), was);
  EXPECT_EQ(d->txtComment->text(), "typed");
  EXPECT_TRUE(d->txtLat->text().isEmpty());

  // Another dialog takes over pick mode: the click fills that one, and the
  // first comes back as well.
  d->HandleCommand("PinPoint");
  ShowFilterDialog(w());
  frmFilter* filter = w().findChild<frmFilter*>("frmFilter");
  ASSERT_NE(filter, nullptr);
  filter->HandleCommand("PinPoint");
  EXPECT_FALSE(filter->isVisible());
  QTest::mouseClick(w().mpCtrl->canvas(), Qt::LeftButton, {}, at);
  EXPECT_TRUE(filter->isVisible());
  EXPECT_FALSE(filter->txtRfLat->text().isEmpty());
  EXPECT_TRUE(d->isVisible());
  EXPECT_EQ(d->pos(), was);
  EXPECT_TRUE(d->txtLat->text().isEmpty());
  filter->close();
}

TEST_F(OwnStationTest, RangeCircles) {
  EXPECT_NEAR(PhgRange(10, 20, 3), 6.3208, 1e-4);
  EXPECT_NEAR(PhgRange(50, 20, 3), 9.4518, 1e-4);
  EXPECT_EQ(PhgRange(0, 20, 3), 0);
  double r = 0;
  EXPECT_FALSE(ReportedPhgRange(0, 20, 3, r));
  EXPECT_FALSE(ReportedPhgRange(10, -1, 3, r));
  EXPECT_TRUE(ReportedPhgRange(10, 20, 3, r));

  // The own circle: the range as radius, in the map's unit.
  Set("Call", "N0CALL");
  Set("Lat", "51.5");
  Set("Lon", "-0.25");
  Set("Power", "10");
  Set("Height", "20");
  Set("Gain", "3");
  w().mpCtrl->setDistanceUnit(1);
  w().AddMyStationNode();
  ShowMyRangeCircle(*w().mpCtrl, w().mapDoc);
  ASSERT_TRUE(w().mapDoc.MyRangeCircle());
  EXPECT_NEAR(w().mapDoc.MyRangeCircle().width(), 2 * 6.3208 * 1.609344, 1e-3);
  EXPECT_EQ(w().mapDoc.MyRangeCircle().lineFormat().color, 255);
  EXPECT_EQ(w().mapDoc.MyRangeCircle().lineFormat().weight, 1);
  EXPECT_EQ(MapUnitName(*w().mpCtrl), "kilometers");

  // A saved setting redraws the shown own circle.
  Set("Power", "50");
  w().AddMyStationNode();
  ASSERT_TRUE(w().mapDoc.MyRangeCircle());
  EXPECT_NEAR(w().mapDoc.MyRangeCircle().width(), 2 * 9.4518 * 1.609344, 1e-3);
  EXPECT_EQ(map().shapeCount(), 1);

  // A station's circle, shown twice: one circle with the latest range.
  w().mpCtrl->setDistanceUnit(0);
  UpdateStationRecord(w().stores.Stations(), "RF", "K1ABC", {{"Lat", "40"}, {"Lon", "-75"}});
  w().stores.PhgRanges()["RF"]["K1ABC"] = 6.3208;
  ShowSignalRange(*w().mpCtrl, *w().tvStationList, w().stores, w(), "RF", "K1ABC");
  w().stores.PhgRanges()["RF"]["K1ABC"] = 9.4518;
  ShowSignalRange(*w().mpCtrl, *w().tvStationList, w().stores, w(), "RF", "K1ABC");
  ASSERT_EQ(w().stores.RangeCircles()["RF"].size(), 1);
  EXPECT_NEAR(w().stores.RangeCircles()["RF"]["K1ABC"].width(), 2 * 9.4518, 1e-6);
  mapctl::Pushpin pin = map().findPushpin("K1ABC(r)");
  ASSERT_TRUE(pin);
  EXPECT_EQ(pin.nameLabel(), 1);
  EXPECT_EQ(map().shapeCount(), 2);

  // No position, no circle.
  w().stores.PhgRanges()["RF"]["W2XYZ"] = 5;
  UpdateStationRecord(w().stores.Stations(), "RF", "W2XYZ", {{"Comment", "x"}});
  ShowSignalRange(*w().mpCtrl, *w().tvStationList, w().stores, w(), "RF", "W2XYZ");
  EXPECT_FALSE(w().stores.RangeCircles()["RF"].contains("W2XYZ"));

  // Hide all leaves the own circle; hide mine leaves the stations'.
  HideAllRangeCircles(w().stores);
  EXPECT_TRUE(w().stores.RangeCircles()["RF"].isEmpty());
  EXPECT_EQ(map().shapeCount(), 1);
  HideMyRange(w().mapDoc);
  EXPECT_FALSE(w().mapDoc.MyRangeCircle());
  EXPECT_EQ(map().shapeCount(), 0);

  // Show mine without a latitude: no circle, range 0.
  ShowMyRangeCircle(*w().mpCtrl, w().mapDoc);
  Set("Lat", "");
  ShowMyRangeCircle(*w().mpCtrl, w().mapDoc);
  EXPECT_FALSE(w().mapDoc.MyRangeCircle());
  EXPECT_EQ(w().mapDoc.MyPhgRange(), 0);
  EXPECT_EQ(map().shapeCount(), 0);
}
