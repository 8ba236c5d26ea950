// Text at the bus boundary. The engine works on bytes; a D-Bus string must be
// valid UTF-8. A byte string that is valid UTF-8 passes as it is, any other
// is read byte for byte as Latin-1, so no byte is lost. A NUL byte ends the
// text.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace kbus {

QString FromBytes(std::string_view bytes);

// Text from a client: UTF-8.
std::string ToBytes(const QString& text);

}  // namespace kbus
