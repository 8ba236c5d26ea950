/*
 * Exercises loading and saving of the settings groups against the private store file that the
 * fixture gives each test. The Load functions fill AppSettings, the history and tracked-station
 * tables and the vars:: dialog variables from the current store, and the Save functions write them
 * back. ReopenFromFile makes later reads come from disk. The tests cover first-run defaults, round
 * trips, how a bad value stops each loader, the history files in the program folder, and stores
 * that cannot be read, written or given a working folder. Loaders and savers report problems on
 * stderr, so many tests capture it.
 */
#include "SettingsFixture.h"

#include "core/RuntimeError.h"
#include "core/TextFile.h"

#include <QFile>

#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Runs every loader, so each holder is filled from the current store or from its defaults.
void LoadAllGroups() {
  LoadSettings();
  LoadServerSettings();
  LoadFilterSettings();
  LoadCommSettings();
  LoadGpsSettings();
  LoadUnknownSettings();
  LoadTrackedStations();
  LoadFileLoadSettings();
}

// Runs every saver; the first-run test uses it to show that every key is written afterwards.
void SaveAllGroups() {
  SaveTrackedStations();
  SaveFilterSettings();
  SaveSettings();
  SaveServerSettings();
  SaveCommSettings();
  SaveGpsSettings();
  SaveUnknownSettings();
  SaveFileLoadSettings();
}

// Runs the loader, which must stop with the error `number` after saying
// each of the texts `said`.
void ExpectLoadError(void (*loader)(), int number, std::initializer_list<std::string> said) {
  // stderr is captured whether or not the loader throws, so the texts said can be searched
  // afterwards. Each text may appear anywhere in the output.
  testing::internal::CaptureStderr();
  try {
    loader();
    ADD_FAILURE() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.Number(), number);
  }
  const std::string err = testing::internal::GetCapturedStderr();
  for (const std::string& text : said) EXPECT_NE(err.find(text), std::string::npos) << text << ": " << err;
}

// The 46 keys of AppSettings in the order a first load puts them, with the defaults it gives. The
// first-run test compares them position by position.
const QList<QPair<QString, QString>> kAppDefaults = {
    {"Call", ""}, {"Dest", "440"}, {"Path", "WIDE2-2"}, {"Symbol", "-1"}, {"ShowRFNames", "1"},
    {"ShowTCPNames", "1"}, {"All", "0"}, {"PositionInt", "-1"}, {"WeatherInt", "-1"}, {"Lat", ""},
    {"Lon", ""}, {"Alt", ""}, {"Speed", ""}, {"Course", ""}, {"Power", ""}, {"Height", ""}, {"Gain", ""},
    {"Directivity", ""}, {"Comment", ""}, {"WindDir", ""}, {"WindSpeed", ""}, {"Gust", ""},
    {"Temperature", ""}, {"Rain1", ""}, {"Rain24", ""}, {"Rain12", ""}, {"Humidity", ""},
    {"Pressure", ""}, {"ReceiveBulletin", "True"}, {"MatchSSID", "True"}, {"PlayAll", "True"},
    {"PlayTrack", "True"}, {"MessageSubnet", ""}, {"WaveFile", ""}, {"TrackWaveFile", ""},
    {"DefaultMap", ""}, {"TNCLog", ""}, {"TCPLog", ""}, {"LogTcpData", "True"}, {"TrackLineSize", "1"},
    {"TrackLineStyle", "1"}, {"MobileColor", "1"}, {"Tactical", ""}, {"BeaconTactical", "False"},
    {"DestLat", ""}, {"DestLon", ""}};

}  // namespace

