#pragma once
// The in-memory settings of the main program and the procedures that load
// them from the store at start-up and save them at exit.
//
// Loaders and savers use CurrentSettingsStore() (SettingsStore.h) and the
// dialog variables of DialogVars.h. They run on the user-interface thread.

#include "core/DialogVars.h"
#include "core/SettingsOrderedMap.h"

#include <QString>
#include <QStringList>
#include <optional>

// Configuration texts, key = setting name; filled by LoadSettings with the
// keys of AppSettingsKeys() in that order.
extern StringTable AppSettings;
// Entries used in the APRS-IS dialog (key and value the same text).
extern StringTable ServerHistory;
extern StringTable PortHistory;
extern StringTable FilterHistory;
// Filter texts per source, key = setting name ("rfFilterCall" ...).
extern BySource<StringTable> FilterTexts;
// Tracked calls per source; key and value are the call, trimmed and upper-cased.
extern BySource<StringTable> TrackedStations;
// Per source: call -> the station's track is shown.
extern BySource<OrderedMap<bool>> TrackVisible;

// A setting key with the text the reader gives when it was never written.
struct SettingDefault {
  QString key;
  QString defaultText;
};

// The 46 keys of AppSettings with their defaults, in load order.
const QList<SettingDefault>& AppSettingsKeys();
// The default of "Dest": major version, minor version and revision digits.
QString DefaultDestination();
// The form of a call in TrackedStations.
QString TrackedCall(const QString& call);
// The setting as a whole-number list index; nullopt for anything else.
std::optional<int> ListIndex(const char* key);

// List files in the program folder.
inline const QString kServersFile = QStringLiteral("servers.txt");
inline const QString kPortsFile = QStringLiteral("ports.txt");
inline const QString kFiltersFile = QStringLiteral("filters.txt");

// Keys that start-up and shutdown read and write themselves, with their
// defaults: "WindowSplit" 2000, "MainLeft"/"MainTop" 1000, "MainWidth"/
// "MainHeight" 6500 (single precision, twips); "ShowTreeView" True;
// "Region" 100 (Long); "TrackStationPosition" True. With none of the four
// window keys stored the window is fitted to the screen instead, and with no
// "WindowSplit" the tree gets the width its roots need.
namespace layoutkeys {
inline const QString WindowSplit = QStringLiteral("WindowSplit");
inline const QString ShowTreeView = QStringLiteral("ShowTreeView");
inline const QString MainLeft = QStringLiteral("MainLeft");
inline const QString MainTop = QStringLiteral("MainTop");
inline const QString MainWidth = QStringLiteral("MainWidth");
inline const QString MainHeight = QStringLiteral("MainHeight");
inline const QString Region = QStringLiteral("Region");
inline const QString TrackStationPosition = QStringLiteral("TrackStationPosition");
}  // namespace layoutkeys

// Loaders and savers. Unless noted, a stored value that does not convert or a
// store that cannot be written throws RuntimeError to the caller; the
// variables not yet reached keep their values. A value that does not convert
// is named on standard error.
void LoadSettings();              // never throws
void SaveSettings();              // ends silently on a failure
void LoadServerSettings();        // ends silently on a failure
void SaveServerSettings();        // ends silently on a failure
void LoadCommSettings();
void SaveCommSettings();
void LoadGpsSettings();
void SaveGpsSettings();
void LoadFilterSettings();
void SaveFilterSettings();        // ends silently on a failure
void LoadUnknownSettings();
void SaveUnknownSettings();
void LoadTrackedStations();       // a call repeated in a list throws kErrDuplicateKey
void SaveTrackedStations();       // empties TrackedStations
void LoadFileLoadSettings();
void SaveFileLoadSettings();

// The groups whose loader ran to its end since the last
// ForgetLoadedSettingsGroups(); shutdown saves only those, so a group that
// start-up never reached keeps its stored values.
enum class SettingsGroup { App, Server, Comm, Gps, Filter, Unknown, Tracked, FileLoad };
bool SettingsGroupLoaded(SettingsGroup group);
void ForgetLoadedSettingsGroups();

// Stores a group the operator has just confirmed in its dialog (App: the
// settings dialog; Comm, Gps, Server: the link dialogs) at once, as its saver
// at exit would, so a crash does not lose it. A group that start-up did not
// load is left alone; a failure is named on stderr. Never throws.
void StoreConfirmedSettings(SettingsGroup group);

// History list files: one entry per line, the text before the first ":".
void LoadHistoryFile(StringTable& table, const QString& path);
// Writes the table's keys, one per line; an empty table, or a file that was
// there but could not be read, leaves the file alone.
void SaveHistoryFile(const StringTable& table, const QString& path);

// The stored form of a tracked list: the calls joined by single blanks.
QString TrackedListText(const StringTable& calls);
// Fills the table from the stored form (emptied first); throws
// kErrDuplicateKey for a repeated call, leaving the calls before it.
void ParseTrackedList(const QString& text, StringTable& calls);
