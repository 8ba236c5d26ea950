/*
 * Holds the in-memory settings tables and loads and saves them group by group through the settings
 * store. Most groups are described by a list of Bindings, each pairing a stored key with a dialog
 * variable and its default. One list therefore serves both the loader and the saver, and keys are
 * read and written in the same order. Loaders record their group in loadedGroups when they finish,
 * and StoreConfirmedSettings stores only recorded groups, so a group start-up never read keeps its
 * stored values. Savers write key by key and then call FlushSettings; the history lists live in
 * their own files in the program folder.
 */
#include "core/Settings.h"

#include "core/RuntimeError.h"
#include "core/SaveFailures.h"
#include "core/SettingsConvert.h"
#include "core/SettingsStore.h"
#include "core/TextFile.h"
#include "CaughtFailure.h"

#include <QSet>

#include <cstdio>
#include <type_traits>
#include <utility>
#include <variant>

#ifndef KESTROVA_VERSION_MAJOR
// Fallback version numbers for a build that defines none; DefaultDestination joins them, so 4, 4
// and 0 give "440".
#define KESTROVA_VERSION_MAJOR 4
#define KESTROVA_VERSION_MINOR 4
#define KESTROVA_VERSION_PATCH 0
#endif

StringTable AppSettings;
StringTable ServerHistory;
StringTable PortHistory;
StringTable FilterHistory;
BySource<StringTable> FilterTexts;
BySource<StringTable> TrackedStations;
BySource<OrderedMap<bool>> TrackVisible;

