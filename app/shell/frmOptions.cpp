/*
 * A non-modal settings dialog: it fills five tabs of boxes, ticks and lists from AppSettings,
 * checks numeric boxes when the operator leaves them, and writes everything back on Save. The
 * constructor builds the toolbar and tabs, then Form_Load fills them. HandleCommand serves the
 * toolbar buttons, Enter and Escape alike. checks_ holds each numeric box's range rule:
 * FieldPasses tests it, ValidateField clears the box and shows its message, and both the event
 * filter and Save go through them. The validating_ and closing_ flags keep focus changes caused by
 * message boxes or by closing from starting further checks.
 */
#include "shell/frmOptions.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>

#include "core/DialogCommands.h"
#include "core/FileFolders.h"
#include "core/MessageBox.h"
#include "core/RuntimeError.h"
#include "core/Settings.h"
#include "core/SettingsConvert.h"
#include "map/MapCoordinates.h"
#include "map/MapPick.h"
#include "messaging/MyStation.h"
#include "messaging/PacketFormats.h"
#include "messaging/TransmitPacket.h"
#include "shell/frmMain.h"
#include "CaughtFailure.h"

namespace {

// Setting returns the stored text for a key. Has tests whether the key exists, so a load can leave
// a control untouched when its key was never saved.
QString Setting(const char* key) { return AppSettings.Item(QLatin1String(key)); }
bool Has(const char* key) { return AppSettings.Exists(QLatin1String(key)); }
// Any exception from Set is logged and swallowed. One failing key therefore does not stop Save
// from storing the rest and still returning true.
void Store(const char* key, const QString& value) {
  try {
    AppSettings.Set(QLatin1String(key), value);
  } catch (...) {
    kcommon::LogCaughtFailure("storing a setting of the settings dialog");
  }
}

// Box, Tick and List only create and name their widgets; the layout and the rows come later.
QLineEdit* Box(QWidget* parent, const char* name) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QLatin1String(name));
  return e;
}

QCheckBox* Tick(QWidget* parent, const char* name, const char* caption) {
  auto* c = new QCheckBox(QLatin1String(caption), parent);
  c->setObjectName(QLatin1String(name));
  return c;
}

QComboBox* List(QWidget* parent, const char* name, const QStringList& items) {
  auto* c = new QComboBox(parent);
  c->setObjectName(QLatin1String(name));
  c->addItems(items);
  // Index -1 leaves the list with no selection. A list whose key is absent or out of range
  // therefore shows blank, and Save then stores "-1" for it.
  c->setCurrentIndex(-1);
  return c;
}

// A row of the form: label, box and unit label.
void Row(QGridLayout* grid, const char* label, QWidget* box, const char* unit = nullptr) {
  // Each call places its widgets in the next free grid row, so rows appear in call order. The unit
  // label goes in column 2 only when a unit is given.
  const int r = grid->rowCount();
  grid->addWidget(new QLabel(QString::fromUtf8(label)), r, 0);
  grid->addWidget(box, r, 1);
  if (unit) grid->addWidget(new QLabel(QString::fromUtf8(unit)), r, 2);
}

// A Boolean key as the dialog reads it; nullopt when the text is neither.
std::optional<bool> BooleanSetting(const char* key) {
  // ToBoolean reports unreadable text with a RuntimeError, which becomes nullopt; the caller then
  // leaves its control as built. Other exceptions are not caught here.
  try {
    return ToBoolean(Setting(key));
  } catch (const RuntimeError&) {
    return std::nullopt;
  }
}

// A parse failure is logged and leaves the list unchanged.
void LoadIndex(QComboBox* combo, const char* key) {
  try {
    const int index = ToInteger(Setting(key));
    // Out-of-range indexes clear the selection. For example, "12" on the twelve-item position list
    // (indexes 0–11) gives -1.
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
  } catch (...) {
    kcommon::LogCaughtFailure("showing a stored list index");
  }
}

}  // namespace

