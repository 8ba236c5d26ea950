/*
 * Reads data files whole through the shared regular-file reader, and finds the folder of an npm
 * data package by trying candidate folders in order with the caller's test: folders near the
 * running program first, then the npm folder set when the program is built.
 */
#include "DataFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <string>

#ifndef KESTROVA_NPM_DIR
// Empty unless the build defines it, so by default only the folders relative to the program are
// tried.
#define KESTROVA_NPM_DIR ""
#endif

namespace mapctl {

QByteArray readRegularFile(const QString& path, quint64 maxBytes, kcommon::FileReadFailure* failure)
{
    std::string bytes;
    const kcommon::FileReadFailure result =
        kcommon::ReadRegularFile(QFile::encodeName(path).toStdString(), static_cast<std::uint64_t>(maxBytes), bytes);
    if (failure)
        *failure = result;
    // Any failure gives an empty array, so without failure a caller cannot tell an empty file from
    // one that was not read.
    if (result != kcommon::FileReadFailure::None)
        return QByteArray();
    return QByteArray::fromStdString(bytes);
}

QString findNpmFolder(const QStringList& below, const QString& package, const std::function<bool(const QString&)>& has)
{
    QStringList candidates;
    if (QCoreApplication::instance()) {
        QDir dir(QCoreApplication::applicationDirPath());
        // up runs from 0 to 4, covering the program's folder and at most four folders above it,
        // and stops early at the root.
        for (int up = 0; up < 5; ++up) {
            for (const QString& sub : below)
                candidates << dir.filePath(sub);
            if (!dir.cdUp())
                break;
        }
    }
    const QString npm = QString::fromUtf8(KESTROVA_NPM_DIR);
    if (!npm.isEmpty())
        candidates << (package.isEmpty() ? npm : npm + QLatin1Char('/') + package);
    for (const QString& c : candidates)
        if (has(c))
            return QDir::cleanPath(c);
    return QString();
}

}  // namespace mapctl