namespace {

// History files are split on this delimiter, and only the text before it is kept as an entry.
const QString kListDelimiter = QStringLiteral(":");
// The order of every per-source loop; the lower-case forms prefix the filter keys and the names go
// into the tracked-list keys.
const QStringList kSources = {QStringLiteral("RF"), QStringLiteral("TCP"), QStringLiteral("FL")};

// One stored key bound to the variable it loads into, with its default.
struct Binding {
  QString key;
  // The variant alternative chooses both the reader and the writer for the variable; the pair's
  // second member is passed to the reader as the default for an absent key.
  std::variant<std::pair<QString*, QString>, std::pair<bool*, bool>, std::pair<qint16*, qint16>,
               std::pair<qint32*, qint32>>
      target;
};

// An omitted default is the empty text.
Binding Text(const char* key, QString& var, const char* def = "") {
  return {QString::fromLatin1(key), std::pair<QString*, QString>(&var, QString::fromLatin1(def))};
}
Binding Bool(const char* key, bool& var, bool def) {
  return {QString::fromLatin1(key), std::pair<bool*, bool>(&var, def)};
}
Binding Int(const char* key, qint16& var, qint16 def) {
  return {QString::fromLatin1(key), std::pair<qint16*, qint16>(&var, def)};
}
Binding Long(const char* key, qint32& var, qint32 def) {
  return {QString::fromLatin1(key), std::pair<qint32*, qint32>(&var, def)};
}

void Load(const Binding& b) {
  std::visit(
      [&](const auto& t) {
        using V = std::decay_t<decltype(*t.first)>;
        // Dispatch happens at compile time on the variable's type; qint32 falls through to the
        // last branch and is read with GetLongSetting.
        if constexpr (std::is_same_v<V, QString>)
          *t.first = GetSetting(b.key, t.second);
        else if constexpr (std::is_same_v<V, bool>)
          *t.first = GetBooleanSetting(b.key, t.second);
        else if constexpr (std::is_same_v<V, qint16>)
          *t.first = GetIntegerSetting(b.key, t.second);
        else
          *t.first = GetLongSetting(b.key, t.second);
      },
      b.target);
}

void Save(const Binding& b) {
  std::visit(
      [&](const auto& t) {
        using V = std::decay_t<decltype(*t.first)>;
        // Both integer widths are written by SaveNumberSetting.
        if constexpr (std::is_same_v<V, QString>)
          SaveSetting(b.key, *t.first);
        else if constexpr (std::is_same_v<V, bool>)
          SaveBooleanSetting(b.key, *t.first);
        else
          SaveNumberSetting(b.key, *t.first);
      },
      b.target);
}

void LoadAll(const QList<Binding>& bindings) {
  for (const Binding& b : bindings) Load(b);
}
void SaveAll(const QList<Binding>& bindings) {
  for (const Binding& b : bindings) Save(b);
}

QList<Binding> ServerBindings() {
  auto& v = vars::frmTcp;
  // The order of this list is the order the keys are read and written.
  return {Text("PrimaryServer", v.sServerAddress),     Long("PrimaryPort", v.iServerPort, -1),
          Text("PrimaryFilter", v.sServerFilter),      Bool("ServerBeacon", v.bServerBeacon, true),
          Bool("AddTCPSymbol", v.bAddTCPSymbol, true), Bool("ReconnectServer", v.bReconnectServer, false),
          Int("ReconnectAttempt", v.iReconnectAttempt, 0), Text("BackupServer", v.sBackupServer),
          Long("BackupPort", v.iBackupPort, -1),       Text("BackupFilter", v.sBackupFilter),
          Bool("BackupBeacon", v.bBackupBeacon, false), Bool("AutoTCP", v.bAutoTCP, false)};
}

QList<Binding> CommBindings() {
  auto& v = vars::commDialog;
  // SaveCommSettings addresses these entries by position, so inserting or reordering entries here
  // changes what it writes.
  return {Bool("ConnectSocket", v.bConnectSocket, false),
          Text("SerialPort", v.sSerialPort),
          Int("BaudIndex", v.iBaudListIndex, 0),
          Int("SentenceIndex", v.iSentenceIndex, 0),
          Int("UpdateRateIndex", v.iUpdateRateIndex, 0),
          Long("LastBaudRate", v.lLastBaudRate, 0),
          Bool("AddRFSymbol", v.bAddRFSymbol, true),
          Bool("TncGps", v.bTncGps, false),
          Bool("SerialAutoConnect", v.bAutoConnect, false),
          Bool("AutoConnectType", v.bAutoSerialPort, true),
          Text("SocketAddress", v.sSocketAddress),
          Long("SocketPort", v.iSocketPort, 0)};
}

QList<Binding> GpsBindings() {
  auto& v = vars::frmGps;
  // "BaudIndex" is also a key in CommBindings. Whichever group saves last decides the stored
  // value, which is why StoreConfirmedSettings saves Gps after Comm.
  return {Text("GPSPort", v.sGPSPort), Int("BaudIndex", v.iGPSBaud, 2), Long("GPSBaud", v.lGPSBaud, 4800),
          Bool("TrackGPS", v.bTrackGpsPosition, true), Bool("AutoGPS", v.bAutoGPS, false)};
}

QList<Binding> FilterFlagBindings() {
  auto& v = vars::frmFilter;
  return {Bool("rfFilterOn", v.bRFFilterOn, false),   Bool("rfTracked", v.bRFTracked, true),
          Bool("rfFilterApply", v.bRFFilterApply, false), Bool("tcpFilterOn", v.bTCPFilterOn, false),
          Bool("tcpTracked", v.bTCPTracked, true),    Bool("tcpFilterApply", v.bTCPFilterApply, false),
          Bool("flFilterOn", v.bFLFilterOn, false),   Bool("flTracked", v.bFLTracked, true),
          Bool("flFilterApply", v.bFLFilterApply, false)};
}

QList<Binding> UnknownBindings() {
  auto& v = vars::frmMain;
  return {Bool("ShowRFUnknown", v.ShowRFUnknown, false), Bool("ShowTCPUnknown", v.ShowTCPUnknown, false),
          Bool("ShowFLUnknown", v.ShowFLUnknown, false)};
}

Binding ShowTrackLineBinding() { return Bool("ShowTrackLine", vars::frmMain.bShowTrackLine, true); }

QList<Binding> FileLoadBindings() {
  auto& v = vars::frmImport;
  return {Int("FLDelay", v.iFLDelay, 0), Bool("FLAdd", v.bFLAdd, true), Bool("FLShow", v.bFLShow, true)};
}

// The filter text keys of one source: "rfFilterCall" ... "rfFilterLon".
QStringList FilterTextKeys(const QString& source) {
  // E.g. "RF" gives the six keys "rfFilterCall" through "rfFilterLon".
  const QString prefix = source.toLower();
  QStringList keys;
  for (const char* name : {"FilterCall", "FilterReject", "FilterDest", "FilterRange", "FilterLat", "FilterLon"})
    keys.append(prefix + QLatin1String(name));
  return keys;
}

// E.g. "TCP" gives "TrackedTCPStations".
QString TrackedKey(const QString& source) { return QStringLiteral("Tracked%1Stations").arg(source); }

void ReportSaveFailure(const char* what, const RuntimeError& e) {
  // Called from catch blocks, so a failed save ends with this one line instead of an exception
  // reaching the caller.
  std::fprintf(stderr, "Kestrova: %s not saved: %s\n", what, e.what());
}

}  // namespace

