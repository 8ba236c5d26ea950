// The server programs' command line and class registration.
//
// Registering writes the bus's activation file for the class
// ($XDG_DATA_HOME/dbus-1/services/<bus name>.service, whose Exec= is the
// program's absolute path) and a registration record holding the class's
// identities ($XDG_DATA_HOME/Kestrova/classes/<program>.ini). Unregistering
// removes both. XDG_DATA_HOME defaults to ~/.local/share.
#pragma once

#include <QString>
#include <QStringList>

#include "Classes.h"

namespace kbus {

enum class ServerSwitch { Serve, RegServer, UnregServer };

// Searches the command line for "-" or "/" and compares the whole rest of
// the line after it, in any letter case, with "UnregServer", then with
// "RegServer"; on no match searches on from there.
ServerSwitch ParseServerCommandLine(const QString& commandLine);

// The program's arguments after its name, joined by blanks.
QString JoinArguments(const QStringList& arguments);

QString DataHome();
QString ServiceFilePath(const ClassIdentity& cls);
QString RegistrationRecordPath(const ClassIdentity& cls);

// True on success.
bool RegisterServer(const ClassIdentity& cls, const QString& executable);
bool UnregisterServer(const ClassIdentity& cls);

}  // namespace kbus