// A first load fills every holder with defaults and writes no file. Saving then writes every key
// with those values, while the empty history tables create none of their three files.
TEST_F(SettingsFixture, FirstRunHoldsEveryDefaultAndWritesEveryKeyAtExit) {
  LoadAllGroups();

  ASSERT_EQ(AppSettings.Count(), 46);
  int i = 0;
  for (const auto& [key, value] : AppSettings) {
    EXPECT_EQ(key, kAppDefaults[i].first);
    EXPECT_EQ(value, kAppDefaults[i].second) << key.toStdString();
    ++i;
  }

  frmTcpVars tcp;
  tcp.iServerPort = -1;
  tcp.bServerBeacon = true;
  tcp.bAddTCPSymbol = true;
  tcp.iBackupPort = -1;
  // The dialog variables are compared whole against default-constructed structs, so only the
  // members set above may differ from their defaults.
  EXPECT_TRUE(vars::frmTcp == tcp);
  commDialogVars comm;
  comm.bAddRFSymbol = true;
  comm.bAutoSerialPort = true;
  EXPECT_TRUE(vars::commDialog == comm);
  frmGpsVars gps;
  gps.iGPSBaud = 2;
  gps.lGPSBaud = 4800;
  gps.bTrackGpsPosition = true;
  gps.bConnect = true;
  EXPECT_TRUE(vars::frmGps == gps);
  frmFilterVars filter;
  filter.bRFTracked = filter.bTCPTracked = filter.bFLTracked = true;
  EXPECT_TRUE(vars::frmFilter == filter);
  EXPECT_TRUE(vars::frmImport == (frmImportVars{0, true, true}));
  frmMainVars main;
  main.bShowTrackLine = true;
  EXPECT_TRUE(vars::frmMain == main);
  // Each source has six empty filter texts whose keys start with the lower-cased source and
  // "Filter", and no tracked stations.
  for (const QString source : {"RF", "TCP", "FL"}) {
    EXPECT_EQ(FilterTexts[source].Count(), 6);
    for (const auto& [key, value] : FilterTexts[source]) {
      EXPECT_TRUE(key.startsWith(source.toLower() + "Filter")) << key.toStdString();
      EXPECT_EQ(value, "");
    }
    EXPECT_EQ(TrackedStations[source].Count(), 0);
  }
  EXPECT_EQ(FilterTexts.RF.Keys(), QStringList({"rfFilterCall", "rfFilterReject", "rfFilterDest",
                                                "rfFilterRange", "rfFilterLat", "rfFilterLon"}));
  EXPECT_EQ(ServerHistory.Count() + PortHistory.Count() + FilterHistory.Count(), 0);
  EXPECT_FALSE(QFile::exists(IniPath())) << "nothing is written at start-up";

  SaveAllGroups();
  ReopenFromFile();
  for (const auto& [key, value] : kAppDefaults) EXPECT_EQ(Stored(key), value) << key.toStdString();
  const QList<QPair<QString, QString>> groupKeys = {
      {"PrimaryServer", ""}, {"PrimaryPort", "-1"}, {"PrimaryFilter", ""}, {"ServerBeacon", "True"},
      {"AddTCPSymbol", "True"}, {"ReconnectServer", "False"}, {"ReconnectAttempt", "0"},
      {"BackupServer", ""}, {"BackupPort", "-1"}, {"BackupFilter", ""}, {"BackupBeacon", "False"},
      {"AutoTCP", "False"}, {"ConnectSocket", "False"}, {"SerialPort", ""}, {"SentenceIndex", "0"},
      {"UpdateRateIndex", "0"}, {"LastBaudRate", "0"}, {"AddRFSymbol", "True"}, {"TncGps", "False"},
      {"SerialAutoConnect", "False"}, {"AutoConnectType", "True"}, {"SocketAddress", ""},
      {"SocketPort", "0"}, {"GPSPort", ""}, {"BaudIndex", "2"}, {"GPSBaud", "4800"}, {"TrackGPS", "True"},
      {"AutoGPS", "False"}, {"rfFilterCall", ""}, {"flFilterLon", ""}, {"rfFilterOn", "False"},
      {"rfTracked", "True"}, {"flFilterApply", "False"}, {"ShowRFUnknown", "False"},
      {"ShowFLUnknown", "False"}, {"ShowTrackLine", "True"}, {"TrackedRFStations", ""},
      {"TrackedTCPStations", ""}, {"TrackedFLStations", ""}, {"FLDelay", "0"}, {"FLAdd", "True"},
      {"FLShow", "True"}};
  for (const auto& [key, value] : groupKeys) EXPECT_EQ(Stored(key), value) << key.toStdString();
  EXPECT_EQ(TrackedStations.RF.Count(), 0);
  for (const char* name : {"servers.txt", "ports.txt", "filters.txt"})
    EXPECT_FALSE(QFile::exists(ProgramFile(name))) << name;
}