const QList<SettingDefault>& AppSettingsKeys() {
  // Built once on first use; the table's row order is the load order of AppSettings.
  static const QList<SettingDefault> keys = [] {
    const char* const table[][2] = {
        {"Call", ""},           {"Dest", nullptr},      {"Path", "WIDE2-2"},    {"Symbol", "-1"},
        {"ShowRFNames", "1"},   {"ShowTCPNames", "1"},  {"All", "0"},           {"PositionInt", "-1"},
        {"WeatherInt", "-1"},   {"Lat", ""},            {"Lon", ""},            {"Alt", ""},
        {"Speed", ""},          {"Course", ""},         {"Power", ""},          {"Height", ""},
        {"Gain", ""},           {"Directivity", ""},    {"Comment", ""},        {"WindDir", ""},
        {"WindSpeed", ""},      {"Gust", ""},           {"Temperature", ""},    {"Rain1", ""},
        {"Rain24", ""},         {"Rain12", ""},         {"Humidity", ""},       {"Pressure", ""},
        {"ReceiveBulletin", "True"}, {"MatchSSID", "True"}, {"PlayAll", "True"}, {"PlayTrack", "True"},
        {"MessageSubnet", ""},  {"WaveFile", ""},       {"TrackWaveFile", ""},  {"DefaultMap", ""},
        {"TNCLog", ""},         {"TCPLog", ""},         {"LogTcpData", "True"}, {"TrackLineSize", "1"},
        {"TrackLineStyle", "1"}, {"MobileColor", "1"},  {"Tactical", ""},       {"BeaconTactical", "False"},
        {"DestLat", ""},        {"DestLon", ""}};
    QList<SettingDefault> list;
    for (const auto& row : table)
      list.append({QString::fromLatin1(row[0]),
                   row[1] ? QString::fromLatin1(row[1]) : DefaultDestination()});
    return list;
  }();
  return keys;
}

QString DefaultDestination() {
  // The parts are concatenated without separators, so a two-digit part just lengthens the text.
  return QString::number(KESTROVA_VERSION_MAJOR) + QString::number(KESTROVA_VERSION_MINOR) +
         QString::number(KESTROVA_VERSION_PATCH);
}

// E.g. " n0call " becomes "N0CALL"; an all-blank input gives the empty text, which callers skip.
QString TrackedCall(const QString& call) { return call.trimmed().toUpper(); }

// --- group A ---------------------------------------------------------------

namespace {
// Process-wide record of the groups whose loader finished, read by StoreConfirmedSettings.
QSet<SettingsGroup> loadedGroups;
// Marks a group loaded when the loader's body returns.
template <class F>
void Loading(SettingsGroup group, F&& body) {
  // The group is recorded only after body returns, so a throwing body leaves it unrecorded and its
  // stored values untouched.
  body();
  loadedGroups.insert(group);
}
}  // namespace

bool SettingsGroupLoaded(SettingsGroup group) { return loadedGroups.contains(group); }
void ForgetLoadedSettingsGroups() { loadedGroups.clear(); }

void StoreConfirmedSettings(SettingsGroup group) {
  // An unloaded group would write its variables' unread values over what is stored, so it is
  // skipped.
  if (!SettingsGroupLoaded(group)) return;
  try {
    switch (group) {
      case SettingsGroup::App: SaveSettings(); break;
      case SettingsGroup::Server: SaveServerSettings(); break;
      case SettingsGroup::Comm: {
        DeferSettingsFlush once;  // one replacement of the file for both
        SaveCommSettings();
        // "BaudIndex" is shared; the GPS dialog's index is the one stored.
        if (SettingsGroupLoaded(SettingsGroup::Gps)) SaveGpsSettings();
        // Reached only when both savers succeed; a throw goes to the catch below instead.
        once.Finish();
        break;
      }
      case SettingsGroup::Gps: SaveGpsSettings(); break;
      // The remaining groups are not stored by this function.
      default: break;
    }
  } catch (const RuntimeError& e) {
    // SaveSettings and SaveServerSettings catch their own failures, so this is reached from the
    // Comm and Gps savers.
    ReportSaveFailure("settings", e);
  }
}

