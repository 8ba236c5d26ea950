#pragma once

#include <QString>
#include <QVector>

#include "Basemap.h"

namespace mapctl {

// Lakes, rivers and first-level boundaries (states, provinces) from the
// GSHHG binned files of Debian's gmt-gshhg packages, in degrees (x =
// longitude in -180..180, y = latitude), one piece per file bin and kind.
struct ShoreLines {
    QVector<Basemap::Piece> lakes;       // closed lake rings (islands in lakes as holes), odd-even filled
    QVector<Basemap::Piece> lakeShores;  // every lake and lake-island shore line
    QVector<Basemap::Piece> rivers;      // permanent rivers (GSHHG river levels 1 to 4)
    QVector<Basemap::Piece> provinces;   // state and province boundaries
};

// The folder of the binned files: $KESTROVA_GSHHG_DIR when set, else the
// Debian folder; empty when neither holds them.
QString shoreDataFolder();
// True when the library was built with a reader for the files.
bool shoreReaderAvailable();
// Reads the files of one resolution ('c' crude, 'l' low, 'i' intermediate)
// from the folder; false (with `out` left empty) when they are missing or
// not readable.
bool readShoreLines(const QString& folder, char resolution, ShoreLines& out);

}  // namespace mapctl
