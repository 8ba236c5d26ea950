#pragma once
// The GPS panel: a small modeless window with the fix state, the own
// position, altitude, course and speed, and the distance and travel time to a
// destination picked on the map. Refreshed by the GPS fix handlers and by the
// main window's 8-second timer; created hidden by the first refresh.

#include <QWidget>

class QLabel;
class QPushButton;
class MapDocumentState;
class OwnFix;
namespace mapctl {
class MapControl;
}

class frmGpsPanel : public QWidget {
  Q_OBJECT
 public:
  // A tool window of `owner`, on the map and the own fix; the map pointer is
  // kept in the document's mousePtr while a destination is picked.
  frmGpsPanel(QWidget* owner, mapctl::MapControl& mpCtrl, MapDocumentState& doc,
              const OwnFix& fix);

  QLabel *lblStatus, *lblLat, *lblLon, *lblAlt, *lblCourse, *lblSpeed, *lblDistance,
      *lblDuration, *lblDestLat, *lblDestLon;
  QPushButton* Command1;  // "Set"
  QPushButton* Command2;  // "Clear"

  void Form_Load();
  void Command1_Click();
  void Command2_Click();
  // The picked destination (rounded to 5 decimals by the map pick).
  void SetDestination(double latitude, double longitude);

  // Shows the panel: the first time in the map's top-right corner, later where
  // the operator left it; inside the screen either way.
  void ShowPanel();
  // After every fix and every loss of fix.
  void UpdateGpsData();
  // Every 8 seconds: shows a lost fix even when no event came.
  void UpdateGpsDataExt();

 signals:
  // The operator closed the panel (it is hidden, not gone).
  void closedByOperator();

 protected:
  // The close box hides the panel; the program's exit closes it.
  void closeEvent(QCloseEvent* e) override;

 private:
  mapctl::MapControl& mpCtrl_;
  MapDocumentState& doc_;
  const OwnFix& fix_;
};

// Distance between two points in the map's distance unit.
double TravelDistance(mapctl::MapControl& mpCtrl, double lat1, double lon1, double lat2,
                      double lon2);
// "1h:2m:5s" for 3725 seconds.
QString TravelTimeText(qint32 seconds);

// Values of the GPS panel set before the main window exists.
extern double PrevDestDistance;
extern double DestDistance;
extern qint16 GpsFixInterval;
