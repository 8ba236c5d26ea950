#pragma once
// The own position from the GPS: whether there is a fix, where it was last,
// and whether the last fix repeated the one before it. The fix handlers set
// it; whoever shows it hears `fixChanged`, and `moved` (a fix at a new
// place, before the own pushpin follows) and `reported` (after each fix
// report, with or without a fix).

#include <QObject>

class OwnFix : public QObject {
  Q_OBJECT
 public:
  OwnFix() = default;

  bool bValidFix = false;
  bool bSameLatLon = false;  // the last fix repeated the position before it
  double currentLat = -1.0;
  double currentLon = -1.0;

  void SetValidFix(bool valid);
  void SetPosition(double lat, double lon);
  void NoteMoved() { emit moved(); }
  void NoteReported() { emit reported(); }

 signals:
  void fixChanged();
  void moved();
  void reported();
};
