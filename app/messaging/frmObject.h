#pragma once
// The object report dialog "Object": a named object at a position, with an
// object symbol, altitude and comment, time-stamped in UTC, "Active" or
// "Cancelled" (sent killed). Modeless; its coordinates can be picked on the
// map. Kept entries: vars::frmObject.

#include "messaging/ReportDialog.h"
#include "messaging/ReportVars.h"

class QComboBox;

class frmObject : public ReportDialog {
  Q_OBJECT
 public:
  // Its link boxes follow `links`, or the parts' links as they are now.
  frmObject(const ReportParts& parts, const LinkFlags& links);
  explicit frmObject(const ReportParts& parts) : frmObject(parts, FlagsOf(parts.links)) {}

  QLineEdit *txtName, *txtLat, *txtLon, *txtAlt, *txtComment;
  QComboBox *cboSymbol, *cboState;

  void Form_Load(const LinkFlags& links);

 protected:
  void HandleCommand(const QString& key) override;

 private:
  void Send();
};
