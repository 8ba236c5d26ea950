#pragma once
// The map as a document: the file it came from, its region, the map pointer
// kept across a pick, the tracked stations' label state, the coordinate
// references and the own range. The map commands set it; the window hears
// `fileChanged` (its caption follows the file).

#include <MapControl.h>

#include <QObject>
#include <QString>

#include "map/MapCoordinates.h"

class MapDocumentState : public QObject {
  Q_OBJECT
 public:
  MapDocumentState() = default;

  const QString& sMainMapFile() const { return sMainMapFile_; }
  qint32 lMapRegion() const { return lMapRegion_; }
  qint32 mousePtr() const { return mousePtr_; }
  qint32 TrackedLabelState() const { return TrackedLabelState_; }
  // What turns a map point back into latitude and longitude.
  const MapReference& Reference() const { return Reference_; }
  double PoleDistance() const { return Reference_.dPoleDistance; }
  double HalfPoleDistance() const { return Reference_.dHalfPoleDistance; }
  double MyPhgRange() const { return MyPhgRange_; }  // own PHG range, miles
  mapctl::Shape MyRangeCircle() const { return MyRangeCircle_; }

  // The map now belongs to this file ("" for a new map).
  void SetMainMapFile(const QString& file);
  void SetMapRegion(qint32 region) { lMapRegion_ = region; }
  void SetMousePtr(qint32 pointer) { mousePtr_ = pointer; }
  void SetTrackedLabelState(qint32 state) { TrackedLabelState_ = state; }
  void SetReference(const MapReference& reference) { Reference_ = reference; }
  void SetMyPhgRange(double miles) { MyPhgRange_ = miles; }
  void SetMyRangeCircle(const mapctl::Shape& circle) { MyRangeCircle_ = circle; }

 signals:
  void fileChanged(const QString& file);

 private:
  QString sMainMapFile_;
  qint32 lMapRegion_ = 0;
  qint32 mousePtr_ = 0;
  qint32 TrackedLabelState_ = 1;
  MapReference Reference_;
  double MyPhgRange_ = 0;
  mapctl::Shape MyRangeCircle_;
};