void LoadSettings() {
  // Recorded before reading, unlike the groups that go through Loading, so App counts as loaded
  // even when a key fails part way.
  loadedGroups.insert(SettingsGroup::App);
  try {
    // A key missing from the store gets its default, so a complete read leaves all 46 keys
    // present.
    for (const SettingDefault& k : AppSettingsKeys()) AppSettings.Set(k.key, GetSetting(k.key, k.defaultText));
  } catch (const std::exception&) {
    // the keys not yet read stay absent
    kcommon::LogCaughtFailure("loading the settings");
  }
}

void SaveSettings() {
  try {
    // Writes every key AppSettings holds; keys a failed load never reached are not written.
    for (const auto& [key, value] : AppSettings) SaveSetting(key, value);
    FlushSettings();
  } catch (const RuntimeError& e) {
    ReportSaveFailure("settings", e);
  }
}

// --- group B ---------------------------------------------------------------

void LoadHistoryFile(StringTable& table, const QString& path) {
  // Only the first field of each row is kept, as key and value alike.
  for (const QStringList& row : ReadDelimitedFile(path, kListDelimiter)) table.Set(row.first(), row.first());
}

void SaveHistoryFile(const StringTable& table, const QString& path) {
  // An empty table leaves the stored file as it was rather than clearing it.
  if (table.IsEmpty()) return;
  Rows rows;
  for (const auto& entry : table) rows.append(QStringList{entry.first});
  try {
    WriteDelimitedFile(rows, path, kListDelimiter);
  } catch (const RuntimeError& e) {
    // The connection keys after the lists are then left as stored.
    NoteSaveFailure({QStringLiteral("The APRS server list could not be saved to ") + path + QStringLiteral("."),
                     QString::fromStdString(e.Description()),
                     QStringLiteral("Not saved: the entries of this run and the APRS server connection settings.")});
    // Rethrown after noting, so SaveServerSettings stops before writing the server keys.
    throw;
  }
}

void LoadServerSettings() {
  // Recorded before anything is read, so even a load that stops at a bad key counts as loaded.
  loadedGroups.insert(SettingsGroup::Server);  // never throws
  LoadHistoryFile(ServerHistory, ProgramFolderPath(kServersFile));
  LoadHistoryFile(PortHistory, ProgramFolderPath(kPortsFile));
  LoadHistoryFile(FilterHistory, ProgramFolderPath(kFiltersFile));
  try {
    // A bad key ends the list there; the variables after it keep their previous values.
    LoadAll(ServerBindings());
  } catch (const RuntimeError&) {
    // ends at the bad key; the value was named on stderr
  }
}

void SaveServerSettings() {
  try {
    // A failing history file rethrows, which skips the remaining files and all server keys; the
    // failure has already been noted.
    SaveHistoryFile(ServerHistory, ProgramFolderPath(kServersFile));
    SaveHistoryFile(PortHistory, ProgramFolderPath(kPortsFile));
    SaveHistoryFile(FilterHistory, ProgramFolderPath(kFiltersFile));
    SaveAll(ServerBindings());
    FlushSettings();
  } catch (const RuntimeError& e) {
    ReportSaveFailure("APRS server settings", e);
  }
}

// --- group C ---------------------------------------------------------------

void LoadCommSettings() {
  Loading(SettingsGroup::Comm, [] { LoadAll(CommBindings()); });
}

void SaveCommSettings() {
  const QList<Binding> b = CommBindings();
  // The CommBindings order with positions 6 and 7 swapped; the list must still hold 12 entries in
  // that layout.
  for (int i : {0, 1, 2, 3, 4, 5, 7, 6, 8, 9, 10, 11}) Save(b[i]);  // "TncGps" before "AddRFSymbol"
  FlushSettings();
}

