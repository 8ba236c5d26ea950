#include "map/LinkState.h"

void LinkState::Set(bool& flag, bool on) {
  if (flag == on) return;
  flag = on;
  emit changed();
}
