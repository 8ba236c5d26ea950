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

  QString sMainMapFile;
  qint32 lMapRegion = 0;
  qint32 mousePtr = 0;
  qint32 TrackedLabelState = 1;
  double PoleDistance = 0, HalfPoleDistance = 0, PiValue = 0;
  mapctl::Location NorthPoleLocation, EquatorWestLocation;
  double MyPhgRange = 0;  // own PHG range, miles
  mapctl::Shape MyRangeCircle;

  // The map now belongs to this file ("" for a new map).
  void SetMainMapFile(const QString& file);

 signals:
  void fileChanged(const QString& file);
};