// main_ keeps the owner so Save and PinPoint can reach the map and the station tree.
frmOptions::frmOptions(frmMain* owner) : QDialog(owner), main_(owner) {
  setObjectName(QStringLiteral("frmOptions"));
  setWindowTitle(QStringLiteral("Settings"));
  // With WA_DeleteOnClose the object is deleted once it closes, so each showing needs a new
  // frmOptions.
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);
  // ChooseWaveFile is a function member, so Command1_Click calls whatever it holds. By default it
  // opens a file dialog for .wav files.
  ChooseWaveFile = [](QWidget* parent) {
    return AskOpenFile(parent, FileKind::Wave, QStringLiteral("Open"),
                       QStringLiteral("Wave Files (*.wav)"));
  };

  auto* layout = new QVBoxLayout(this);
  // Toolbar buttons, Enter and Escape all go through HandleCommand, so each key behaves like its
  // button.
  const auto run = [this](const QString& key) { HandleCommand(key); };
  Toolbar1 = AddCommandToolbar(this, {"Save", "Cancel"}, run);
  // The toolbar actions are keyed by their data text, next to the Separator and PinPoint entries
  // that SSTab1_Click shows and hides.
  for (QAction* a : Toolbar1->actions()) toolbarButtons_.insert(a->data().toString(), a);
  toolbarButtons_.insert(QStringLiteral("Separator"), Toolbar1->addSeparator());
  toolbarButtons_.insert(QStringLiteral("PinPoint"),
                         AddCommandButton(Toolbar1, this, QStringLiteral("PinPoint"),
                                          QStringLiteral("Get Coordinates"), run));
  layout->addWidget(Toolbar1);

  // The tabs are added in BuildTabs. Their index order matters: SSTab1_Click and TabOf depend on
  // it.
  SSTab1 = new QTabWidget(this);
  SSTab1->setObjectName(QStringLiteral("SSTab1"));
  layout->addWidget(SSTab1);
  BuildTabs();
  // Connecting after BuildTabs keeps the currentChanged signals from the tab inserts away from
  // SSTab1_Click. Form_Load calls it once instead.
  connect(SSTab1, &QTabWidget::currentChanged, this, [this] { SSTab1_Click(); });

  // Enter saves and Escape cancels (keyPressEvent); the buttons stay out of sight.
  AddKeyboardButtons(this, OK, Cancel, [this] { HandleCommand(QStringLiteral("Save")); },
                     [this] { HandleCommand(QStringLiteral("Cancel")); });

  // The pick key "Settings" must match the key used in EnterPickMode under PinPoint. These setText
  // calls move no focus, so the box check runs only at Save.
  RegisterPickTarget(QStringLiteral("Settings"), this, [this](double lat, double lon) {
    txtLat->setText(ShortestDecimal(lat));
    txtLon->setText(ShortestDecimal(lon));
  });
  // Form_Load runs last because it writes into the widgets that BuildTabs created.
  Form_Load();
}

frmOptions::~frmOptions() = default;

