#pragma once
// The status report dialog "Status": a free text of up to 62 characters.
// Modal; the command that opened it sends vars::frmStatus.sStatusStatus.

#include "messaging/ReportDialog.h"
#include "messaging/ReportVars.h"

class frmStatus : public ReportDialog {
  Q_OBJECT
 public:
  // Its link boxes follow `links`, or the parts' links as they are now.
  frmStatus(const ReportParts& parts, const LinkFlags& links);
  explicit frmStatus(const ReportParts& parts) : frmStatus(parts, FlagsOf(parts.links)) {}

  QLineEdit* txtStatus;

  void Form_Load(const LinkFlags& links);

 protected:
  void HandleCommand(const QString& key) override;
};
