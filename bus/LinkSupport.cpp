#include "LinkSupport.h"

#include <QDir>
#include <QFileInfo>

namespace kbus {

void InitLinkThreads() {
    static const bool done = dbus_threads_init_default() != 0;
    (void)done;
}

QString LinkListenDirectory() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo(runtime).isDir() ? runtime : QDir::tempPath();
}

bool AppendLinkArgument(DBusMessageIter* it, const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::QString: {
        const QByteArray bytes = v.toString().toUtf8();
        const char* text = bytes.constData();
        return dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &text);
    }
    case QMetaType::Double: {
        const double d = v.toDouble();
        return dbus_message_iter_append_basic(it, DBUS_TYPE_DOUBLE, &d);
    }
    case QMetaType::Int: {
        const dbus_int32_t i = v.toInt();
        return dbus_message_iter_append_basic(it, DBUS_TYPE_INT32, &i);
    }
    case QMetaType::Short: {
        const dbus_int16_t n = static_cast<dbus_int16_t>(v.toInt());
        return dbus_message_iter_append_basic(it, DBUS_TYPE_INT16, &n);
    }
    case QMetaType::UInt: {
        const dbus_uint32_t u = v.toUInt();
        return dbus_message_iter_append_basic(it, DBUS_TYPE_UINT32, &u);
    }
    case QMetaType::Bool: {
        const dbus_bool_t b = v.toBool();
        return dbus_message_iter_append_basic(it, DBUS_TYPE_BOOLEAN, &b);
    }
    default:
        return false;
    }
}

}  // namespace kbus
