/*
 * Keeps the registered window lookup; without one, MainMessagingWindow returns null.
 */
#include "messaging/MessagingWindow.h"

namespace {

MessagingWindow* (*gLookup)() = nullptr;

}  // namespace

MessagingWindow* MainMessagingWindow() { return gLookup ? gLookup() : nullptr; }

void SetMainWindowLookup(MessagingWindow* (*lookup)()) { gLookup = lookup; }
