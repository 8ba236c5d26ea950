#include "Strings.h"

#include <QByteArray>

#include "Utf8.h"

namespace kbus {

QString FromBytes(std::string_view bytes) {
    // A D-Bus string holds no NUL: the text ends there, as a C string would.
    bytes = bytes.substr(0, bytes.find('\0'));
    const auto size = static_cast<qsizetype>(bytes.size());
    if (IsValidUtf8(bytes)) return QString::fromUtf8(bytes.data(), size);
    return QString::fromLatin1(bytes.data(), size);
}

std::string ToBytes(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

}  // namespace kbus
