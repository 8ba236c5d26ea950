/*
 * Builds the GPS panel and keeps it up to date. The constructor lays out a caption and value label
 * for each row plus a destination frame, registers "GPSPanel" as a map pick target, and loads the
 * saved destination. UpdateGpsData reads the own position, altitude, course and speed from the
 * settings and measures the distance to DestLat/DestLon. It estimates the travel time from how far
 * that distance shrank since the last refresh, using the globals PrevDestDistance and DestDistance
 * divided by GpsFixInterval. SetDestination stores the destination in AppSettings and
 * Command2_Click empties it.
 */
#include "map/frmGpsPanel.h"

#include <MapControl.h>

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include "core/Settings.h"
#include "core/SettingsConvert.h"
#include "core/StatusBarPanels.h"
#include "core/WindowPlacement.h"
#include "map/MapPick.h"
#include "map/MapDocumentState.h"
#include "map/OwnFix.h"
#include "CaughtFailure.h"

// Distance of the last complete refresh; set to -2 while no destination is set.
double PrevDestDistance = 0;
double DestDistance = 0;
// Divisor of the closing rate in UpdateGpsData; a value of 0 is taken as 1.
qint16 GpsFixInterval = 0;

namespace {

const QString kNone = QStringLiteral("-- -- -- -- --");

// Rounded to 3 decimals, halves to even, without trailing zeros.
QString DistanceText(double d) {
  // For example, 2.5004 gives 2500 thousandths, then "2.500" and finally "2.5"; 3.0 gives "3".
  // nearbyint follows the current rounding mode.
  const double r = std::nearbyint(d * 1000.0) / 1000.0;
  return QString::number(r, 'f', 3).remove(QRegularExpression(QStringLiteral("\\.?0+$")));
}

// The panel's distance unit, as the map measures.
QString UnitText(const mapctl::MapControl& mpCtrl) {
  return mpCtrl.distanceUnit() == mapctl::kUnitMiles ? QStringLiteral(" miles")
                                                           : QStringLiteral(" km");
}

// The destination labels are left as they are.
void ShowNoFix(frmGpsPanel& p) {
  p.lblStatus->setText(QStringLiteral("No Position Fix"));
  for (QLabel* l : {p.lblLat, p.lblLon, p.lblAlt, p.lblCourse, p.lblSpeed, p.lblDistance,
                    p.lblDuration})
    l->setText(kNone);
}

}  // namespace

frmGpsPanel::frmGpsPanel(QWidget* owner, mapctl::MapControl& mpCtrl, MapDocumentState& doc,
                         const OwnFix& fix)
    : QWidget(owner, Qt::Tool), mpCtrl_(mpCtrl), doc_(doc), fix_(fix) {
  setWindowTitle(QStringLiteral("GPS Panel"));
  auto* grid = new QGridLayout(this);
  // Each row puts the caption in column 0 and stores the new value label into the member through
  // the reference.
  auto row = [&](int r, const char* caption, QLabel*& value) {
    grid->addWidget(new QLabel(QString::fromLatin1(caption), this), r, 0);
    value = new QLabel(this);
    value->setMinimumWidth(140);
    grid->addWidget(value, r, 1);
  };
  row(0, "STATUS:", lblStatus);
  row(1, "LATITUDE:", lblLat);
  row(2, "LONGITUDE:", lblLon);
  row(3, "ALTITUDE:", lblAlt);
  row(4, "COURSE:", lblCourse);
  row(5, "SPEED:", lblSpeed);
  row(6, "DISTANCE:", lblDistance);
  row(7, "DURATION:", lblDuration);
  auto* frame = new QGroupBox(QStringLiteral("Destination"), this);
  auto* dest = new QGridLayout(frame);
  dest->addWidget(new QLabel(QStringLiteral("LATITUDE:"), frame), 0, 0);
  lblDestLat = new QLabel(frame);
  dest->addWidget(lblDestLat, 0, 1);
  dest->addWidget(new QLabel(QStringLiteral("LONGITUDE:"), frame), 1, 0);
  lblDestLon = new QLabel(frame);
  dest->addWidget(lblDestLon, 1, 1);
  Command1 = new QPushButton(QStringLiteral("Set"), frame);
  Command2 = new QPushButton(QStringLiteral("Clear"), frame);
  dest->addWidget(Command1, 2, 0);
  dest->addWidget(Command2, 2, 1);
  grid->addWidget(frame, 8, 0, 1, 2);
  connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
  connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
  // The callback hands the picked latitude and longitude to SetDestination.
  RegisterPickTarget(QStringLiteral("GPSPanel"), this,
                     [this](double lat, double lon) { SetDestination(lat, lon); });
  Form_Load();
}

void frmGpsPanel::Form_Load() {
  // Keys that Clear has set to empty show as empty labels.
  if (AppSettings.Exists(QStringLiteral("DestLat")))
    lblDestLat->setText(AppSettings.Item(QStringLiteral("DestLat")));
  if (AppSettings.Exists(QStringLiteral("DestLon")))
    lblDestLon->setText(AppSettings.Item(QStringLiteral("DestLon")));
}

void frmGpsPanel::Command1_Click() {
  EnterPickMode(mpCtrl_, doc_, this, QStringLiteral("GPSPanel"));
}

void frmGpsPanel::Command2_Click() {
  lblDestLat->clear();
  lblDestLon->clear();
  // Stored as empty strings rather than removed; UpdateGpsData treats an empty value as no
  // destination.
  AppSettings.Set(QStringLiteral("DestLat"), QString());
  AppSettings.Set(QStringLiteral("DestLon"), QString());
}