// Texts with quotes, commas, semicolons, backslashes, non-ASCII letters, a tab and edge spaces are
// saved. So are all dialog variables, filter texts, histories and tracked lists. Every holder is
// then emptied and loaded again from the copied file.
TEST_F(SettingsFixture, EveryGroupSurvivesARoundTripThroughTheFile) {
  LoadSettings();
  AppSettings.Set("Call", "N0CALL-9");
  AppSettings.Set("Path", "WIDE1-1,WIDE2-1");
  AppSettings.Set("Comment", " a, b; c = d \"q\" \\ 45° é \t#x ");
  AppSettings.Set("Lat", "45.12345");
  AppSettings.Set("DestLon", "-122.5");
  AppSettings.Set("Tactical", "@home");
  AppSettings.Set("WaveFile", "/home/op/Sounds/ding [1].wav");
  // Copies are taken before saving so the loaded values can be compared with what was set.
  const StringTable app = AppSettings;

  vars::frmTcp = {" rotate.example ", 14580, "r/45/-122/100 t/p,w", false, true, "backup.example", -1, "",
                  3, true, true, false, true};
  vars::commDialog = {true, "10.0.0.5", 8001, "/dev/ttyUSB1", 9600, false, true, 19200, 4, 2, "$GPRMC", 7,
                      true, false};
  vars::frmGps = {"/dev/ttyACM0", 38400, 4, false, true, false};
  vars::frmFilter = {true, false, true, false, true, false, true, false, true};
  vars::frmImport = {-1, false, true};
  vars::frmMain = {false, true, true, false, true};
  FilterTexts.RF.Set("rfFilterCall", "K1* WA2XYZ");
  FilterTexts.TCP.Set("tcpFilterRange", "25.5");
  FilterTexts.FL.Set("flFilterLat", "-33.9");
  ServerHistory.Set("a.example", "a.example");
  ServerHistory.Set("b.example", "b.example");
  PortHistory.Set("14580", "14580");
  TrackedStations.RF.Add("K1ABC", "K1ABC");
  TrackedStations.RF.Add("WB2XYZ-9", "WB2XYZ-9");
  TrackedStations.FL.Add("DL1ABC", "DL1ABC");

  const frmTcpVars tcp = vars::frmTcp;
  const commDialogVars comm = vars::commDialog;
  const frmGpsVars gps = vars::frmGps;
  const frmFilterVars filter = vars::frmFilter;
  const frmImportVars import = vars::frmImport;
  const frmMainVars main = vars::frmMain;
  const auto filterTexts = FilterTexts;

  SaveAllGroups();
  ResetHolders();
  // Holders are reset and the file is reopened, so every value checked below comes from disk.
  ReopenFromFile();
  LoadAllGroups();

  ASSERT_EQ(AppSettings.Count(), 46);
  for (const auto& [key, value] : app) EXPECT_EQ(AppSettings.Item(key), value) << key.toStdString();
  // Key order survives as well as the values.
  EXPECT_EQ(AppSettings.Keys(), app.Keys());

  frmTcpVars tcpBack = tcp;
  tcpBack.bCancel = false;  // not stored
  EXPECT_TRUE(vars::frmTcp == tcpBack);
  commDialogVars commBack = comm;
  commBack.lSerialBaud = 0;  // not stored
  commBack.sGpsSentence.clear();
  commBack.iBaudListIndex = gps.iGPSBaud;  // the GPS dialog's index is the one stored
  EXPECT_TRUE(vars::commDialog == commBack);
  frmGpsVars gpsBack = gps;
  // bConnect loads as true whatever it held before saving.
  gpsBack.bConnect = true;
  EXPECT_TRUE(vars::frmGps == gpsBack);
  EXPECT_TRUE(vars::frmFilter == filter);
  EXPECT_TRUE(vars::frmImport == import);
  // Only these four members of frmMain are compared.
  EXPECT_TRUE(vars::frmMain.bShowTrackLine == main.bShowTrackLine);
  EXPECT_TRUE(vars::frmMain.ShowRFUnknown == main.ShowRFUnknown);
  EXPECT_TRUE(vars::frmMain.ShowTCPUnknown == main.ShowTCPUnknown);
  EXPECT_TRUE(vars::frmMain.ShowFLUnknown == main.ShowFLUnknown);
  for (const QString source : {"RF", "TCP", "FL"})
    for (const auto& [key, value] : filterTexts[source])
      EXPECT_EQ(FilterTexts[source].Item(key), value) << key.toStdString();
  EXPECT_EQ(ServerHistory.Keys(), QStringList({"a.example", "b.example"}));
  EXPECT_EQ(PortHistory.Keys(), QStringList({"14580"}));
  EXPECT_EQ(FilterHistory.Count(), 0);
  // An empty filter history creates no filters.txt.
  EXPECT_FALSE(QFile::exists(ProgramFile("filters.txt")));
  EXPECT_EQ(TrackedStations.RF.Keys(), QStringList({"K1ABC", "WB2XYZ-9"}));
  EXPECT_EQ(TrackedStations.TCP.Count(), 0);
  EXPECT_EQ(TrackedStations.FL.Keys(), QStringList({"DL1ABC"}));
}

// An unquoted value with commas loads as one text, and a quoted one loses its quotes. Both read
// back the same after saving.
TEST_F(SettingsFixture, ValueWithCommasReadsBackAsOneText) {
  UseIniText("Path=WIDE1-1,WIDE2-1\nComment=\"a, b\"\n");
  LoadSettings();
  EXPECT_EQ(AppSettings.Item("Path"), "WIDE1-1,WIDE2-1");
  EXPECT_EQ(AppSettings.Item("Comment"), "a, b");

  SaveSettings();
  ReopenFromFile();
  EXPECT_EQ(Stored("Path"), "WIDE1-1,WIDE2-1");
  EXPECT_EQ(Stored("Comment"), "a, b");
}

