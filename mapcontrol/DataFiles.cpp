#include "DataFiles.h"

#include <QFile>

#include <string>

namespace mapctl {

QByteArray readRegularFile(const QString& path, quint64 maxBytes, kcommon::FileReadFailure* failure)
{
    std::string bytes;
    const kcommon::FileReadFailure result =
        kcommon::ReadRegularFile(QFile::encodeName(path).toStdString(), static_cast<std::uint64_t>(maxBytes), bytes);
    if (failure)
        *failure = result;
    if (result != kcommon::FileReadFailure::None)
        return QByteArray();
    return QByteArray::fromStdString(bytes);
}

}  // namespace mapctl