// Adds the tabs in the order General, Position, Weather, Message, Misc. Position must stay at
// index 1 for SSTab1_Click. It then fills checks_ and installs the event filter on every box that
// has a rule.
void frmOptions::BuildTabs() {
  // 0 General
  auto* general = new QWidget;
  auto* g = new QGridLayout(general);
  txtCall = Box(general, "txtCall");
  txtDest = Box(general, "txtDest");
  txtVia = Box(general, "txtVia");
  cboSymbol = List(general, "cboSymbol", PositionSymbolCaptions());
  Row(g, "Call Sign", txtCall);
  Row(g, "Unproto", txtDest);
  Row(g, "Via", txtVia);
  Row(g, "Symbol", cboSymbol);
  auto* intervals = new QGroupBox(QStringLiteral("Reporting Intervals"), general);
  auto* ig = new QGridLayout(intervals);
  cboPositionInterval =
      List(intervals, "cboPositionInterval",
           {"Manual", "15 Seconds", "30 Seconds", "1 Minute", "2 Minutes", "5 Minutes",
            "10 Minutes", "30 Minutes", "1 Hour", "2 Hours", "6 Hours", "12 Hours"});
  cboWeatherInterval = List(intervals, "cboWeatherInterval",
                            {"Manual", "5 Minutes", "10 Minutes", "30 Minutes", "1 Hour",
                             "2 Hours", "6 Hours", "12 Hours"});
  Row(ig, "Position", cboPositionInterval);
  Row(ig, "Weather", cboWeatherInterval);
  ig->setColumnStretch(1, 1);
  // The interval group and the two name ticks each span all three grid columns on new rows below
  // the form rows.
  g->addWidget(intervals, g->rowCount(), 0, 1, 3);
  chkShowRfNames = Tick(general, "chkShowRfNames", "Show map symbol names for RF stations");
  chkShowTcpNames = Tick(general, "chkShowTcpNames", "Show map symbol names for TCP stations");
  g->addWidget(chkShowRfNames, g->rowCount(), 0, 1, 3);
  g->addWidget(chkShowTcpNames, g->rowCount(), 0, 1, 3);
  // An empty stretch row below the last widget keeps the rows packed at the top of the tab.
  g->setRowStretch(g->rowCount(), 1);
  SSTab1->addTab(general, QStringLiteral("General"));

  // 1 Position
  auto* position = new QWidget;
  auto* p = new QGridLayout(position);
  txtLat = Box(position, "txtLat");
  txtLon = Box(position, "txtLon");
  txtAlt = Box(position, "txtAlt");
  txtPower = Box(position, "txtPower");
  txtHeight = Box(position, "txtHeight");
  txtGain = Box(position, "txtGain");
  txtPosDir = Box(position, "txtPosDir");
  txtComment = Box(position, "txtComment");
  // The comment box has no range rule. Its length is limited only here, and Save stores it exactly
  // as typed.
  txtComment->setMaxLength(kMaxCommentLength);
  Row(p, "Latitude", txtLat, "+/-dd.dddd\u00B0");
  Row(p, "Longitude", txtLon, "+/-ddd.dddd\u00B0");
  Row(p, "Altitude", txtAlt, "feet (optional)");
  Row(p, "Power", txtPower, "watt (optional)");
  Row(p, "Height", txtHeight, "feet (optional)");
  Row(p, "Gain", txtGain, "db (optional)");
  Row(p, "Directivity", txtPosDir, "degrees from north (optional)");
  // The comment spans columns 1–2, with its length hint on the row directly below.
  const int commentRow = p->rowCount();
  p->addWidget(new QLabel(QStringLiteral("Comment")), commentRow, 0);
  p->addWidget(txtComment, commentRow, 1, 1, 2);
  p->addWidget(new QLabel(QStringLiteral("(43 characters max)")), commentRow + 1, 1, 1, 2);
  p->setRowStretch(p->rowCount(), 1);
  SSTab1->addTab(position, QStringLiteral("Position"));

  // 2 Weather
  auto* weather = new QWidget;
  auto* w = new QGridLayout(weather);
  txtDir = Box(weather, "txtDir");
  txtSpeed = Box(weather, "txtSpeed");
  txtGust = Box(weather, "txtGust");
  txtTemp = Box(weather, "txtTemp");
  txtRain1 = Box(weather, "txtRain1");
  txtRain24 = Box(weather, "txtRain24");
  txtRain12 = Box(weather, "txtRain12");
  txtHumidity = Box(weather, "txtHumidity");
  txtPressure = Box(weather, "txtPressure");
  Row(w, "Wind direction", txtDir, "degrees from north");
  Row(w, "Sustained one minute wind speed", txtSpeed, "mph");
  Row(w, "Peak wind speed in the last 5 minutes", txtGust, "mph");
  Row(w, "Temperature", txtTemp, "degrees Fahrenheit");
  Row(w, "Rainfall in the last hour", txtRain1, "0.01 inch");
  Row(w, "Rainfall in the last 24 hours", txtRain24, "0.01 inch");
  Row(w, "Rainfall since midnight", txtRain12, "0.01 inch");
  Row(w, "Humidity", txtHumidity, "%");
  Row(w, "Barometric pressure", txtPressure, "0.1 millibar/hPascal");
  w->setRowStretch(w->rowCount(), 1);
  SSTab1->addTab(weather, QStringLiteral("Weather"));

  // 3 Message
  auto* message = new QWidget;
  auto* m = new QVBoxLayout(message);
  auto* monitor = new QGroupBox(QStringLiteral("Monitor"), message);
  auto* ml = new QVBoxLayout(monitor);
  // Both radio buttons sit in one group box, so Qt makes them exclusive. Neither starts checked;
  // if "All" is unreadable both stay clear, and Save then stores "no" for All.
  optAll = new QRadioButton(QStringLiteral("All messages"), monitor);
  optAll->setObjectName(QStringLiteral("optAll"));
  optMe = new QRadioButton(QStringLiteral("Messages addressed to me"), monitor);
  optMe->setObjectName(QStringLiteral("optMe"));
  ml->addWidget(optAll);
  ml->addWidget(optMe);
  m->addWidget(monitor);
  auto* filter = new QGroupBox(QStringLiteral("Filter"), message);
  auto* fl = new QGridLayout(filter);
  chkBulletin = Tick(filter, "chkBulletin", "Receive bulletins and announcements");
  chkMatch = Tick(filter, "chkMatch", "Match secondary station ID");
  txtSubnet = Box(filter, "txtSubnet");
  fl->addWidget(chkBulletin, 0, 0, 1, 2);
  fl->addWidget(chkMatch, 1, 0, 1, 2);
  Row(fl, "Subnet", txtSubnet);
  m->addWidget(filter);
  auto* sound = new QGroupBox(QStringLiteral("Sound"), message);
  auto* sl = new QGridLayout(sound);
  chkPlayAll = Tick(sound, "chkPlayAll", "Play wave file for all incoming messages");
  txtWaveFile = Box(sound, "txtWaveFile");
  // Browse fills txtWaveFile through ChooseWaveFile and leaves it unchanged when nothing is
  // chosen.
  Command1 = new QPushButton(QStringLiteral("Browse"), sound);
  Command1->setObjectName(QStringLiteral("Command1"));
  connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
  sl->addWidget(chkPlayAll, 0, 0, 1, 2);
  sl->addWidget(txtWaveFile, 1, 0);
  sl->addWidget(Command1, 1, 1);
  m->addWidget(sound);
  m->addStretch(1);
  SSTab1->addTab(message, QStringLiteral("Message"));

  // 4 Misc
  auto* misc = new QWidget;
  auto* x = new QGridLayout(misc);
  txtDefaultMap = Box(misc, "txtDefaultMap");
  txtTNCLog = Box(misc, "txtTNCLog");
  txtTCPLog = Box(misc, "txtTCPLog");
  chkLogTcpData = Tick(misc, "chkLogTcpData", "Log Tcp Data");
  // The stored MobileColor is this list's index, for example 4 for Blue.
  cboMobileColor = List(misc, "cboMobileColor",
                        {"Black", "Red", "Green", "Yellow", "Blue", "Magenta", "Cyan", "White"});
  txtTactical = Box(misc, "txtTactical");
  chkTactical = Tick(misc, "chkTactical", "Beacon Tactical Call");
  Row(x, "Initial Map View", txtDefaultMap);
  Row(x, "Tnc Log File", txtTNCLog);
  Row(x, "Tcp Log File", txtTCPLog);
  x->addWidget(chkLogTcpData, x->rowCount(), 1);
  Row(x, "Mobile Station", cboMobileColor);
  Row(x, "Tactical Call", txtTactical);
  x->addWidget(chkTactical, x->rowCount(), 1);
  x->setRowStretch(x->rowCount(), 1);
  SSTab1->addTab(misc, QStringLiteral("Misc"));

  // The numeric boxes check themselves when the operator leaves them.
  const auto whole = [](double low, double high, const char* msg) {
    // A Check holds, in order, whether to round to a whole number, the low and high limits, and
    // the message. Power, Gain, Lat and Lon are the only non-whole rules and accept any real
    // number in range.
    return Check{true, low, high, QString::fromLatin1(msg)};
  };
  // HUGE_VAL is positive infinity for IEEE doubles, so Gain has no limits and fails only on text
  // that ParseNumber cannot read.
  const double inf = HUGE_VAL;
  checks_ = {
      {txtAlt, whole(0, 999999, "Enter a number between 0 and 999999 for altitude!")},
      {txtPower, {false, 0, inf, QStringLiteral("Enter a positive number for station power!")}},
      {txtHeight, whole(0, 2000000000, "Enter a number between 0 and 2000000000 for height!")},
      {txtGain, {false, -inf, inf, QStringLiteral("Enter a number for gain!")}},
      {txtPosDir, whole(0, 360, "Enter an interger between 0 and 360 for directivity!")},
      {txtLat, {false, -90, 90, QStringLiteral("Enter a value between -90 and 90 for latitude!")}},
      {txtLon,
       {false, -180, 180, QStringLiteral("Enter a value between -180 and 180 for longitude!")}},
      {txtDir, whole(0, 360, "Enter an interger between 0 and 360 for wind direction!")},
      {txtSpeed, whole(0, 999, "Enter an interger between 0 and 999 for wind speed!")},
      {txtGust, whole(0, 999, "Enter an interger between 0 and 999 for gust!")},
      {txtTemp, whole(-99, 999, "Enter an interger between -99 and 999 for temperature!")},
      {txtRain1, whole(0, 999, "Enter an interger between 0 and 999 for rain in the last hour!")},
      {txtRain24,
       whole(0, 999, "Enter an interger between 0 and 999 for rain in the last 24 hours!")},
      {txtRain12, whole(0, 999, "Enter an interger between 0 and 999 for rain since midnight!")},
      // 100 % is a reading the weather station stores.
      {txtHumidity, whole(0, 100, "Enter an interger between 0 and 100 for humidity!")},
      {txtPressure, whole(0, 99999, "Enter an interger between 0 and 99999 for pressure!")},
  };
  // The filter covers exactly the sixteen boxes in checks_; other boxes are never checked on
  // leaving.
  for (QLineEdit* box : checks_.keys()) box->installEventFilter(this);
}