// Both dialogs keep a baud index, but the GPS dialog's index 1 is the one written, and loading
// puts it into both.
TEST_F(SettingsFixture, BaudIndexOfTheGpsDialogIsTheOneStored) {
  vars::commDialog.iBaudListIndex = 3;
  vars::frmGps.iGPSBaud = 1;
  SaveCommSettings();
  SaveGpsSettings();
  vars::ResetDialogVars();
  ReopenFromFile();
  LoadCommSettings();
  LoadGpsSettings();
  EXPECT_EQ(vars::commDialog.iBaudListIndex, 1);
  EXPECT_EQ(vars::frmGps.iGPSBaud, 1);
}

// FLDelay "soon" stops the loader with a type mismatch after it names the key and the value on
// stderr. Since loading stops there, FLAdd=True after it is never applied and the import flags
// keep their reset values.
TEST_F(SettingsFixture, BadFileLoadValueStopsTheLoaderWithATypeMismatch) {
  UseIniText("FLDelay=soon\nFLAdd=True\n");
  ExpectLoadError(LoadFileLoadSettings, kErrTypeMismatch, {"\"FLDelay\"", "\"soon\""});
  EXPECT_EQ(vars::frmImport.iFLDelay, 0);
  EXPECT_FALSE(vars::frmImport.bFLAdd);
  EXPECT_FALSE(vars::frmImport.bFLShow);
}

// The port here is either not a number or too large to convert. In both cases the server loader
// stops without throwing. The address read before the port is kept, the port stays 0, and the
// filter and AutoTCP after it are not read. servers.txt is still loaded into ServerHistory.
TEST_F(SettingsFixture, BadServerPortEndsTheServerLoaderSilently) {
  WriteBytes(ProgramFile("servers.txt"), "host1:14580\r\n");
  for (const QByteArray port : {"abc", "99999999999"}) {
    SCOPED_TRACE(port.constData());
    vars::ResetDialogVars();
    ServerHistory.RemoveAll();
    UseIniText("PrimaryServer=host1\nPrimaryPort=" + port + "\nPrimaryFilter=x\nAutoTCP=True\n");
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(LoadServerSettings());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("\"PrimaryPort\""), std::string::npos) << err;
    EXPECT_EQ(vars::frmTcp.sServerAddress, "host1");
    EXPECT_EQ(vars::frmTcp.iServerPort, 0);
    EXPECT_EQ(vars::frmTcp.sServerFilter, "");
    EXPECT_FALSE(vars::frmTcp.bAutoTCP);
    EXPECT_EQ(ServerHistory.Keys(), QStringList({"host1"}));
  }
}

// Server ports go through a conversion wider than the 16-bit Integer range, so 40000 and 65535
// come through.
TEST_F(SettingsFixture, ServerPortsAbove32767Load) {
  UseIniText("PrimaryPort=40000\nBackupPort=65535\nAutoTCP=True\n");
  EXPECT_NO_THROW(LoadServerSettings());
  EXPECT_EQ(vars::frmTcp.iServerPort, 40000);
  EXPECT_EQ(vars::frmTcp.iBackupPort, 65535);
  EXPECT_TRUE(vars::frmTcp.bAutoTCP);
}

// Socket ports across the whole range from 1 to 65535 load, and each is saved back as the same
// text.
TEST_F(SettingsFixture, SocketPortsFrom1To65535LoadAndSaveBack) {
  for (const QByteArray port : {"1", "32768", "44063", "65535"}) {
    SCOPED_TRACE(port.constData());
    vars::ResetDialogVars();
    UseIniText("SocketAddress=127.0.0.1\nSocketPort=" + port + "\nSerialAutoConnect=True\n");
    ASSERT_NO_THROW(LoadCommSettings());
    EXPECT_EQ(vars::commDialog.iSocketPort, port.toInt());
    EXPECT_TRUE(vars::commDialog.bAutoConnect);
    SaveCommSettings();
    ReopenFromFile();
    EXPECT_EQ(Stored("SocketPort"), QString::fromLatin1(port));
  }
}

// The comm loader, unlike the server loader, throws on a port that is no number, and the port
// stays at 0.
TEST_F(SettingsFixture, SocketPortThatIsNoNumberStopsTheLoader) {
  UseIniText("SocketAddress=127.0.0.1\nSocketPort=eighty\n");
  ExpectLoadError(LoadCommSettings, kErrTypeMismatch, {"\"SocketPort\"", "\"eighty\""});
  EXPECT_EQ(vars::commDialog.iSocketPort, 0);
}

