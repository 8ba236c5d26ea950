#pragma once

#include "RegularFile.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace mapctl {

// A data file read whole through the one checked open: only a regular file,
// without waiting, and no more than `maxBytes`. Empty when it was not read;
// `failure` (when given) then says why.
QByteArray readRegularFile(const QString& path, quint64 maxBytes, kcommon::FileReadFailure* failure = nullptr);

// The first folder that `has` accepts among the places the npm data packages
// lie: each of `below` under the program's folder, then under each of up to
// four folders above it, and last `package` in the source tree's npm folder
// (the folder itself when `package` is empty). Empty when none has it.
QString findNpmFolder(const QStringList& below, const QString& package, const std::function<bool(const QString&)>& has);

}  // namespace mapctl
