#pragma once
// The multi-line summary of one station, used as its map pushpin's note.

#include <QString>

#include "StationStore.h"

// Lines joined by CR LF; the first begins with the source. A missing record
// or key gives empty pieces; nothing fails.
QString StationInfoText(const StationStore& stations, const QString& source,
                        const QString& call);
