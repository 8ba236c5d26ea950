#pragma once

#include "RegularFile.h"

#include <QByteArray>
#include <QString>

namespace mapctl {

// A data file read whole through the one checked open: only a regular file,
// without waiting, and no more than `maxBytes`. Empty when it was not read;
// `failure` (when given) then says why.
QByteArray readRegularFile(const QString& path, quint64 maxBytes, kcommon::FileReadFailure* failure = nullptr);

}  // namespace mapctl
