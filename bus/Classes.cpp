/*
 * Defines the identities of the served classes and builds D-Bus introspection XML from them. Each
 * ClassIdentity holds a class's names, ids and its method and event XML. FindClass selects a class
 * by program id, versioned program id or class id. The introspection methods wrap member XML in
 * interface elements: the class interface and the common object interface for objects, the event
 * interface for sinks, and the class object interface for class objects.
 */
#include "Classes.h"

#include <string>

#include "EventCodec.h"
#include "Methods.h"

namespace kbus {

namespace {

// Built once on first use and kept static, so the returned pointer stays valid for the rest of the
// program.
const char* AprsparserMethodsXml() {
    static const std::string xml = KBUS_METHODS_XML(KESTROVA_APRSPARSER_METHODS);
    return xml.c_str();
}

const char* DeviceMethodsXml() {
    static const std::string xml = KBUS_METHODS_XML(KESTROVA_DEVICE_METHODS);
    return xml.c_str();
}

// Members of the common object interface, which every served object has alongside its class's own
// interface.
const char kObjectMethods[] = R"(
    <method name="Advise">
      <arg name="sink" type="o" direction="in"/>
      <arg name="cookie" type="u" direction="out"/>
    </method>
    <method name="AdviseAt">
      <arg name="sink" type="o" direction="in"/>
      <arg name="eventAddress" type="s" direction="in"/>
      <arg name="cookie" type="u" direction="out"/>
    </method>
    <method name="Unadvise">
      <arg name="cookie" type="u" direction="in"/>
    </method>
    <method name="Release"/>
)";

// Bind, taking owner and token strings, is the call a call link must make before any other.
const char kClassObjectMethods[] = R"(
    <method name="CreateInstance">
      <arg name="object" type="o" direction="out"/>
    </method>
    <method name="LockServer">
      <arg name="fLock" type="b" direction="in"/>
    </method>
    <method name="PeerAddress">
      <arg name="address" type="s" direction="out"/>
      <arg name="token" type="s" direction="out"/>
    </method>
    <method name="CallAddress">
      <arg name="address" type="s" direction="out"/>
      <arg name="token" type="s" direction="out"/>
    </method>
    <method name="Bind">
      <arg name="owner" type="s" direction="in"/>
      <arg name="token" type="s" direction="in"/>
    </method>
)";

// `name` and `members` are inserted as they stand, without escaping.
QString InterfaceXml(const QString& name, const char* members) {
    return QStringLiteral("  <interface name=\"%1\">").arg(name) + QLatin1String(members) +
           QStringLiteral("  </interface>\n");
}

}  // namespace

// Fields follow ClassIdentity's order; the last two are the class's method and event XML.
const ClassIdentity kAprsparserClass{
    "Talvero",
    "Aprsparser",
    "Talvero.Aprsparser",
    "Talvero.Aprsparser.1",
    "{0C1EBCEE-75ED-42BA-B80B-583A90E7CED6}",
    "Aprsparser Class",
    "IAprsparser",
    "{F8F16365-1E1D-437D-A313-605E28211A2F}",
    "_IAprsparserEvents",
    "{96EF1A0D-20F2-41A1-B7BC-0DAAB7485EC7}",
    "{90DDECD6-779B-40D0-B0F3-D4E29C98C078}",
    "1.0",
    "TALVEROLib",
    "Talvero 1.0 Type Library",
    "{AEC797CE-9D34-4F21-8CDA-7200FE10841D}",
    AprsparserMethodsXml(),
    AprsparserEventsXml(),
};

const ClassIdentity kDeviceClass{
    "Nimbrel",
    "Device",
    "Nimbrel.Device",
    "Nimbrel.Device.1",
    "{4000322E-7C5C-490B-833C-F38C1CD5A8EB}",
    "Device Class",
    "IDevice",
    "{4D8D1F1E-6CC7-4361-96B2-984465BDA40C}",
    "_IDeviceEvents",
    "{4B08E89D-86DE-41BB-A814-3B8E616F39DB}",
    "{C8FC8934-6287-487F-873B-F3074C3FE217}",
    "1.0",
    "NIMBRELLib",
    "Nimbrel 1.0 Type Library",
    "{0406E7A0-91B0-4692-A4A5-DC161BEF290D}",
    DeviceMethodsXml(),
    DeviceEventsXml(),
};

// Program ids match exactly, while the class id matches in any letter case. Returns null when no
// class matches.
const ClassIdentity* FindClass(const QString& name) {
    for (const ClassIdentity* c : {&kAprsparserClass, &kDeviceClass, &kWxStationClass}) {
        if (name == QLatin1String(c->progId) || name == QLatin1String(c->versionedProgId) ||
            name.compare(QLatin1String(c->clsid), Qt::CaseInsensitive) == 0) {
            return c;
        }
    }
    return nullptr;
}

// An object exposes both its class interface and the common object interface.
QString ClassIdentity::ObjectIntrospection() const {
    return InterfaceXml(Interface(), methodsXml) +
           InterfaceXml(QString::fromLatin1(kObjectInterface), kObjectMethods);
}

QString ClassIdentity::SinkIntrospection() const {
    return InterfaceXml(EventInterface(), eventsXml);
}

QString ClassIdentity::ClassObjectIntrospection() const {
    return InterfaceXml(QString::fromLatin1(kClassObjectInterface), kClassObjectMethods);
}

}  // namespace kbus