// --- group D ---------------------------------------------------------------

void LoadGpsSettings() {
  Loading(SettingsGroup::Gps, [] {
    LoadAll(GpsBindings());
    // Set on every completed load, whatever values were stored; a throwing binding leaves it
    // unchanged.
    vars::frmGps.bConnect = true;
  });
}

void SaveGpsSettings() {
  SaveAll(GpsBindings());
  FlushSettings();
}

// --- group E ---------------------------------------------------------------

void LoadFilterSettings() {
  Loading(SettingsGroup::Filter, [] {
    for (const QString& source : kSources)
      for (const QString& key : FilterTextKeys(source))
        FilterTexts[source].Set(key, GetSetting(key, QString()));
    LoadAll(FilterFlagBindings());
  });
}

void SaveFilterSettings() {
  try {
    for (const QString& source : kSources)
      for (const auto& [key, value] : FilterTexts[source]) SaveSetting(key, value);
    SaveAll(FilterFlagBindings());
    FlushSettings();
  } catch (const RuntimeError& e) {
    ReportSaveFailure("filter settings", e);
  }
}

// --- group F ---------------------------------------------------------------

void LoadUnknownSettings() {
  Loading(SettingsGroup::Unknown, [] { LoadAll(UnknownBindings()); });
}

void SaveUnknownSettings() {
  SaveAll(UnknownBindings());
  FlushSettings();
}

// --- group G ---------------------------------------------------------------

QString TrackedListText(const StringTable& calls) {
  // A value holding a blank would come back as two calls; a call written twice
  // would stop the next start-up: write each call once.
  QStringList written;
  // E.g. the values "k1abc" and "K1ABC n0xyz" give "K1ABC N0XYZ": each value is split on blanks,
  // normalised, and repeats are dropped.
  for (const auto& entry : calls)
    for (const QString& piece : entry.second.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
      const QString call = TrackedCall(piece);
      if (!call.isEmpty() && !written.contains(call)) written.append(call);
    }
  return written.join(QLatin1Char(' '));
}

void ParseTrackedList(const QString& text, StringTable& calls) {
  calls.RemoveAll();
  // Empty pieces from runs of blanks are kept by the split and then skipped as empty calls. A
  // repeated call throws from Add, leaving the earlier calls in place.
  for (const QString& piece : text.split(QLatin1Char(' '))) {
    const QString call = TrackedCall(piece);
    if (!call.isEmpty()) calls.Add(call, call);
  }
}

void LoadTrackedStations() {
  Loading(SettingsGroup::Tracked, [] {
    // The track-line flag is read first, so it is loaded even when a list later throws.
    LoadAll({ShowTrackLineBinding()});
    for (const QString& source : kSources) {
      const QString key = TrackedKey(source);
      const QString text = GetSetting(key, QString());
      try {
        ParseTrackedList(text, TrackedStations[source]);
      } catch (const RuntimeError& e) {
        // The bad text is named on stderr and then rethrown, so Loading does not mark Tracked as
        // loaded.
        ReportBadSetting(key, text, e);
        throw;
      }
    }
  });
}

void SaveTrackedStations() {
  for (const QString& source : kSources) {
    // Each table is emptied right after it is written, so a second call writes empty lists.
    SaveSetting(TrackedKey(source), TrackedListText(TrackedStations[source]));
    TrackedStations[source].RemoveAll();
  }
  SaveAll({ShowTrackLineBinding()});
  FlushSettings();
}

// --- group H ---------------------------------------------------------------

void LoadFileLoadSettings() {
  Loading(SettingsGroup::FileLoad, [] { LoadAll(FileLoadBindings()); });
}

void SaveFileLoadSettings() {
  SaveAll(FileLoadBindings());
  FlushSettings();
}

// E.g. "2" and "-1" give 2 and -1, while "2.5", "abc" and "5000" give nullopt: the value must be
// whole and within -1000..1000.
std::optional<int> ListIndex(const char* key) {
  const std::optional<double> v = ParseNumber(AppSettings.Item(QLatin1String(key)));
  if (!v || *v < -1000 || *v > 1000 || *v != static_cast<double>(static_cast<int>(*v)))
    return std::nullopt;
  return static_cast<int>(*v);
}