// A control changes only when its key exists or parses, so it otherwise keeps the state BuildTabs
// gave it. Loaded text is not range-checked here.
void frmOptions::Form_Load() {
  struct TextKey {
    QLineEdit* box;
    const char* key;
  };
  // Call, Dest and Path go in first, then the symbol index, then the boxes that have rules.
  const TextKey first[] = {{txtCall, "Call"}, {txtDest, "Dest"}, {txtVia, "Path"}};
  for (const TextKey& t : first)
    if (Has(t.key)) t.box->setText(Setting(t.key));
  if (Has("Symbol")) LoadIndex(cboSymbol, "Symbol");
  const TextKey rest[] = {{txtLat, "Lat"},          {txtLon, "Lon"},          {txtAlt, "Alt"},
                          {txtPower, "Power"},      {txtHeight, "Height"},    {txtGain, "Gain"},
                          {txtPosDir, "Directivity"}, {txtComment, "Comment"}, {txtDir, "WindDir"},
                          {txtSpeed, "WindSpeed"},  {txtGust, "Gust"},  {txtTemp, "Temperature"},
                          {txtRain1, "Rain1"},      {txtRain24, "Rain24"},    {txtRain12, "Rain12"},
                          {txtHumidity, "Humidity"}, {txtPressure, "Pressure"}};
  for (const TextKey& t : rest)
    if (Has(t.key)) t.box->setText(Setting(t.key));
  // Sets PinPoint's visibility for the tab open at start, index 0, which hides it.
  SSTab1_Click();
  // ParseNumber returns an optional, and an empty optional never equals 1.0. An absent or
  // unreadable name setting therefore leaves the tick clear.
  chkShowRfNames->setChecked(ParseNumber(Setting("ShowRFNames")) == 1.0);
  chkShowTcpNames->setChecked(ParseNumber(Setting("ShowTCPNames")) == 1.0);
  // true checks optAll and false checks optMe. An unreadable value leaves both as they were.
  if (const auto all = BooleanSetting("All")) (*all ? optAll : optMe)->setChecked(true);
  const std::pair<QCheckBox*, const char*> ticks[] = {{chkBulletin, "ReceiveBulletin"},
                                                      {chkMatch, "MatchSSID"},
                                                      {chkPlayAll, "PlayAll"}};
  // Each of these ticks is set only when its text reads as a Boolean.
  for (const auto& [box, key] : ticks)
    if (const auto on = BooleanSetting(key)) box->setChecked(*on);
  if (Has("MessageSubnet")) txtSubnet->setText(Setting("MessageSubnet"));
  if (Has("WaveFile")) txtWaveFile->setText(Setting("WaveFile"));
  if (Has("PositionInt")) LoadIndex(cboPositionInterval, "PositionInt");
  if (Has("WeatherInt")) LoadIndex(cboWeatherInterval, "WeatherInt");
  if (Has("DefaultMap")) txtDefaultMap->setText(Setting("DefaultMap"));
  if (Has("TNCLog")) txtTNCLog->setText(Setting("TNCLog"));
  if (Has("TCPLog")) txtTCPLog->setText(Setting("TCPLog"));
  if (const auto on = BooleanSetting("LogTcpData")) chkLogTcpData->setChecked(*on);
  if (Has("MobileColor")) LoadIndex(cboMobileColor, "MobileColor");
  if (Has("Tactical")) txtTactical->setText(Setting("Tactical"));
  if (const auto on = BooleanSetting("BeaconTactical")) chkTactical->setChecked(*on);
}

