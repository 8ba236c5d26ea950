// Pieces the direct call and event links share: libdbus set-up, where link
// sockets listen, and writing call arguments.
#pragma once

#include <dbus/dbus.h>

#include <QString>
#include <QVariant>

namespace kbus {

// Makes libdbus safe to use from several threads (once per process).
void InitLinkThreads();

// The folder a link's listening socket goes in.
QString LinkListenDirectory();

// Appends one call argument; false for a type calls never carry.
bool AppendLinkArgument(DBusMessageIter* it, const QVariant& v);

}  // namespace kbus
