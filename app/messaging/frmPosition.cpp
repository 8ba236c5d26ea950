/*
 * Builds the position dialog on ReportDialog's shared parts, fills it from vars::frmPosition with
 * the station settings as fallback, and sends a position report on Send. The constructor adds the
 * toolbar commands, the boxes with their numeric checks and the map point pick, then calls
 * Form_Load. Send checks the boxes, reads them into a PositionValues and stores them back in
 * vars::frmPosition. It then builds the text with PositionReport and hands it to TransmitReport
 * with the kept link flags. Every command other than Send goes to HandlePointCommand.
 */
#include "messaging/frmPosition.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

#include "core/Settings.h"
#include "core/SettingsConvert.h"
#include "map/MapCoordinates.h"
#include "messaging/PacketFormats.h"
#include "messaging/ReportCommands.h"
#include "CaughtFailure.h"

// The kept entries for this dialog; their values outlive each dialog and preset the next one.
frmPositionVars vars::frmPosition;

namespace {

// Points ReportDialog at the kept link flags and the From, To and Via texts, so the shared parts
// read and write them in place.
ReportDialog::Kept PositionKept() {
  frmPositionVars& v = vars::frmPosition;
  return {&v.bSendRF, &v.bSendTCP, &v.sPositionFrom, &v.sPositionTo, &v.sPositionVia};
}

}  // namespace

// Both limits are inclusive: 81 W and 5120 ft fit, while 82 W or 5121 ft do not.
bool PhgFits(int watts, qint32 feet) { return watts <= 81 && feet <= 5120; }

frmPosition::frmPosition(const ReportParts& parts, const LinkFlags& links)
    : ReportDialog(parts, QStringLiteral("Position"), QStringLiteral("Unproto"), PositionKept()) {
  setObjectName(QStringLiteral("frmPosition"));
  setWindowFlag(Qt::Window);
  // Each of these three buttons uses its word as both key and caption; PinPoint gets its own
  // caption.
  for (const char* key : {"Send", "Cancel", "Minimize"})
    AddToolbarButton(QLatin1String(key), QLatin1String(key));
  AddToolbarButton(QStringLiteral("PinPoint"), QStringLiteral("Get Coordinates"));
  QGridLayout* g = Body();
  txtLat = AddBodyBox(0, QStringLiteral("Latitude"), QStringLiteral("+/-dd.dddd"), "txtLat");
  txtLon = AddBodyBox(1, QStringLiteral("Longitude"), QStringLiteral("+/-ddd.dddd"), "txtLon");
  txtAlt = AddBodyBox(2, QStringLiteral("Altitude"), QStringLiteral("feet (optional)"), "txtAlt");
  txtPower = AddBodyBox(3, QStringLiteral("Power"), QStringLiteral("watt (optional)"), "txtPower");
  txtHeight =
      AddBodyBox(4, QStringLiteral("Height"), QStringLiteral("feet (optional)"), "txtHeight");
  txtGain = AddBodyBox(5, QStringLiteral("Gain"), QStringLiteral("db (optional)"), "txtGain");
  txtDir = AddBodyBox(6, QStringLiteral("Directivity"), QStringLiteral("degrees (optional)"),
                  "txtDir");
  cboSymbol = new QComboBox(this);
  cboSymbol->setObjectName(QStringLiteral("cboSymbol"));
  cboSymbol->addItems(PositionSymbolCaptions());
  g->addWidget(new QLabel(QStringLiteral("Symbol"), this), 7, 0);
  g->addWidget(cboSymbol, 7, 1, 1, 2);
  txtComment = AddWideBox(8, QStringLiteral("Comment"), QStringLiteral("(43 characters max.)"),
                      "txtComment", 43);
  using K = NumberKind;
  // Each check carries a number kind, an inclusive range, the message shown on failure and a reset
  // text of "0". Power, gain and directivity are 16-bit; altitude and height are 32-bit.
  AddNumericCheck(txtAlt, {K::Integer32, 0, 999999,
                           QStringLiteral("Enter a number between 0 and 999999 for altitude!"),
                           QStringLiteral("0")});
  AddNumericCheck(txtPower, {K::Integer16, 0, 5000,
                             QStringLiteral("Enter an interger between 0 and 5000 for power!"),
                             QStringLiteral("0")});
  AddNumericCheck(txtHeight, {K::Integer32, 0, 2000000000,
                              QStringLiteral("Enter a number between 0 and 2000000000 for height!"),
                              QStringLiteral("0")});
  AddNumericCheck(txtGain, {K::Integer16, 0, 9,
                            QStringLiteral("Enter an interger between 0 and 9 for gain!"),
                            QStringLiteral("0")});
  AddNumericCheck(txtDir, {K::Integer16, 0, 360,
                           QStringLiteral("Enter an interger between 0 and 360 for directivity!"),
                           QStringLiteral("0")});
  // Lets the map fill the latitude and longitude boxes. Every key except Send, PinPoint included,
  // is passed to HandlePointCommand below.
  UsePointPick(QStringLiteral("Position"), txtLat, txtLon);
  Form_Load(links);
}