// PinPoint and its separator show only on the Position tab (index 1). For example, switching to
// Weather (2) hides both.
void frmOptions::SSTab1_Click() {
  const bool position = SSTab1->currentIndex() == 1;
  toolbarButtons_.value(QStringLiteral("Separator"))->setVisible(position);
  toolbarButtons_.value(QStringLiteral("PinPoint"))->setVisible(position);
}

// Walks up the parents until it reaches a widget that is a page of SSTab1. For example, txtAlt
// leads to the Position page and gives 1. A widget outside every tab gives -1.
int frmOptions::TabOf(QWidget* w) const {
  for (; w; w = w->parentWidget())
    if (const int tab = SSTab1->indexOf(w); tab >= 0) return tab;
  return -1;
}

// Switches tab only when the box belongs to one, then gives it focus.
void frmOptions::ShowField(QWidget* box) {
  if (const int tab = TabOf(box); tab >= 0) SSTab1->setCurrentIndex(tab);
  box->setFocus();
}

// Only a box with a rule and non-empty text can fail. An empty box always passes, so optional
// fields may stay blank.
bool frmOptions::FieldPasses(QLineEdit* box) const {
  const auto it = checks_.constFind(box);
  if (it == checks_.constEnd() || box->text().isEmpty()) return true;
  const std::optional<double> v = ParseNumber(box->text());
  if (!v) return false;
  // Whole-number rules round to the nearest integer before the range test. For example, "360.4"
  // becomes 360 and passes directivity, while "360.6" becomes 361 and fails.
  const double value = it->whole ? std::nearbyint(*v) : *v;
  return value >= it->low && value <= it->high;
}

