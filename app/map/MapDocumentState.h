#pragma once
// The map as a document: the file it came from, its region, the map pointer
// kept across a pick, the tracked stations' label state, the coordinate
// references and the own range. The map commands set it; the window hears
// `fileChanged` (its caption follows the file).

#include <MapControl.h>

#include <QObject>
#include <QString>

class MapDocumentState : public QObject {
  Q_OBJECT
 public:
  MapDocumentState() = default;

  const QString& sMainMapFile() const { return sMainMapFile_; }
  qint32 lMapRegion() const { return lMapRegion_; }
  qint32 mousePtr() const { return mousePtr_; }
  qint32 TrackedLabelState() const { return TrackedLabelState_; }
  double PoleDistance() const { return PoleDistance_; }
  double HalfPoleDistance() const { return HalfPoleDistance_; }
  double PiValue() const { return PiValue_; }
  const mapctl::Location& NorthPoleLocation() const { return NorthPoleLocation_; }
  const mapctl::Location& EquatorWestLocation() const { return EquatorWestLocation_; }
  double MyPhgRange() const { return MyPhgRange_; }  // own PHG range, miles
  mapctl::Shape MyRangeCircle() const { return MyRangeCircle_; }

  // The map now belongs to this file ("" for a new map).
  void SetMainMapFile(const QString& file);
  void SetMapRegion(qint32 region) { lMapRegion_ = region; }
  void SetMousePtr(qint32 pointer) { mousePtr_ = pointer; }
  void SetTrackedLabelState(qint32 state) { TrackedLabelState_ = state; }
  void SetPoleDistance(double distance) { PoleDistance_ = distance; }
  void SetHalfPoleDistance(double distance) { HalfPoleDistance_ = distance; }
  void SetPiValue(double pi) { PiValue_ = pi; }
  void SetNorthPoleLocation(const mapctl::Location& at) { NorthPoleLocation_ = at; }
  void SetEquatorWestLocation(const mapctl::Location& at) { EquatorWestLocation_ = at; }
  void SetMyPhgRange(double miles) { MyPhgRange_ = miles; }
  void SetMyRangeCircle(const mapctl::Shape& circle) { MyRangeCircle_ = circle; }

 signals:
  void fileChanged(const QString& file);

 private:
  QString sMainMapFile_;
  qint32 lMapRegion_ = 0;
  qint32 mousePtr_ = 0;
  qint32 TrackedLabelState_ = 1;
  double PoleDistance_ = 0, HalfPoleDistance_ = 0, PiValue_ = 0;
  mapctl::Location NorthPoleLocation_, EquatorWestLocation_;
  double MyPhgRange_ = 0;
  mapctl::Shape MyRangeCircle_;
};
