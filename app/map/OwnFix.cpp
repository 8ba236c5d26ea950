#include "map/OwnFix.h"

void OwnFix::SetValidFix(bool valid) {
  if (bValidFix == valid) return;
  bValidFix = valid;
  emit fixChanged();
}

void OwnFix::SetPosition(double lat, double lon) {
  if (currentLat == lat && currentLon == lon) return;
  currentLat = lat;
  currentLon = lon;
  emit fixChanged();
}
