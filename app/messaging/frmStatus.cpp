/*
 * Builds the status dialog with one 62-character box. On Send it stores the upper-cased From, To
 * and Via with the text in vars::frmStatus and closes Accepted; nothing is transmitted here.
 * Cancel clears the stored text and closes Rejected.
 */
#include "messaging/frmStatus.h"

#include <QLineEdit>

#include "core/Settings.h"

frmStatusVars vars::frmStatus;

namespace {

// Points ReportDialog at vars::frmStatus's link flags and From, To and Via texts.
ReportDialog::Kept StatusKept() {
  frmStatusVars& v = vars::frmStatus;
  return {&v.bSendRF, &v.bSendTCP, &v.sStatusFrom, &v.sStatusTo, &v.sStatusVia};
}

}  // namespace

frmStatus::frmStatus(const ReportParts& parts, const LinkFlags& links)
    : ReportDialog(parts, QStringLiteral("Status"), QStringLiteral("Unproto"), StatusKept()) {
  setObjectName(QStringLiteral("frmStatus"));
  AddToolbarButton(QStringLiteral("Send"), QStringLiteral("Send"));
  AddToolbarButton(QStringLiteral("Cancel"), QStringLiteral("Cancel"));
  txtStatus = AddWideBox(0, QStringLiteral("Text"), QStringLiteral("(62 characters max.)"), "txtStatus", 62);
  Form_Load(links);
}

void frmStatus::Form_Load(const LinkFlags& links) {
  OpenLinkBoxes(links);
  PresetBoxes(AppSettings.Item(QStringLiteral("Dest")));
  // Cleared on every opening, so a text from an earlier Send is gone unless this Send stores a new
  // one.
  vars::frmStatus.sStatusStatus.clear();
  txtStatus->setFocus();
}

void frmStatus::HandleCommand(const QString& key) {
  frmStatusVars& v = vars::frmStatus;
  if (key == QLatin1String("Cancel")) {
    v.sStatusStatus.clear();
    CloseDialog(QDialog::Rejected);
    return;
  }
  // Any key other than Send and Cancel is ignored.
  if (key != QLatin1String("Send")) return;
  const QString text = txtStatus->text();
  if (txtFrom->text().isEmpty() || txtTo->text().isEmpty())
    return Say(this, QStringLiteral("You must enter call sign and unproto!"));
  if (text.isEmpty()) return Say(this, QStringLiteral("Status field can not be empty!"));
  // Repeats the box's 62-character cap at send time. For example, 63 characters are refused and
  // the dialog stays open.
  if (text.size() > 62)
    return Say(this, QStringLiteral("Status text can not have more than 62 characters!"));
  v.sStatusFrom = txtFrom->text().toUpper();
  v.sStatusTo = txtTo->text().toUpper();
  v.sStatusVia = txtVia->text().toUpper();
  v.sStatusStatus = text;
  CloseDialog(QDialog::Accepted);
}
