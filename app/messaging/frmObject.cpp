/*
 * The object dialog is a top-level window whose toolbar sends the object or hands Cancel, Minimize
 * and PinPoint to the shared point commands. Form_Load fills the boxes from the global
 * vars::frmObject. Send checks the fields, writes them back there, builds the object report and
 * hands it to TransmitReport with the kept link choices. Send copies what it needs before
 * transmitting, because the engine calls can let the dialog be closed and deleted meanwhile.
 */
#include "messaging/frmObject.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

#include "core/Settings.h"
#include "core/SettingsConvert.h"
#include "map/MapCoordinates.h"
#include "map/LinkState.h"
#include "messaging/PacketFormats.h"
#include "messaging/ReportCommands.h"
#include "CaughtFailure.h"

frmObjectVars vars::frmObject;

namespace {

ReportDialog::Kept ObjectKept() {
  frmObjectVars& v = vars::frmObject;
  return {&v.bSendRF, &v.bSendTCP, &v.sObjectFrom, &v.sObjectTo, &v.sObjectVia};
}

// The label goes in column 0 and the list spans columns 1 and 2.
QComboBox* AddList(ReportDialog* d, QGridLayout* g, int row, const QString& label,
                   const QStringList& items, const char* name) {
  auto* box = new QComboBox(d);
  box->setObjectName(QLatin1String(name));
  box->addItems(items);
  g->addWidget(new QLabel(label, d), row, 0);
  g->addWidget(box, row, 1, 1, 2);
  return box;
}

}  // namespace

frmObject::frmObject(const ReportParts& parts, const LinkFlags& links)
    : ReportDialog(parts, QStringLiteral("Object"), QStringLiteral("Unproto"), ObjectKept()) {
  setObjectName(QStringLiteral("frmObject"));
  setWindowFlag(Qt::Window);
  for (const char* key : {"Send", "Cancel", "Minimize"})
    AddToolbarButton(QLatin1String(key), QLatin1String(key));
  AddToolbarButton(QStringLiteral("PinPoint"), QStringLiteral("Get Coordinates"));
  txtName = AddBodyBox(0, QStringLiteral("Name"), QString(), "txtName");
  cboSymbol = AddList(this, Body(), 1, QStringLiteral("Symbol"), ObjectSymbolCaptions(), "cboSymbol");
  cboState = AddList(this, Body(), 2, QStringLiteral("State"),
                     {QStringLiteral("Active"), QStringLiteral("Cancelled")}, "cboState");
  txtLat = AddBodyBox(3, QStringLiteral("Latitude"), QStringLiteral("+/-dd.dddd"), "txtLat");
  txtLon = AddBodyBox(4, QStringLiteral("Longitude"), QStringLiteral("+/-ddd.dddd"), "txtLon");
  txtAlt = AddBodyBox(5, QStringLiteral("Altitude"), QStringLiteral("feet (optional)"), "txtAlt");
  txtComment = AddWideBox(6, QStringLiteral("Comment"), QStringLiteral("(43 characters max.)"),
                          "txtComment", 43);
  using K = NumberKind;
  // Leaving the altitude box with a bad value shows the message and puts back "0".
  AddNumericCheck(txtAlt, {K::Integer32, 0, 999999,
                           QStringLiteral("Enter a number between 0 and 999999 for altitude!"),
                           QStringLiteral("0")});
  UsePointPick(QStringLiteral("Object"), txtLat, txtLon);
  Form_Load(links);
}

void frmObject::Form_Load(const LinkFlags& links) {
  const frmObjectVars& v = vars::frmObject;
  OpenLinkBoxes(links);
  txtName->setText(v.sObjectName);
  PresetBoxes(AppSettings.Item(QStringLiteral("Dest")));
  // A stored 0 shows as an empty box, so a point with latitude or longitude exactly 0 must be
  // typed again before Send.
  txtLat->setText(v.dObjectLat != 0 ? ShortestDecimal(v.dObjectLat) : QString());
  txtLon->setText(v.dObjectLon != 0 ? ShortestDecimal(v.dObjectLon) : QString());
  txtAlt->setText(NumberText(v.lObjectAlt));
  // An index outside the list's range falls back to the first item.
  const auto index = [](QComboBox* list, int i) { list->setCurrentIndex(i >= 0 && i < list->count() ? i : 0); };
  index(cboSymbol, v.iObjectSymbol);
  index(cboState, v.iObjectState);
  txtComment->setText(v.sObjectComment);
}