// The filter texts are loaded before the flags. When rfTracked=maybe throws, the texts and
// rfFilterOn (1 read as true) are already in place, and the tracked flags are left false.
TEST_F(SettingsFixture, BadFilterFlagPassesUpAfterTheTextsAreLoaded) {
  UseIniText("rfFilterCall=K1*\nrfFilterOn=1\nrfTracked=maybe\n");
  testing::internal::CaptureStderr();
  EXPECT_THROW(LoadFilterSettings(), RuntimeError);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(FilterTexts.RF.Item("rfFilterCall"), "K1*");
  EXPECT_EQ(FilterTexts.FL.Count(), 6);
  EXPECT_TRUE(vars::frmFilter.bRFFilterOn);
  EXPECT_FALSE(vars::frmFilter.bRFTracked);
  EXPECT_FALSE(vars::frmFilter.bTCPTracked);
}

// Loading splits the tracked list on spaces and upper-cases each call, which gives matching keys
// and items. Saving writes each list space-separated and empties the tables. A call entered twice
// in different forms is written only once.
TEST_F(SettingsFixture, TrackedListIsNormalisedOnLoadAndSave) {
  CurrentSettingsStore().SaveSetting("TrackedRFStations", " k1abc  wb2xyz-9 ");
  CurrentSettingsStore().Flush();
  ReopenFromFile();
  LoadTrackedStations();
  EXPECT_EQ(TrackedStations.RF.Keys(), QStringList({"K1ABC", "WB2XYZ-9"}));
  EXPECT_EQ(TrackedStations.RF.Items(), QStringList({"K1ABC", "WB2XYZ-9"}));

  TrackedStations.TCP.Set("dl1abc ", " dl1abc ");  // an entry not yet normalised
  TrackedStations.TCP.Set("DL1ABC", "DL1ABC");
  SaveTrackedStations();
  // The RF table, loaded above, is empty after the save.
  EXPECT_EQ(TrackedStations.RF.Count(), 0);
  EXPECT_EQ(Stored("TrackedRFStations"), "K1ABC WB2XYZ-9");
  EXPECT_EQ(Stored("TrackedTCPStations"), "DL1ABC");  // written once, so the next start can load it
  EXPECT_EQ(Stored("TrackedFLStations"), "");
}

// k1abc upper-cases to the K1ABC already added, so the load throws a duplicate key error and keeps
// only the first entry.
TEST_F(SettingsFixture, RepeatedTrackedCallIsADuplicateKeyError) {
  UseIniText("TrackedRFStations=K1ABC k1abc N0CALL\nShowTrackLine=False\n");
  ExpectLoadError(LoadTrackedStations, kErrDuplicateKey, {"TrackedRFStations"});
  EXPECT_FALSE(vars::frmMain.bShowTrackLine);
  EXPECT_EQ(TrackedStations.RF.Keys(), QStringList({"K1ABC"}));
}

// Reading a history file keeps the text before any colon, skips blank lines, keeps the first of
// repeated entries and accepts CRLF or LF line ends. An empty filters.txt leaves FilterHistory as
// it was. Saving writes CRLF lines and leaves filters.txt untouched when its list is empty.
TEST_F(SettingsFixture, HistoryFileKeepsEachEntryOnceBeforeItsColon) {
  WriteBytes(ProgramFile("servers.txt"), "first.example:14580\r\n\r\nsecond.example\r\nfirst.example:10152\r\n");
  WriteBytes(ProgramFile("ports.txt"), "14580\n10152\n");  // LF-only line ends
  WriteBytes(ProgramFile("filters.txt"), "");
  FilterHistory.Set("kept", "kept");  // the tables are not emptied first
  LoadServerSettings();
  EXPECT_EQ(ServerHistory.Keys(), QStringList({"first.example", "second.example"}));
  EXPECT_EQ(ServerHistory.Items(), ServerHistory.Keys());
  EXPECT_EQ(PortHistory.Keys(), QStringList({"14580", "10152"}));
  EXPECT_EQ(FilterHistory.Keys(), QStringList({"kept"}));

  FilterHistory.RemoveAll();  // an empty list leaves its file untouched
  WriteBytes(ProgramFile("filters.txt"), "old\r\n");
  SaveServerSettings();
  EXPECT_EQ(ReadBytes(ProgramFile("servers.txt")), "first.example\r\nsecond.example\r\n");
  EXPECT_EQ(ReadBytes(ProgramFile("ports.txt")), "14580\r\n10152\r\n");
  EXPECT_EQ(ReadBytes(ProgramFile("filters.txt")), "old\r\n");
}

// A folder stands where servers.txt should be. The server saver then reports on stderr without
// throwing, and it does not write the PrimaryServer key either.
TEST_F(SettingsFixture, UnwritableHistoryFileLeavesTheServerKeysUnwritten) {
  QDir().mkpath(ProgramFile("servers.txt"));  // a folder where the file should be
  ServerHistory.Set("host", "host");
  vars::frmTcp.sServerAddress = "host";
  testing::internal::CaptureStderr();
  EXPECT_NO_THROW(SaveServerSettings());
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(Stored("PrimaryServer"), "<absent>");
}

