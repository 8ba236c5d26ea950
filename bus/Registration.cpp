/*
 * Registers and unregisters a served class for per-user bus activation. Registering writes two
 * files under the user's data folder. One is an INI record describing the class, its interfaces
 * and its type library. The other is a bus service file whose Exec line starts the executable.
 * Unregistering removes both, and ParseServerCommandLine picks which of these a server's command
 * line asks for.
 */
#include "Registration.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace kbus {

ServerSwitch ParseServerCommandLine(const QString& commandLine) {
    for (qsizetype i = 0; i < commandLine.size(); ++i) {
        const QChar c = commandLine.at(i);
        // At each '-' or '/', the whole rest of the line must equal a switch, ignoring case: "app
        // -regserver" gives RegServer, while "-RegServer x" matches nothing and falls through to
        // Serve.
        if (c != QLatin1Char('-') && c != QLatin1Char('/')) continue;
        const QString rest = commandLine.mid(i + 1);
        if (rest.compare(QLatin1String("UnregServer"), Qt::CaseInsensitive) == 0) {
            return ServerSwitch::UnregServer;
        }
        if (rest.compare(QLatin1String("RegServer"), Qt::CaseInsensitive) == 0) {
            return ServerSwitch::RegServer;
        }
    }
    return ServerSwitch::Serve;
}

QString JoinArguments(const QStringList& arguments) {
    // Drops the first argument (the program) and joins the rest with spaces, unquoted, so an
    // argument with a space inside reads back as two.
    return arguments.mid(1).join(QLatin1Char(' '));
}

QString DataHome() {
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    // Used only when set and absolute; otherwise the home folder's .local/share is used.
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg)) return xdg;
    return QDir::homePath() + QLatin1String("/.local/share");
}

QString ServiceFilePath(const ClassIdentity& cls) {
    return DataHome() + QLatin1String("/dbus-1/services/") + cls.BusName() +
           QLatin1String(".service");
}

QString RegistrationRecordPath(const ClassIdentity& cls) {
    return DataHome() + QLatin1String("/Kestrova/classes/") + QLatin1String(cls.appName) +
           QLatin1String(".ini");
}

namespace {

bool WriteFile(const QString& path, const QString& text) {
    // Creates the parent folders first; QSaveFile writes aside and replaces the file only on
    // commit, so a short write, cancelled here, leaves any earlier file as it was.
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool RemoveFile(const QString& path) {
    // A file that is already absent counts as removed.
    return !QFileInfo::exists(path) || QFile::remove(path);
}

QString Record(const ClassIdentity& cls, const QString& executable) {
    const QString clsid = QLatin1String(cls.clsid);
    QString r;
    auto line = [&r](const QString& key, const QString& value) {
        r += key + QLatin1Char('=') + value + QLatin1Char('\n');
    };
    auto section = [&r](const QString& name) {
        // A blank line goes between sections, none before the first.
        if (!r.isEmpty()) r += QLatin1Char('\n');
        r += QLatin1Char('[') + name + QLatin1String("]\n");
    };
    section(QLatin1String("AppID"));
    line(QLatin1String("AppID"), QLatin1String(cls.appId));
    line(QLatin1String("Name"), QLatin1String(cls.appName));
    line(QLatin1String("Executable"), QLatin1String(cls.appName) + QLatin1String(".EXE"));
    section(QLatin1String("Class"));
    line(QLatin1String("CLSID"), clsid);
    line(QLatin1String("Description"), QLatin1String(cls.description));
    line(QLatin1String("AppID"), QLatin1String(cls.appId));
    line(QLatin1String("ProgID"), QLatin1String(cls.versionedProgId));
    line(QLatin1String("VersionIndependentProgID"), QLatin1String(cls.progId));
    line(QLatin1String("CurVer"), QLatin1String(cls.versionedProgId));
    line(QLatin1String("LocalServer32"), executable);
    line(QLatin1String("TypeLib"), QLatin1String(cls.typeLibId));
    line(QLatin1String("BusName"), cls.BusName());
    line(QLatin1String("ClassPath"), cls.ClassPath());
    section(QLatin1String("Interface"));
    line(QLatin1String("Name"), QLatin1String(cls.interfaceName));
    line(QLatin1String("IID"), QLatin1String(cls.interfaceId));
    line(QLatin1String("BusInterface"), cls.Interface());
    section(QLatin1String("EventInterface"));
    line(QLatin1String("Name"), QLatin1String(cls.eventInterfaceName));
    line(QLatin1String("IID"), QLatin1String(cls.eventInterfaceId));
    line(QLatin1String("BusInterface"), cls.EventInterface());
    section(QLatin1String("TypeLib"));
    line(QLatin1String("LIBID"), QLatin1String(cls.typeLibId));
    line(QLatin1String("Version"), QLatin1String(cls.typeLibVersion));
    line(QLatin1String("Name"), QLatin1String(cls.typeLibName));
    line(QLatin1String("HelpString"), QLatin1String(cls.typeLibHelp));
    return r;
}

// The bus reads Exec= as a shell-like command line, from a file in which a
// backslash starts an escape.
QString QuotedForExec(const QString& path) {
    static const QString plain = QStringLiteral(
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+,:@%");
    bool needed = false;
    for (QChar c : path) needed = needed || !plain.contains(c);
    // A path made only of these characters goes into Exec bare.
    if (!needed) return path;
    QString quoted;
    if (!path.contains(QLatin1Char('\''))) {
        // With no single quote inside, single quotes keep everything literal.
        quoted = QLatin1Char('\'') + path + QLatin1Char('\'');
    } else {
        for (QChar c : path) {
            if (c == QLatin1Char('"') || c == QLatin1Char('\\') || c == QLatin1Char('$') ||
                c == QLatin1Char('`')) {
                // Inside double quotes these four characters still have meaning, so each gets a
                // backslash.
                quoted += QLatin1Char('\\');
            }
            quoted += c;
        }
        quoted = QLatin1Char('"') + quoted + QLatin1Char('"');
    }
    // Every backslash is then doubled for the file's own escaping: "/a/it's $x" becomes "/a/it's
    // \$x" and is written as "/a/it's \\$x".
    return quoted.replace(QLatin1String("\\"), QLatin1String("\\\\"));
}

}  // namespace

bool RegisterServer(const ClassIdentity& cls, const QString& executable) {
    // Resolved to an absolute path, so both files name the executable independent of the working
    // folder.
    const QString exe = QFileInfo(executable).absoluteFilePath();
    const QString service = QLatin1String("[D-BUS Service]\nName=") + cls.BusName() +
                            QLatin1String("\nExec=") + QuotedForExec(exe) + QLatin1Char('\n');
    // The record first: a class the bus can start is always fully described.
    return WriteFile(RegistrationRecordPath(cls), Record(cls, exe)) &&
           WriteFile(ServiceFilePath(cls), service);
}

bool UnregisterServer(const ClassIdentity& cls) {
    // Each removal is kept in its own variable, so both run even when the first fails.
    const bool service = RemoveFile(ServiceFilePath(cls));
    const bool record = RemoveFile(RegistrationRecordPath(cls));
    return service && record;
}

}  // namespace kbus
