#pragma once
// The own position from the GPS: whether there is a fix, where it was last,
// and whether the last fix repeated the one before it. The fix handlers set
// it; whoever shows it hears `moved` (a fix at a new place, before the own
// pushpin follows) and `reported` (after each fix report, with or without a
// fix).

#include <QObject>

class OwnFix : public QObject {
  Q_OBJECT
 public:
  OwnFix() = default;

  bool bValidFix() const { return bValidFix_; }
  // The last fix repeated the position before it.
  bool bSameLatLon() const { return bSameLatLon_; }
  double currentLat() const { return currentLat_; }
  double currentLon() const { return currentLon_; }

  void SetValidFix(bool valid);
  void SetSameLatLon(bool same);
  void SetPosition(double lat, double lon);
  void NoteMoved() { emit moved(); }
  void NoteReported() { emit reported(); }

 signals:
  void moved();
  void reported();

 private:
  bool bValidFix_ = false;
  bool bSameLatLon_ = false;
  double currentLat_ = -1.0;
  double currentLon_ = -1.0;
};