// Shows the message only on failure and returns whether the box passed.
bool frmOptions::ValidateField(QLineEdit* box) {
  if (FieldPasses(box)) return true;
  // validating_ covers the clear and the message, so the focus-out that the message box causes is
  // not checked again.
  validating_ = true;
  // The bad text is removed, and an empty box passes. A second check of the same box therefore
  // succeeds, and the bad value can never be saved.
  box->clear();
  ShowMessage(this, checks_.value(box).message);
  validating_ = false;
  return false;
}

// Checks run in the order required fields, header characters, then ranges. Storing starts only
// when all pass. A false return keeps the dialog open.
bool frmOptions::Save() {
  if (txtCall->text().isEmpty() || txtDest->text().isEmpty()) {
    QLineEdit* empty = txtCall->text().isEmpty() ? txtCall : txtDest;
    // The field is shown before the message so it is visible behind it, and shown again afterwards
    // to take back focus once the message closes.
    ShowField(empty);
    ShowMessage(this, QStringLiteral("You must enter call sign and unproto path!"));
    ShowField(empty);
    return false;
  }
  // Every packet carries them in its header.
  for (QLineEdit* box : {txtCall, txtDest}) {
    // Dest is checked only after Call, so only the first bad one is reported.
    if (!IsHeaderCall(box->text())) {
      ShowField(box);
      ShowMessage(this, QStringLiteral("Enter the call sign and destination without blanks or the "
                                   "characters , > : *!"));
      ShowField(box);
      return false;
    }
  }
  // The field checks run again: Enter saves without leaving the box. The
  // field is shown before its message.
  for (QLineEdit* box : {txtLat, txtLon, txtAlt, txtPower, txtHeight, txtGain, txtPosDir, txtDir,
                         txtSpeed, txtGust, txtTemp, txtRain1, txtRain24, txtRain12, txtHumidity,
                         txtPressure}) {
    // Boxes are tried in list order, and only the first failure is reported. For example, with
    // both Lat and Alt bad, Lat is cleared and reported.
    if (!FieldPasses(box)) {
      ShowField(box);
      ValidateField(box);
      ShowField(box);
      return false;
    }
  }
  // Whole-number fields are stored as whole numbers.
  auto asTyped = [this](QLineEdit* box) {
    // For example, "12.6" in Alt is stored as "13", while Lat's "45.50" is stored as typed. Empty
    // text stays empty.
    const QString t = box->text();
    if (t.isEmpty() || !checks_.value(box).whole) return t;
    return QString::number(qint64(std::nearbyint(ParseNumber(t).value_or(0))));
  };
  const QString yes = BooleanText(true), no = BooleanText(false);
  // Call, Dest, Path and MessageSubnet are stored in upper case. Tactical and the file paths keep
  // their case.
  Store("Call", txtCall->text().toUpper());
  Store("Dest", txtDest->text().toUpper());
  Store("Path", txtVia->text().toUpper());
  Store("Symbol", QString::number(cboSymbol->currentIndex()));
  // The two name settings are stored as "1"/"0", while the other ticks use BooleanText. That is
  // why Form_Load reads them with ParseNumber instead of BooleanSetting.
  Store("ShowRFNames", chkShowRfNames->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
  Store("ShowTCPNames", chkShowTcpNames->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
  Store("ReceiveBulletin", chkBulletin->isChecked() ? yes : no);
  Store("MatchSSID", chkMatch->isChecked() ? yes : no);
  Store("PlayAll", chkPlayAll->isChecked() ? yes : no);
  Store("All", optAll->isChecked() ? yes : no);
  Store("PositionInt", QString::number(cboPositionInterval->currentIndex()));
  Store("WeatherInt", QString::number(cboWeatherInterval->currentIndex()));
  const std::pair<const char*, QLineEdit*> values[] = {
      {"Lat", txtLat},           {"Lon", txtLon},       {"Alt", txtAlt},
      {"Power", txtPower},       {"Height", txtHeight}, {"Gain", txtGain},
      {"Directivity", txtPosDir}, {"Comment", txtComment}, {"WindDir", txtDir},
      {"WindSpeed", txtSpeed},   {"Gust", txtGust},     {"Temperature", txtTemp},
      {"Rain1", txtRain1},       {"Rain24", txtRain24}, {"Rain12", txtRain12},
      {"Humidity", txtHumidity}, {"Pressure", txtPressure}};
  // Every box in the list is written, including empty ones, so clearing a box clears its stored
  // value.
  for (const auto& [key, box] : values) Store(key, asTyped(box));
  Store("MessageSubnet", txtSubnet->text().toUpper());
  Store("WaveFile", txtWaveFile->text());
  // The map and log paths are trimmed before storing.
  Store("DefaultMap", txtDefaultMap->text().trimmed());
  Store("TNCLog", txtTNCLog->text().trimmed());
  Store("TCPLog", txtTCPLog->text().trimmed());
  Store("LogTcpData", chkLogTcpData->isChecked() ? yes : no);
  Store("MobileColor", QString::number(cboMobileColor->currentIndex()));
  Store("Tactical", txtTactical->text());
  Store("BeaconTactical", chkTactical->isChecked() ? yes : no);
  return true;
}

// Handles Save, Cancel and PinPoint; any other command is ignored.
void frmOptions::HandleCommand(const QString& command) {
  if (command == QLatin1String("Save")) {
    if (!Save()) return;
    try {
      // If adding the station node fails, the failure is only logged, and the settings are still
      // confirmed and the dialog closed.
      if (main_) main_->AddMyStationNode();
    } catch (...) {
      kcommon::LogCaughtFailure("adding the own station node");
    }
    // Settings are confirmed only after a successful Save. Cancel skips this step.
    StoreConfirmedSettings(SettingsGroup::App);
    // closing_ is set before close so that the focus-outs during closing are not checked.
    closing_ = true;
    close();
  } else if (command == QLatin1String("Cancel")) {
    closing_ = true;
    close();
  } else if (command == QLatin1String("PinPoint")) {
    try {
      // The map pick reports back through the "Settings" target registered in the constructor,
      // which fills txtLat and txtLon.
      if (main_) EnterPickMode(*main_->mpCtrl, main_->mapDoc, this, QStringLiteral("Settings"));
    } catch (...) {
      kcommon::LogCaughtFailure("starting to pick a point on the map");
    }
  }
}

void frmOptions::Command1_Click() {
  // An empty result, such as a cancelled file dialog, keeps the previous path.
  const QString chosen = ChooseWaveFile ? ChooseWaveFile(this) : QString();
  if (!chosen.isEmpty()) txtWaveFile->setText(chosen);
}

// Checks a box with a rule when the operator leaves it. The event is always passed on and never
// consumed.
bool frmOptions::eventFilter(QObject* watched, QEvent* event) {
  // Focus leaving for another window (the check's own message box) or the
  // dialog closing is not the operator leaving the box.
  if (event->type() == QEvent::FocusOut && !validating_ && !closing_ &&
      static_cast<QFocusEvent*>(event)->reason() != Qt::ActiveWindowFocusReason &&
      static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
    if (auto* box = qobject_cast<QLineEdit*>(watched); box && checks_.contains(box)) {
      // Checks at once when the box is on the current tab or passes anyway. A passing box only
      // returns true from ValidateField.
      if (TabOf(box) == SSTab1->currentIndex() || FieldPasses(box)) {
        ValidateField(box);
      } else {
        // Left by going to another tab: once the change has ended, back to
        // the field, then its message.
        QPointer<QLineEdit> field(box);
        // The zero-delay timer runs after the tab change has finished. The QPointer drops the
        // check if the box is deleted in the meantime, for example when the dialog closes.
        QTimer::singleShot(0, this, [this, field] {
          // The state is tested again because the dialog may have started closing before the timer
          // fired.
          if (!field || closing_ || FieldPasses(field)) return;
          ShowField(field);
          ValidateField(field);
          ShowField(field);
        });
      }
    }
  // Focus events on the watched boxes still reach them.
  return QDialog::eventFilter(watched, event);
}

// Enter and Escape are taken here before QDialog's own handling, so they save or cancel through
// HandleCommand instead of accepting or rejecting directly.
void frmOptions::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    HandleCommand(QStringLiteral("Save"));
    return;
  }
  if (event->key() == Qt::Key_Escape) {
    HandleCommand(QStringLiteral("Cancel"));
    return;
  }
  // All other keys keep the default QDialog behaviour.
  QDialog::keyPressEvent(event);
}

// Also covers closes that do not come from HandleCommand, such as the title bar close, so
// focus-outs during teardown are ignored.
void frmOptions::closeEvent(QCloseEvent* event) {
  closing_ = true;
  QDialog::closeEvent(event);
}