// Layout getters return the given default for a key that is not stored. Values saved under a
// French locale are still written with '.'. A stored text that is no number makes GetLongSetting
// throw.
TEST_F(SettingsFixture, LayoutKeysUseTheirDefaultsAndCLocaleNumbers) {
  EXPECT_EQ(GetLongSetting(layoutkeys::Region, 100), 100);
  EXPECT_FLOAT_EQ(GetSingleSetting(layoutkeys::MainWidth, 6500), 6500.0f);
  EXPECT_TRUE(GetBooleanSetting(layoutkeys::ShowTreeView, true));

  const QLocale saved;
  QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
  SaveSingleSetting(layoutkeys::WindowSplit, 2512.5f);
  SaveNumberSetting(layoutkeys::Region, 2);
  SaveBooleanSetting(layoutkeys::TrackStationPosition, false);
  FlushSettings();
  QLocale::setDefault(saved);
  ReopenFromFile();
  EXPECT_EQ(Stored("WindowSplit"), "2512.5");
  EXPECT_FLOAT_EQ(GetSingleSetting(layoutkeys::WindowSplit, 2000), 2512.5f);
  EXPECT_EQ(GetLongSetting(layoutkeys::Region, 100), 2);
  EXPECT_FALSE(GetBooleanSetting(layoutkeys::TrackStationPosition, true));

  UseIniText("Region=Europe\n");
  testing::internal::CaptureStderr();
  EXPECT_THROW(GetLongSetting(layoutkeys::Region, 100), RuntimeError);
  testing::internal::GetCapturedStderr();
}

// The store's folder cannot be made because a plain file sits in its path. The first three savers
// do not throw, while each of the five savers in the loop throws kErrPathNotFound.
TEST_F(SettingsFixture, UnwritableStorePassesOnlyFromTheSaversWithoutTheirOwnHandling) {
  WriteBytes(dir_.path() + "/plain", "x");
  UseStoreFile(dir_.path() + "/plain/Kestrova.ini");  // its folder cannot be made
  LoadSettings();
  testing::internal::CaptureStderr();
  EXPECT_NO_THROW(SaveSettings());
  EXPECT_NO_THROW(SaveServerSettings());
  EXPECT_NO_THROW(SaveFilterSettings());
  for (void (*saver)() : {SaveCommSettings, SaveGpsSettings, SaveUnknownSettings, SaveTrackedStations,
                          SaveFileLoadSettings}) {
    try {
      saver();
      ADD_FAILURE() << "no error";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.Number(), kErrPathNotFound);
    }
  }
  testing::internal::GetCapturedStderr();
}

// Lines that the parser cannot read do not stop the good ones loading. The file can still be saved
// with both the old and the new keys.
TEST_F(SettingsFixture, StoreWithUnparsableLinesIsStillLoadedAndSaved) {
  UseIniText("Call=N0CALL\nComment=\"unterminated\n[Settings\n");
  LoadSettings();
  EXPECT_EQ(AppSettings.Item("Call"), "N0CALL");
  AppSettings.Set("Lat", "45.5");
  SaveSettings();
  ReopenFromFile();
  EXPECT_EQ(Stored("Lat"), "45.5");
  EXPECT_EQ(Stored("Call"), "N0CALL");
}

namespace {

// The kind of file system object at the path, links not followed.
mode_t KindOf(const QString& path) {
  // lstat does not follow a link, and a path that does not exist gives 0.
  struct stat st {};
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

}  // namespace

// Each of these paths is opened as the store: a FIFO, a folder, a file over 64 MiB, and, when
// running as root, a character device and a link to it. In every case the store is not readable
// and the defaults load. Every saver returns without throwing, and neither the kind of the path
// nor the large file's size changes.
TEST_F(SettingsFixture, AStoreThatCannotBeReadStartsFromTheDefaultsAndIsNeverWritten) {
  const QString fifo = dir_.path() + "/fifo.ini";
  ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const QString folder = dir_.path() + "/folder.ini";
  QDir().mkpath(folder);
  const QString large = dir_.path() + "/large.ini";
  {
    QFile f(large);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(64LL * 1024 * 1024 + 1));  // sparse
  }
  QStringList paths = {fifo, folder, large};
  // Making a device node needs root, so the device and its link are only added then.
  if (geteuid() == 0) {
    // A character device of our own (the null device's numbers), and a link to it.
    const QString device = dir_.path() + "/device";
    ASSERT_EQ(mknod(QFile::encodeName(device).constData(), S_IFCHR | 0600, makedev(1, 3)), 0);
    const QString link = dir_.path() + "/link.ini";
    ASSERT_TRUE(QFile::link(device, link));
    paths << device << link;
  }
  for (const QString& path : paths) {
    SCOPED_TRACE(path.toStdString());
    const mode_t kind = KindOf(path);
    testing::internal::CaptureStderr();
    UseStoreFile(path);  // returns at once, also for the FIFO
    EXPECT_FALSE(CurrentSettingsStore().Readable());
    ResetHolders();
    LoadAllGroups();
    EXPECT_EQ(AppSettings.Item("Path"), "WIDE2-2");
    AppSettings.Set("Call", "N0CALL");
    for (void (*saver)() : {SaveSettings, SaveServerSettings, SaveFilterSettings, SaveCommSettings,
                            SaveGpsSettings, SaveUnknownSettings, SaveTrackedStations, SaveFileLoadSettings})
      EXPECT_NO_THROW(saver());
    UseSettingsStore(nullptr);
    testing::internal::GetCapturedStderr();
    // The path has not been replaced by a regular file.
    EXPECT_EQ(KindOf(path), kind);
    EXPECT_EQ(QFileInfo(large).size(), 64LL * 1024 * 1024 + 1);
  }
  // The operator hears of each file once.
  const QStringList notices = TakeUnreadableFileNotices();
  // There is one notice per path across the whole loop, although each path was both loaded and
  // saved.
  EXPECT_EQ(notices.size(), paths.size());
  for (const QString& path : paths)
    EXPECT_EQ(notices.filter(QFileInfo(path).fileName()).size(), 1) << path.toStdString();
  // Taking the notices empties them.
  EXPECT_TRUE(TakeUnreadableFileNotices().isEmpty());
}