void frmPosition::Form_Load(const LinkFlags& links) {
  const frmPositionVars& v = vars::frmPosition;
  OpenLinkBoxes(links);
  PresetBoxes(AppSettings.Item(QStringLiteral("Dest")));
  // A kept latitude, longitude or altitude of exactly 0 counts as unset, so the station's own
  // setting shows instead. A kept 0 for power, height, gain or directivity is shown as it is.
  txtLat->setText(v.dPositionLat != 0 ? ShortestDecimal(v.dPositionLat)
                                      : AppSettings.Item(QStringLiteral("Lat")));
  txtLon->setText(v.dPositionLon != 0 ? ShortestDecimal(v.dPositionLon)
                                      : AppSettings.Item(QStringLiteral("Lon")));
  txtAlt->setText(v.lPositionAlt != 0 ? NumberText(v.lPositionAlt)
                                      : AppSettings.Item(QStringLiteral("Alt")));
  txtPower->setText(NumberText(v.iPositionPower));
  txtHeight->setText(NumberText(v.lPositionHeight));
  txtGain->setText(NumberText(v.iPositionGain));
  txtDir->setText(NumberText(v.iPositionDir));
  // A kept symbol index outside the combo's items falls back to the first item. For example, 12
  // with 10 items selects 0.
  cboSymbol->setCurrentIndex(v.iPositionSymbol >= 0 && v.iPositionSymbol < cboSymbol->count()
                                 ? v.iPositionSymbol
                                 : 0);
  txtComment->setText(v.sPositionComment);
}

void frmPosition::HandleCommand(const QString& key) {
  if (key == QLatin1String("Send"))
    Send();
  else
    HandlePointCommand(key);
}

void frmPosition::Send() {
  // Each failed check shows its message and returns without closing, so the user can correct the
  // box.
  if (txtFrom->text().isEmpty() || txtTo->text().isEmpty())
    return Say(this, QStringLiteral("You must enter call sign and unproto!"));
  if (txtLat->text().isEmpty() || txtLon->text().isEmpty())
    return Say(this, QStringLiteral("You must enter latitude and longitude!"));
  // Every box again: text that never left its box must not go out as
  // another value than the one shown.
  if (!ValidateBoxes({txtLat, txtLon, txtAlt, txtPower, txtHeight, txtGain, txtDir})) return;
  // An empty optional box reads as 0. A filled one goes through ToInteger or ToLong after
  // ValidateBoxes has range-checked it.
  const auto whole16 = [](QLineEdit* b) { return b->text().isEmpty() ? qint16(0) : ToInteger(b->text()); };
  const auto whole32 = [](QLineEdit* b) { return b->text().isEmpty() ? qint32(0) : ToLong(b->text()); };
  PositionValues values;
  // Any throw while reading is logged, and the dialog stays open with nothing stored.
  try {
    values.latitude = *ParseNumber(txtLat->text());
    values.longitude = *ParseNumber(txtLon->text());
    values.altitude = whole32(txtAlt);
    values.power = whole16(txtPower);
    values.height = whole32(txtHeight);
    values.gain = whole16(txtGain);
    values.directivity = whole16(txtDir);
  } catch (...) {
    kcommon::LogCaughtFailure("reading the position's numbers");
    return;  // the checks above leave only numbers
  }
  values.symbolIndex = cboSymbol->currentIndex();
  values.comment = txtComment->text();

  // The entries are written before the PHG check, so a refused report still leaves these values
  // for the next opening. The comment is stored only once the report text has been built.
  frmPositionVars& v = vars::frmPosition;
  v.sPositionFrom = txtFrom->text().toUpper();
  v.sPositionTo = txtTo->text().toUpper();
  v.sPositionVia = txtVia->text().toUpper();
  v.iPositionSymbol = qint16(values.symbolIndex);
  v.dPositionLat = values.latitude;
  v.dPositionLon = values.longitude;
  v.lPositionAlt = values.altitude;
  v.iPositionPower = qint16(values.power);
  v.lPositionHeight = values.height;
  v.iPositionGain = qint16(values.gain);
  v.iPositionDir = qint16(values.directivity);

  // PHG is checked only when both power and height are given. For example, 100 W at 200 ft fails
  // on power and the dialog stays open, while 100 W with no height passes on.
  if (values.power != 0 && values.height != 0 && !PhgFits(values.power, values.height))
    return Say(this, kPhgRangeMessage);
  QString info;
  try {
    // A comment longer than allowed comes back as CommentTooLongError and gets its own message.
    // Any other failure is logged and nothing is sent.
    info = PositionReport(values);
  } catch (const CommentTooLongError&) {
    return Say(this, kCommentTooLongMessage);
  } catch (...) {
    kcommon::LogCaughtFailure("building the position report");
    return;
  }
  v.sPositionComment = values.comment;
  // QPointer turns null if the dialog is deleted while TransmitReport runs, so CloseDialog is
  // called only on a dialog that still exists. That dialog closes as Accepted after the transmit
  // call in every case.
  QPointer<frmPosition> self(this);
  TransmitReport(Parts(), {v.sPositionFrom, v.sPositionTo, v.sPositionVia, info}, v.bSendRF, v.bSendTCP,
                 QStringLiteral("Position report not sent correctly, check TNC connection!"));
  if (self) CloseDialog(QDialog::Accepted);
}
