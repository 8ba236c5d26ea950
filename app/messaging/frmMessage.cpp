/*
 * The message compose dialog keeps its entries in the global vars::frmMessage and has a type list
 * whose choice presets the recipient. On Send it checks the fields, stores them and advances the
 * counter of the chosen type. The reply and forward flags fill the recipient and the text once and
 * are cleared on load. bMessageCancel tells the opener whether the dialog ended by Send.
 */
#include "messaging/frmMessage.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include "core/Settings.h"
#include "messaging/MessageRules.h"
#include "CaughtFailure.h"

frmMessageVars vars::frmMessage;

void ResetMessageCounters() {
  vars::frmMessage.lMessageId = 0;
  vars::frmMessage.iAnnId = 0;
  vars::frmMessage.iBlnId = 0;
}

namespace {

// The kept pointers point into the global vars, so the entries outlive the dialog.
ReportDialog::Kept MessageKept() {
  frmMessageVars& v = vars::frmMessage;
  return {&v.bSendRF, &v.bSendTCP, &v.sMessageFrom, &v.sMessageTo, &v.sMessageVia};
}

}  // namespace

frmMessage::frmMessage(const ReportParts& parts, const LinkFlags& links)
    : ReportDialog(parts, QStringLiteral("APRS Message"), QStringLiteral("To"), MessageKept()) {
  setObjectName(QStringLiteral("frmMessage"));
  AddToolbarButton(QStringLiteral("Send"), QStringLiteral("Send"));
  AddToolbarButton(QStringLiteral("Cancel"), QStringLiteral("Cancel"));
  cboMessageType = new QComboBox(this);
  cboMessageType->setObjectName(QStringLiteral("cboMessageType"));
  cboMessageType->addItems({QStringLiteral("Message"), QStringLiteral("Bulletin"),
                            QStringLiteral("Announcement")});
  txtMessage = new QLineEdit(this);
  txtMessage->setObjectName(QStringLiteral("txtMessage"));
  txtMessage->setMinimumWidth(360);
  Body()->addWidget(new QLabel(QStringLiteral("Type"), this), 0, 0);
  Body()->addWidget(cboMessageType, 0, 1);
  Body()->addWidget(new QLabel(QStringLiteral("(67 characters max.)"), this), 1, 1, 1, 2);
  Body()->addWidget(txtMessage, 2, 0, 1, 3);
  connect(cboMessageType, &QComboBox::currentIndexChanged, this, [this] { cboMessageType_Click(); });
  Form_Load(links);
}

void frmMessage::Form_Load(const LinkFlags& links) {
  frmMessageVars& v = vars::frmMessage;
  OpenLinkBoxes(links);
  // addItems already chose index 0, so this emits no change; the explicit call below is what
  // clears or presets the recipient.
  cboMessageType->setCurrentIndex(0);
  cboMessageType_Click();
  txtFrom->setText(!v.sMessageFrom.isEmpty() ? v.sMessageFrom
                                             : AppSettings.Item(QStringLiteral("Call")));
  // A kept recipient comes back only for a reply; otherwise the type's preset stands.
  if (v.bMsgReply && !v.sMessageTo.isEmpty()) txtTo->setText(v.sMessageTo);
  v.bMsgReply = false;
  txtVia->setText(!v.sMessageVia.isEmpty() ? v.sMessageVia
                                           : AppSettings.Item(QStringLiteral("Path")));
  if (v.bMsgForward && !v.sMessageMessage.isEmpty()) txtMessage->setText(v.sMessageMessage);
  // This stays true unless Send succeeds, so any other way out counts as cancelled.
  v.bMessageCancel = true;
  v.bMsgForward = false;
  // The operator starts where there is something to write.
  (txtTo->text().isEmpty() ? txtTo : txtMessage)->setFocus();
}

void frmMessage::cboMessageType_Click() {
  const frmMessageVars& v = vars::frmMessage;
  switch (cboMessageType->currentIndex()) {
    case 0:
      txtTo->clear();
      break;
    case 1:
      // The bulletin address shows the current counter: BLN0 after a reset.
      txtTo->setText(QStringLiteral("BLN") + QString::number(v.iBlnId));
      break;
    case 2:
      // Announcement letters run from A at counter 0 to Z at counter 25.
      txtTo->setText(QStringLiteral("BLN") + QChar(char16_t(u'A' + v.iAnnId)));
      break;
    default:
      break;
  }
}

void frmMessage::HandleCommand(const QString& key) {
  try {
    if (key == QLatin1String("Send")) {
      Send();
    } else if (key == QLatin1String("Cancel")) {
      vars::frmMessage.bMessageCancel = true;
      CloseDialog(QDialog::Rejected);
    }
  } catch (...) {
    kcommon::LogCaughtFailure("a command of the message dialog");
    vars::frmMessage.bMessageCancel = true;
    CloseDialog(QDialog::Rejected);
  }
}

void frmMessage::Send() {
  const QString from = txtFrom->text(), to = txtTo->text(), text = txtMessage->text();
  if (from.isEmpty() || to.isEmpty())
    return Say(this, QStringLiteral("You must enter call sign and recipient!"));
  if (text.isEmpty()) return Say(this, QStringLiteral("Message field can not be empty!"));
  // These sizes count UTF-16 units, not bytes.
  if (to.size() > 9)
    return Say(this, QStringLiteral("Recipient call sign can not be longer than 9 characters!"));
  if (text.size() > 67)
    return Say(this, QStringLiteral("Message can not be longer than 67 characters!"));
  if (HasForbiddenMessageChars(text))
    return Say(this, QStringLiteral("Message can not contain the characters {, | or ~!"));
  frmMessageVars& v = vars::frmMessage;
  // Calls and path are stored upper-cased; the text is kept as typed.
  v.sMessageFrom = from.toUpper();
  v.sMessageTo = to.toUpper();
  v.sMessageVia = txtVia->text().toUpper();
  v.sMessageMessage = text;
  switch (cboMessageType->currentIndex()) {
    // Counters advance only on a successful Send and then wrap: messages go from 99999 to 0,
    // bulletins from 9 to 0, and announcements from 25 (Z) to 0 (A).
    case 0: v.lMessageId = (v.lMessageId + 1) % 100000; break;
    case 1: v.iBlnId = qint16((v.iBlnId + 1) % 10); break;
    case 2: v.iAnnId = qint16((v.iAnnId + 1) % 26); break;
    default: break;
  }
  v.bMessageCancel = false;
  CloseDialog(QDialog::Accepted);
}