void frmGpsPanel::SetDestination(double latitude, double longitude) {
  // For example, 12.5 becomes "12.50000" and then "12.5"; the same text is shown and saved, and
  // UpdateGpsData parses it back.
  const QString lat = QString::number(latitude, 'f', 5).remove(QRegularExpression(QStringLiteral("\\.?0+$")));
  const QString lon = QString::number(longitude, 'f', 5).remove(QRegularExpression(QStringLiteral("\\.?0+$")));
  lblDestLat->setText(lat);
  lblDestLon->setText(lon);
  AppSettings.Set(QStringLiteral("DestLat"), lat);
  AppSettings.Set(QStringLiteral("DestLon"), lon);
}

void frmGpsPanel::closeEvent(QCloseEvent* e) {
  // A close from the window system, such as the close box, only hides the panel and emits
  // closedByOperator; a close sent by the program passes to QWidget.
  if (e->spontaneous()) {
    e->ignore();
    hide();
    emit closedByOperator();
    return;
  }
  QWidget::closeEvent(e);
}

void frmGpsPanel::ShowPanel() {
  frmGpsPanel& panel = *this;
  QPoint cascade(40, 40);
  if (!panel.testAttribute(Qt::WA_Moved)) {
    // First time: in the map's top-right corner, clear of the menus and toolbars.
    panel.adjustSize();
    const QWidget* map = &mpCtrl_;
    // For example, a map 800 wide and a panel 200 wide give x = 800 - 212 - 8 = 580 in map
    // coordinates, 8 below the map's top; the corner is then taken relative to the parent's frame.
    const int outerWidth = panel.width() + 12;  // the frame, until the window manager's is known
    const QPoint corner = map->mapToGlobal(QPoint(std::max(0, map->width() - outerWidth - 8), 8));
    cascade = corner - parentWidget()->frameGeometry().topLeft();
  }
  PlaceInsideScreen(&panel, parentWidget(), cascade);
  panel.show();
}

double TravelDistance(mapctl::MapControl& mpCtrl, double lat1, double lon1, double lat2,
                      double lon2) {
  mapctl::MapDocument& map = mpCtrl.map();
  // Both points are placed at altitude 0.
  return map.distance(map.location(lat1, lon1, 0), map.location(lat2, lon2, 0));
}

QString TravelTimeText(qint32 t) {
  return QStringLiteral("%1h:%2m:%3s").arg(t / 3600).arg((t % 3600) / 60).arg(t % 60);
}

void frmGpsPanel::UpdateGpsData() {
  frmGpsPanel& p = *this;
  try {
    if (!fix_.bValidFix()) {
      ShowNoFix(p);
      return;
    }
    p.lblStatus->setText(QStringLiteral("Valid Position Fix"));
    p.lblLat->setText(AppSettings.Item(QStringLiteral("Lat")));
    p.lblLon->setText(AppSettings.Item(QStringLiteral("Lon")));
    p.lblAlt->setText(AppSettings.Item(QStringLiteral("Alt")) + QStringLiteral(" feet"));
    // Without a Speed key, the speed label is empty and the standing-still check below is skipped.
    const bool hasSpeed = AppSettings.Exists(QStringLiteral("Speed"));
    p.lblCourse->setText(AppSettings.Item(QStringLiteral("Course")));
    p.lblSpeed->setText(hasSpeed ? AppSettings.Item(QStringLiteral("Speed")) + QStringLiteral(" mph")
                                 : QString());
    const QString destLat = AppSettings.Item(QStringLiteral("DestLat"));
    const QString destLon = AppSettings.Item(QStringLiteral("DestLon"));
    if (destLat.isEmpty() || destLon.isEmpty()) {
      // These sentinels make the first refresh after a destination is set compute a negative
      // closing rate, so no time is shown from a stale distance.
      PrevDestDistance = -2.0;
      DestDistance = -1.0;
      p.lblDistance->setText(kNone);
      p.lblDuration->setText(kNone);
      return;
    }
    DestDistance = TravelDistance(mpCtrl_, ToNumber(AppSettings.Item(QStringLiteral("Lat"))),
                                     ToNumber(AppSettings.Item(QStringLiteral("Lon"))),
                                     ToNumber(destLat), ToNumber(destLon));
    p.lblDistance->setText(DistanceText(DestDistance) + UnitText(mpCtrl_));
    if (GpsFixInterval == 0) GpsFixInterval = 1;
    // Distance closed per interval: a previous distance of 5.0, a current one of 4.9 and an
    // interval of 10 give 0.01, then 490 seconds, shown as "0h:8m:10s".
    const double closing = (PrevDestDistance - DestDistance) / GpsFixInterval;
    if (closing > 0.0001) {
      const double seconds = std::nearbyint(DestDistance / closing);
      // Also rejects NaN; the throw skips the update of PrevDestDistance and lands in the handler
      // below.
      if (!(seconds <= 2147483647.0)) throw RuntimeError(kErrOverflow, "Overflow");
      p.lblDuration->setText(TravelTimeText(qint32(seconds)));
    } else if (hasSpeed) {
      const double speed = ToNumber(AppSettings.Item(QStringLiteral("Speed")));
      // When the distance is not closing, the duration is reset only when standing still with a
      // speed under 0.01, or moving with a speed over 0.01; otherwise the last estimate stays.
      if ((fix_.bSameLatLon() && speed < 0.01) || (!fix_.bSameLatLon() && speed > 0.01))
        p.lblDuration->setText(kNone);
    }
    PrevDestDistance = DestDistance;
  } catch (...) {
    kcommon::LogCaughtFailure("refreshing the GPS panel");
    // The labels written so far stay.
  }
}

void frmGpsPanel::UpdateGpsDataExt() {
  // With a valid fix, the labels are left to UpdateGpsData.
  if (!fix_.bValidFix()) ShowNoFix(*this);
}
