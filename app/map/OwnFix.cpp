/*
 * Stores the own GPS fix state; the setters only assign, and they emit no signal.
 */
#include "map/OwnFix.h"

void OwnFix::SetValidFix(bool valid) { bValidFix_ = valid; }

void OwnFix::SetSameLatLon(bool same) { bSameLatLon_ = same; }

void OwnFix::SetPosition(double lat, double lon) {
  currentLat_ = lat;
  currentLon_ = lon;
}
