/*
 * Set emits changed only when a flag really flips, so ClearAll emits once for each link that was
 * up.
 */
#include "map/LinkState.h"

void LinkState::Set(bool& flag, bool on) {
  if (flag == on) return;
  flag = on;
  emit changed();
}

void LinkState::ClearAll() {
  SetSerialConnected(false);
  SetSocketConnected(false);
  SetServerConnected(false);
  SetGpsConnected(false);
  SetWxConnected(false);
  SetLoginSent(false);
}
