// The classes served on the bus, their identities, and the names and paths
// under which they are reached.
//
// A class's server owns the bus name of its ProgID ("Talvero.Aprsparser").
// Its class object lives at "/<class>" ("/Aprsparser") with the interface
// kClassObjectInterface; every object it creates lives at "/<class>/<n>" with
// the class's interface ("Talvero.IAprsparser") and kObjectInterface. A
// client's event sink for an object lives on the client's own connection and
// receives each event as a call of the event interface
// ("Talvero._IAprsparserEvents"), answered when the handler has returned.
//
// A client may reach the server past the bus daemon: the class object's
// PeerAddress names the server's own listening address, and the client's
// calls, its sinks and the events then use that direct connection. Objects
// are still created over the bus, which starts the server and tells the
// server when a client has gone. Asked over the bus, PeerAddress and
// CallAddress also give the caller a token; a direct connection or call link
// serves calls once its client has bound it to its bus name with that token
// (Bind), and then only on the objects that client created. An object
// answers no other client. The class object's CallAddress names the
// server's call link (CallLink.h), and a sink advised with AdviseAt gets its
// events on the client's event link (EventLink.h): both bypass the bus
// connections' own threads.
#pragma once

#include <QString>

namespace kbus {

struct ClassIdentity {
    const char* appName;           // "Talvero": program, and prefix of the interface names
    const char* className;         // "Aprsparser"
    const char* progId;            // version-independent ProgID, also the bus name
    const char* versionedProgId;   // "Talvero.Aprsparser.1"
    const char* clsid;
    const char* description;       // "Aprsparser Class"
    const char* interfaceName;     // "IAprsparser"
    const char* interfaceId;
    const char* eventInterfaceName;  // "_IAprsparserEvents"
    const char* eventInterfaceId;
    const char* typeLibId;
    const char* typeLibVersion;
    const char* typeLibName;
    const char* typeLibHelp;
    const char* appId;
    const char* methodsXml;        // introspection of the interface's methods
    const char* eventsXml;         // introspection of the event interface's members

    QString BusName() const { return QString::fromLatin1(progId); }
    QString ClassPath() const { return QLatin1Char('/') + QLatin1String(className); }
    QString Interface() const {
        return QLatin1String(appName) + QLatin1Char('.') + QLatin1String(interfaceName);
    }
    QString EventInterface() const {
        return QLatin1String(appName) + QLatin1Char('.') + QLatin1String(eventInterfaceName);
    }
    // The type library: the object's interfaces as introspection data.
    QString ObjectIntrospection() const;
    QString SinkIntrospection() const;
    QString ClassObjectIntrospection() const;
};

extern const ClassIdentity kAprsparserClass;
extern const ClassIdentity kDeviceClass;
// The outside weather-station service (WxStation.h).
extern const ClassIdentity kWxStationClass;

// By either ProgID or the CLSID; null when no class has that name.
const ClassIdentity* FindClass(const QString& name);

inline constexpr char kClassObjectInterface[] = "Kestrova.ClassObject";
inline constexpr char kObjectInterface[] = "Kestrova.Object";
inline constexpr char kSinkRootPath[] = "/KestrovaSink";

// D-Bus error names.
inline constexpr char kErrorFailed[] = "org.freedesktop.DBus.Error.Failed";
inline constexpr char kErrorServerStopping[] = "Kestrova.Error.ServerStopping";
// A call on an object that another client created.
inline constexpr char kErrorNotHeld[] = "Kestrova.Error.ObjectNotHeld";

}  // namespace kbus