// With TMPDIR pointing at a plain file, no working folder can be made. The store is not readable,
// and a save and flush change nothing on disk. One notice naming the file is both returned and
// written to stderr.
TEST_F(SettingsFixture, AStoreWithoutATemporaryFolderSaysSoAndLeavesTheFileAsItIs) {
  WriteBytes(IniPath(), "[Settings]\nCall=OLD\n");
  // A file where the temporary folder should be: nothing can be made in it.
  const QString notAFolder = dir_.path() + "/tmp-file";
  WriteBytes(notAFolder, "");
  const QByteArray oldTmp = qgetenv("TMPDIR");
  qputenv("TMPDIR", notAFolder.toUtf8());
  testing::internal::CaptureStderr();
  UseStoreFile(IniPath());
  // TMPDIR is put back right after the store opens, so later tests see its earlier value.
  qputenv("TMPDIR", oldTmp);
  const QString said = QString::fromStdString(testing::internal::GetCapturedStderr());
  EXPECT_FALSE(CurrentSettingsStore().Readable());
  SaveSetting("Call", "N1ABC");
  EXPECT_NO_THROW(FlushSettings());
  UseSettingsStore(nullptr);
  EXPECT_EQ(ReadBytes(IniPath()), "[Settings]\nCall=OLD\n");
  const QStringList notices = TakeUnreadableFileNotices();
  ASSERT_EQ(notices.size(), 1);
  EXPECT_TRUE(notices[0].startsWith("Settings are not saved: no temporary folder could be made")) << notices[0].toStdString();
  EXPECT_TRUE(notices[0].endsWith(IniPath())) << notices[0].toStdString();
  EXPECT_TRUE(said.contains(notices[0])) << said.toStdString();
}

// Saving through a symbolic link writes into the file the link points to. The link stays a link to
// the same target, and no other file is left in the target's folder.
TEST_F(SettingsFixture, AStoreBehindALinkIsWrittenThroughItAndTheLinkStays) {
  const QString target = dir_.path() + "/real/Kestrova.ini";
  WriteBytes(target, "[Settings]\nCall=N0CALL\n");
  const QString link = dir_.path() + "/Kestrova-link.ini";
  ASSERT_TRUE(QFile::link(target, link));
  UseStoreFile(link);
  LoadSettings();
  EXPECT_EQ(AppSettings.Item("Call"), "N0CALL");
  AppSettings.Set("Call", "N1ABC");
  SaveSettings();
  EXPECT_EQ(KindOf(link), mode_t(S_IFLNK));
  EXPECT_EQ(QFileInfo(link).symLinkTarget(), target);
  EXPECT_TRUE(ReadBytes(target).contains("Call=N1ABC"));
  EXPECT_EQ(QDir(dir_.path() + "/real").entryList(QDir::Files), QStringList{"Kestrova.ini"});
}

// Under DeferSettingsFlush the four savers change nothing on disk until Finish, which then writes
// all their keys together.
TEST_F(SettingsFixture, SaversUnderOneDeferralWriteTheFileOnce) {
  WriteBytes(IniPath(), "[Settings]\nCall=OLD\n");
  UseStoreFile(IniPath());
  LoadAllGroups();
  AppSettings.Set("Call", "N1ABC");
  vars::frmGps.sGPSPort = "/dev/ttyUSB9";
  {
    DeferSettingsFlush once;
    SaveTrackedStations();
    SaveSettings();
    SaveCommSettings();
    SaveGpsSettings();
    // Nothing reaches the file part-way.
    EXPECT_EQ(ReadBytes(IniPath()), "[Settings]\nCall=OLD\n");
    once.Finish();
  }
  const QByteArray stored = ReadBytes(IniPath());
  EXPECT_TRUE(stored.contains("Call=N1ABC"));
  EXPECT_TRUE(stored.contains("GPSPort=/dev/ttyUSB9"));
  EXPECT_TRUE(stored.contains("ShowTrackLine="));
  EXPECT_TRUE(stored.contains("ConnectSocket="));
}

