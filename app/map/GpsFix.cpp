/*
 * Turns each GPS report into the own position. A fix stores latitude, longitude and any present
 * extras in the settings, marks the own fix valid and, at a new place, moves the own pushpin and
 * may re-centre the map; a report without a fix clears speed and course. Every report then rearms
 * or stops a single-shot timer whose firing feeds a no-fix report back into HandleGpsFix.
 */
#include "map/GpsFix.h"

#include <MapControl.h>

#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/DialogVars.h"
#include "core/RuntimeError.h"
#include "core/Settings.h"
#include "core/StatusBarPanels.h"
#include "map/MapPushpins.h"
#include "map/LinkState.h"
#include "map/OwnFix.h"
#include "map/frmGpsPanel.h"
#include "stations/ReportSink.h"
#include "CaughtFailure.h"

namespace {

// The missing mark is -999 or below, so -999 itself counts as missing.
bool Present(double value) { return value > -999; }

// Rounded to a whole number, halves to even; the text of it. Fails beyond
// 32 bits (the report is then dropped).
QString WholeText(double value) {
  const double whole = std::nearbyint(value);
  if (!(std::fabs(whole) <= double(std::numeric_limits<qint32>::max())))
    throw RuntimeError(kErrOverflow, "Overflow");
  return QString::number(qint64(whole));
}

int gFixTimeoutMs = 0;  // 0: three fix intervals, at least 10 s

}  // namespace

void SetGpsFixTimeoutForTests(int ms) { gFixTimeoutMs = ms; }

QString OwnPushpinName() {
  const QString call = AppSettings.Item(QStringLiteral("Call"));
  return call.isEmpty() ? QStringLiteral("Me") : call;
}

// A fix not renewed in time counts as lost, while its link is still up.
void GpsFixHandler::WatchFix(bool fromTnc, bool live) {
  // There is one timer per owner, found again by its object name among the owner's direct
  // children, so repeated reports reuse it instead of adding timers.
  auto* watch = owner_.findChild<QTimer*>(QStringLiteral("GpsFixWatch"), Qt::FindDirectChildrenOnly);
  if (!watch) {
    watch = new QTimer(&owner_);
    watch->setObjectName(QStringLiteral("GpsFixWatch"));
    watch->setSingleShot(true);
  }
  // Drops the previous report's timeout handler, whose captured fromTnc may differ from this
  // report's.
  watch->disconnect();
  if (!live) {
    watch->stop();
    return;
  }
  QObject::connect(watch, &QTimer::timeout, &owner_, [this, fromTnc] {
    const bool linkUp = fromTnc ? vars::commDialog.bTncGps && links_.TncUp() : links_.bGpsConnected();
    // The lost fix is reported as a zero fix from the same source, which then stops the timer
    // because live is false.
    if (fix_.bValidFix() && linkUp) HandleGpsFix(0, 0, 0, 0, 0, 0, fromTnc);
  });
  // Every report restarts the countdown: with GpsFixInterval 2 it is max(10, 6) = 10 s, and with 5
  // it is 15 s.
  watch->start(gFixTimeoutMs > 0 ? gFixTimeoutMs : std::max(10, 3 * int(GpsFixInterval)) * 1000);
}

GpsFixHandler::GpsFixHandler(LinkState& links, OwnFix& fix, mapctl::MapControl& mpCtrl,
                             StatusBarPanels& sbStatusBar, QWidget& owner)
    : links_(links), fix_(fix), mpCtrl_(mpCtrl), sbStatusBar_(sbStatusBar), owner_(owner) {}

void GpsFixHandler::HandleGpsFix(double dLat, double dLon, double dAlt, double dCourse,
                                 double dSpeed, short nFix, bool fromTnc) {
  try {
    if (nFix != 0) {
      AppSettings.Set(QStringLiteral("Lat"), ReportSink::NumberText(dLat));
      AppSettings.Set(QStringLiteral("Lon"), ReportSink::NumberText(dLon));
      if (Present(dAlt)) AppSettings.Set(QStringLiteral("Alt"), WholeText(dAlt));
      if (Present(dCourse)) AppSettings.Set(QStringLiteral("Course"), WholeText(dCourse));
      // Speed is scaled by 1.15 before rounding, so 20 becomes 23.
      if (Present(dSpeed)) AppSettings.Set(QStringLiteral("Speed"), WholeText(dSpeed * 1.15));
      fix_.SetValidFix(true);
      if (!fromTnc) sbStatusBar_.SetPanelText(3, QStringLiteral("GPS Position Fix"));
      // The comparison is exact: only a bit-identical position counts as the same place, and then
      // the pushpin, the view and the stored position are left alone.
      if (dLat == fix_.currentLat() && dLon == fix_.currentLon()) {
        fix_.SetSameLatLon(true);
      } else {
        fix_.SetSameLatLon(false);
        fix_.NoteMoved();
        mapctl::MapDocument& map = mpCtrl_.map();
        const QString name = OwnPushpinName();
        const mapctl::Location at =
            PlaceOwnPushpin(map, dLat, dLon, name,
                            name == QLatin1String("Me") ? kGpsPositionSymbol : kOwnStationSymbol)
                .location();
        if (vars::frmGps.bTrackGpsPosition) {
          const double x = map.locationToX(at), y = map.locationToY(at);
          const double w = map.width(), h = map.height();
          // The map re-centres only when the pushpin is more than a quarter of the view from the
          // middle: with w 800, x 650 lies 250 from 400, which is beyond 200, so the map moves.
          if (std::fabs(x - w / 2) > w / 4 || std::fabs(y - h / 2) > h / 4) map.goTo(at);
        }
        fix_.SetPosition(dLat, dLon);
      }
    } else {
      if (!fromTnc) {
        if (mapctl::MapDocument* map = mpCtrl_.activeMap()) {
          if (mapctl::Pushpin me = map->findPushpin(QStringLiteral("Me")))
            me.setSymbol(kGpsNoFixSymbol);
        }
      }
      fix_.SetValidFix(false);
      AppSettings.Set(QStringLiteral("Speed"), QString());
      AppSettings.Set(QStringLiteral("Course"), QString());
      if (!fromTnc) sbStatusBar_.SetPanelText(3, QStringLiteral("Acquiring GPS..."));
    }
    WatchFix(fromTnc, nFix != 0);
    fix_.NoteReported();
  } catch (...) {
    kcommon::LogCaughtFailure("handling a GPS fix");
    // The rest of this report is dropped.
  }
}
