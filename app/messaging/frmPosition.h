#pragma once
// The position report dialog "Position": one position with symbol, PHG,
// altitude and comment, sent by hand on the chosen links. Modeless; its
// coordinates can be picked on the map. Kept entries: vars::frmPosition.

#include "messaging/ReportDialog.h"
#include "messaging/ReportVars.h"

class QComboBox;

class frmPosition : public ReportDialog {
  Q_OBJECT
 public:
  // Its link boxes follow `links`, or the parts' links as they are now.
  frmPosition(const ReportParts& parts, const LinkFlags& links);
  explicit frmPosition(const ReportParts& parts) : frmPosition(parts, FlagsOf(parts.links)) {}

  QLineEdit *txtLat, *txtLon, *txtAlt, *txtPower, *txtHeight, *txtGain, *txtDir, *txtComment;
  QComboBox* cboSymbol;

  void Form_Load(const LinkFlags& links);

 protected:
  void HandleCommand(const QString& key) override;

 private:
  void Send();
};

// Whether PHG can carry the power and height (digits up to 9: 81 W, 5120 ft).
bool PhgFits(int watts, qint32 feet);
inline const QString kPhgRangeMessage =
    QStringLiteral("PHG can not carry more than 81 watts of power or 5120 feet of height!");
