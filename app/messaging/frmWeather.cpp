/*
 * Builds the weather dialog from a table of nine numeric rows and fills them from
 * vars::frmWeather. On Send it writes the checked values back there and closes Accepted; nothing
 * is transmitted here. Form_Load raises bWeatherCancel and only a successful Send lowers it, so
 * any other close leaves it raised.
 */
#include "messaging/frmWeather.h"

#include <QLineEdit>

#include "core/Settings.h"
#include "core/SettingsConvert.h"

frmWeatherVars vars::frmWeather;

namespace {

// Points ReportDialog at vars::frmWeather's link flags and From, To and Via texts.
ReportDialog::Kept WeatherKept() {
  frmWeatherVars& v = vars::frmWeather;
  return {&v.bSendRF, &v.bSendTCP, &v.sWeatherFrom, &v.sWeatherTo, &v.sWeatherVia};
}

// Builds the range message. For example, (0, 360, "wind direction") gives "Enter an interger
// between 0 and 360 for wind direction!".
QString Interger(int lo, int hi, const char* what) {
  return QStringLiteral("Enter an interger between %1 and %2 for %3!").arg(lo).arg(hi).arg(
      QLatin1String(what));
}

}  // namespace

frmWeather::frmWeather(const ReportParts& parts, const LinkFlags& links)
    : ReportDialog(parts, QStringLiteral("Weather"), QStringLiteral("Unproto"), WeatherKept()) {
  setObjectName(QStringLiteral("frmWeather"));
  AddToolbarButton(QStringLiteral("Send"), QStringLiteral("Send"));
  AddToolbarButton(QStringLiteral("Cancel"), QStringLiteral("Cancel"));
  // One row per box: the member it sets, the object name, the label, the unit hint, the inclusive
  // range, the wording for the range message and the reset text for the check.
  struct Row {
    QLineEdit** box;
    const char* name;
    const char* label;
    const char* unit;
    int lo, hi;
    const char* what;
    const char* reset;
  };
  const Row rows[] = {
      {&txtDir, "txtDir", "Wind Direction", "degrees from north", 0, 360, "wind direction", ""},
      {&txtSpeed, "txtSpeed", "Sustained one minute wind speed", "mph", 0, 999, "wind speed", ""},
      {&txtGust, "txtGust", "Peak wind speed in the last 5 minutes", "mph", 0, 999, "gust", ""},
      {&txtTemp, "txtTemp", "Temperature", "degrees Fahrenheit", -99, 999, "temperature", ""},
      {&txtRain1, "txtRain1", "Rainfall in the last hour", "0.01 inch", 0, 999,
       "rain in the last hour", "0"},
      {&txtRain24, "txtRain24", "Rainfall in the last 24 hours", "0.01 inch", 0, 999,
       "rain in the last 24 hours", "0"},
      {&txtRain12, "txtRain12", "Rainfall since midnight", "0.01 inch", 0, 999,
       "rain since midnight", "0"},
      {&txtHumidity, "txtHumidity", "Humidity", "% (enter 0 for 100)", 0, 99, "humidity", "0"},
      {&txtPressure, "txtPressure", "Barometric pressure", "0.1 millibar/hPascal", 0, 99999,
       "pressure", "0"},
  };
  int r = 0;
  // Row order gives the grid row, 0 to 8. Pressure alone is checked as a 32-bit number, since its
  // upper bound of 99999 is beyond a 16-bit integer.
  for (const Row& row : rows) {
    *row.box = AddBodyBox(r++, QLatin1String(row.label), QLatin1String(row.unit), row.name);
    AddNumericCheck(*row.box, {*row.box == txtPressure ? NumberKind::Integer32 : NumberKind::Integer16,
                               double(row.lo), double(row.hi), Interger(row.lo, row.hi, row.what),
                               QLatin1String(row.reset)});
  }
  Form_Load(links);
}

void frmWeather::Form_Load(const LinkFlags& links) {
  frmWeatherVars& v = vars::frmWeather;
  OpenLinkBoxes(links);
  PresetBoxes(AppSettings.Item(QStringLiteral("Dest")));
  // The kept 16-bit values widen to qint32 here so that pressure fits the same list.
  const std::pair<QLineEdit*, qint32> values[] = {
      {txtDir, v.iWeatherDir},       {txtSpeed, v.iWeatherSpeed},   {txtGust, v.iWeatherGust},
      {txtTemp, v.iWeatherTemp},     {txtRain1, v.iWeatherRain1},   {txtRain24, v.iWeatherRain24},
      {txtRain12, v.iWeatherRain12}, {txtHumidity, v.iWeatherHumidity},
      {txtPressure, v.iWeatherPressure}};
  for (const auto& [box, value] : values) box->setText(NumberText(value));
  // Raised on each opening, so closing any way other than a successful Send reports a cancel to
  // the opener.
  v.bWeatherCancel = true;
}

void frmWeather::HandleCommand(const QString& key) {
  if (key == QLatin1String("Send")) {
    Send();
  } else if (key == QLatin1String("Cancel")) {
    vars::frmWeather.bWeatherCancel = true;
    CloseDialog(QDialog::Rejected);
  }
}

void frmWeather::Send() {
  frmWeatherVars& v = vars::frmWeather;
  if (txtFrom->text().isEmpty() || txtTo->text().isEmpty())
    return Say(this, QStringLiteral("You must enter call sign and unproto!"));
  // These four get a joint message when empty. An empty box among the other five fails in the loop
  // below with its own range message.
  for (QLineEdit* box : {txtDir, txtSpeed, txtGust, txtTemp})
    if (box->text().isEmpty())
      return Say(this, QStringLiteral("Wind direction, speed, gust and temperature are required!"));
  v.sWeatherFrom = txtFrom->text().toUpper();
  v.sWeatherTo = txtTo->text().toUpper();
  v.sWeatherVia = txtVia->text().toUpper();
  // targets and shorts advance together by i. The first eight boxes have no wide target and write
  // shorts[0] to shorts[7]; the ninth, pressure, writes the 32-bit entry, so shorts is never read
  // at index 8.
  const std::pair<QLineEdit*, qint32*> targets[] = {
      {txtDir, nullptr}, {txtSpeed, nullptr}, {txtGust, nullptr}, {txtTemp, nullptr},
      {txtRain1, nullptr}, {txtRain24, nullptr}, {txtRain12, nullptr}, {txtHumidity, nullptr},
      {txtPressure, &v.iWeatherPressure}};
  qint16* shorts[] = {&v.iWeatherDir,    &v.iWeatherSpeed,  &v.iWeatherGust,
                      &v.iWeatherTemp,   &v.iWeatherRain1,  &v.iWeatherRain24,
                      &v.iWeatherRain12, &v.iWeatherHumidity};
  int i = 0;
  // Each value is written as soon as its box passes. A failure part way leaves the earlier boxes'
  // values already stored, while bWeatherCancel stays raised.
  for (const auto& [box, wide] : targets) {
    const std::optional<double> value = BoxValue(box);  // empty text fails here
    if (!value) return Say(this, CheckMessage(box));
    if (wide)
      *wide = qint32(*value);
    else
      *shorts[i] = qint16(*value);
    ++i;
  }
  v.bWeatherCancel = false;
  CloseDialog(QDialog::Accepted);
}