void frmObject::HandleCommand(const QString& key) {
  if (key == QLatin1String("Send"))
    Send();
  else
    HandlePointCommand(key);
}

void frmObject::Send() {
  const QString name = txtName->text();
  if (name.isEmpty()) return Say(this, QStringLiteral("You must enter the object name!"));
  if (name.size() > 9)
    return Say(this, QStringLiteral("Object name can not be longer than 9 characters!"));
  if (txtFrom->text().isEmpty() || txtTo->text().isEmpty())
    return Say(this, QStringLiteral("You must enter the sender's call sign and unproto!"));
  if (txtLat->text().isEmpty() || txtLon->text().isEmpty())
    return Say(this, QStringLiteral("You must enter latitude and longitude!"));
  // Every box again: text that never left its box must not go out as
  // another value than the one shown.
  if (!ValidateBoxes({txtLat, txtLon, txtAlt})) return;
  ObjectValues values;
  try {
    // ValidateBoxes passed and the boxes are not empty, so ParseNumber has a value here.
    values.latitude = *ParseNumber(txtLat->text());
    values.longitude = *ParseNumber(txtLon->text());
    // An empty altitude box is sent as 0.
    values.altitude = txtAlt->text().isEmpty() ? 0 : ToLong(txtAlt->text());
  } catch (...) {
    kcommon::LogCaughtFailure("reading the object's numbers");
    return;  // the checks above leave only numbers
  }
  // The entries are kept before the report is built, so they stay even when the comment check
  // below refuses the send.
  frmObjectVars& v = vars::frmObject;
  v.sObjectName = name.toUpper();
  v.sObjectFrom = txtFrom->text().toUpper();
  v.sObjectTo = txtTo->text().toUpper();
  v.sObjectVia = txtVia->text().toUpper();
  v.iObjectSymbol = qint16(cboSymbol->currentIndex());
  v.iObjectState = qint16(cboState->currentIndex());
  v.dObjectLat = values.latitude;
  v.dObjectLon = values.longitude;
  v.sObjectComment = txtComment->text();
  v.lObjectAlt = values.altitude;
  values.name = v.sObjectName;
  values.live = v.iObjectState == 0;
  values.symbolIndex = v.iObjectSymbol;
  values.comment = v.sObjectComment;

  const QString failure = QStringLiteral("Position report not sent correctly, check TNC connection!");
  QString info;
  try {
    // The report is built once with the system clock only to catch a too-long comment before any
    // link is asked for the time.
    ObjectReport(values, QDateTime::currentDateTimeUtc());  // the comment check
  } catch (const CommentTooLongError&) {
    return Say(this, kCommentTooLongMessage);
  } catch (...) {
    kcommon::LogCaughtFailure("checking the object report");
    return;
  }
  QPointer<frmObject> self(this);
  // v refers to the global vars, so both this copy and v stay usable if the dialog is deleted in
  // the send's nested event loop.
  const ReportParts parts = Parts();  // the dialog may go during the send
  QPointer<QWidget> window(parts.window);
  try {
    info = ObjectReport(values, parts.transmitter.UtcNow());
    TransmitReport(parts, {v.sObjectFrom, v.sObjectTo, v.sObjectVia, info}, v.bSendRF, v.bSendTCP, failure);
  } catch (...) {
    // The failure message goes to the parts' window, and only while that window still exists and
    // some link is up.
    kcommon::LogCaughtFailure("sending the object report");
    // No engine object to ask for the time: nothing can be sent.
    if (window && FlagsOf(parts.links).Any()) Say(window, failure);
  }
  // The dialog closes only when it survived the send; otherwise there is nothing left to close.
  if (self) CloseDialog(QDialog::Accepted);
}