// StoreConfirmedSettings for the comm group writes straight to the file, and the GPS settings are
// written with it.
TEST_F(SettingsFixture, ConfirmedLinkSettingsReachTheFileWithTheGpsSettings) {
  LoadAllGroups();
  vars::commDialog.sSocketAddress = "127.0.0.2";
  vars::frmGps.sGPSPort = "/dev/ttyUSB9";
  StoreConfirmedSettings(SettingsGroup::Comm);
  const QByteArray stored = ReadBytes(IniPath());
  EXPECT_TRUE(stored.contains("SocketAddress=127.0.0.2"));
  EXPECT_TRUE(stored.contains("GPSPort=/dev/ttyUSB9"));
}

// A servers.txt that could not be read loads as an empty history and is left as it was when
// saving. ports.txt was read, so it gets its new entry after the old one. The unread file gets one
// notice.
TEST_F(SettingsFixture, AListFileThatCouldNotBeReadIsNotSavedOver) {
  const QString servers = ProgramFile("servers.txt");
  WriteBytes(servers, "");
  ASSERT_TRUE(QFile::resize(servers, 64LL * 1024 * 1024 + 1));
  WriteBytes(ProgramFile("ports.txt"), "14580\r\n");
  testing::internal::CaptureStderr();
  LoadServerSettings();
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(ServerHistory.IsEmpty());
  ServerHistory.Set("new.example", "new.example");
  PortHistory.Set("10152", "10152");
  SaveServerSettings();
  EXPECT_EQ(QFileInfo(servers).size(), 64LL * 1024 * 1024 + 1);
  EXPECT_EQ(ReadBytes(ProgramFile("ports.txt")), "14580\r\n10152\r\n");
  EXPECT_EQ(TakeUnreadableFileNotices().filter("servers.txt").size(), 1);
}

namespace {

// A working folder as a run of process `pid` leaves it, holding `files`.
QString LeaveWorkFolder(const QString& tmp, pid_t pid, const QStringList& files) {
  // The folder name is Kestrova-, then the pid, then a fixed suffix, made with mode 0700. Each
  // file in it holds a small settings text.
  const QString folder = tmp + "/Kestrova-" + QString::number(pid) + "-a1b2c3";
  EXPECT_EQ(::mkdir(QFile::encodeName(folder).constData(), 0700), 0);
  for (const QString& name : files) {
    QFile file(folder + "/" + name);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Settings]\nCall=N0CALL\n");
  }
  return folder;
}

}  // namespace

// The forked child exits and is reaped at once, so its pid names no running process. Opening a
// store removes the folder left under that pid. It keeps the folder under the running parent and
// the one holding notes.txt. It makes one folder under its own pid, whose working copy has mode
// 0600. Closing the store removes that folder.
TEST_F(SettingsFixture, TheWorkingCopyIsPrivateAndCopiesLeftByKilledRunsGo) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_GT(gone, 0);
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  const QString left = LeaveWorkFolder(tmp.path(), gone, {"store.ini", "store.ini.lock"});
  // getppid names the process that started this test, which is still running.
  const QString running = LeaveWorkFolder(tmp.path(), ::getppid(), {"store.ini"});
  const QString foreign = tmp.path() + "/Kestrova-" + QString::number(gone) + "-d4e5f6";
  ASSERT_EQ(::mkdir(QFile::encodeName(foreign).constData(), 0700), 0);
  WriteBytes(foreign + "/notes.txt", "mine");

  const QByteArray oldTmp = qgetenv("TMPDIR");
  qputenv("TMPDIR", tmp.path().toUtf8());
  UseStoreFile(IniPath());
  qputenv("TMPDIR", oldTmp);
  SaveSetting("Call", "N1ABC");
  FlushSettings();

  EXPECT_FALSE(QFileInfo::exists(left));
  EXPECT_TRUE(QFileInfo::exists(running + "/store.ini"));
  EXPECT_TRUE(QFileInfo::exists(foreign + "/notes.txt"));
  const QStringList own = QDir(tmp.path()).entryList({"Kestrova-" + QString::number(::getpid()) + "-*"}, QDir::Dirs);
  ASSERT_EQ(own.size(), 1);
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(tmp.path() + "/" + own[0] + "/store.ini").constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  UseSettingsStore(nullptr);
  EXPECT_FALSE(QFileInfo::exists(tmp.path() + "/" + own[0]));
}
