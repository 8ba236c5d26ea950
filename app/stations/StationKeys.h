#pragma once
// Keys of the station tree.
//
// Roots: "My", "RF", "TCP", "FL". Folders: the source followed by "Positions",
// "Status", "Weather" or "Unknown"; "MyPosition" and "MyWeather" under "My".
// A station node: its folder key followed by the call, object name or packet
// text. A detail node: the station key, kDetailKeySeparator, then the
// detail's suffix ("Lat", "Path", "Received" ...). The separator is a
// character no name can hold (bus strings never carry it), so a station
// called "ABCLat" can never meet the "Lat" detail of station "ABC".

#include <QString>
#include <QStringList>

// The three report sources.
inline const QString kSourceRF = QStringLiteral("RF");
inline const QString kSourceTCP = QStringLiteral("TCP");
inline const QString kSourceFL = QStringLiteral("FL");
inline const QStringList kStationSources = {kSourceRF, kSourceTCP, kSourceFL};

inline constexpr QChar kDetailKeySeparator = QChar(u'\0');

inline const QString kFolderPositions = QStringLiteral("Positions");
inline const QString kFolderStatus = QStringLiteral("Status");
inline const QString kFolderWeather = QStringLiteral("Weather");
inline const QString kFolderUnknown = QStringLiteral("Unknown");

inline QString FolderKey(const QString& source, const QString& folder) { return source + folder; }

inline QString StationNodeKey(const QString& folderKey, const QString& name) {
  return folderKey + name;
}

inline QString DetailNodeKey(const QString& stationKey, const QString& suffix) {
  return stationKey + kDetailKeySeparator + suffix;
}

// A name that may become a station node: not empty, without the separator.
inline bool IsStationName(const QString& name) {
  return !name.isEmpty() && !name.contains(kDetailKeySeparator);
}
