/*
 * Stores a new unread count and emits it only when it changes.
 */
#include "messaging/MessageLists.h"

void MessageLists::SetUnreadMessageCount(qint16 n) {
  if (UnreadMessageCount == n) return;
  UnreadMessageCount = n;
  emit unreadChanged(n);
}
