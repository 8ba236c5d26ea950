#pragma once
// The message compose dialog "APRS Message": a message, bulletin or
// announcement with its sender, recipient and path. Its result and the
// three counters live in vars::frmMessage.

#include "messaging/MessageVars.h"
#include "messaging/ReportDialog.h"

class QComboBox;

class frmMessage : public ReportDialog {
  Q_OBJECT
 public:
  // Its link boxes follow `links`, or the parts' links as they are now.
  frmMessage(const ReportParts& parts, const LinkFlags& links);
  explicit frmMessage(const ReportParts& parts) : frmMessage(parts, FlagsOf(parts.links)) {}

  QComboBox* cboMessageType;
  QLineEdit* txtMessage;

  void Form_Load(const LinkFlags& links);
  void cboMessageType_Click();

 protected:
  void HandleCommand(const QString& key) override;

 private:
  void Send();
};

// The counters at program start: messages from 1, bulletins BLN0,
// announcements BLNA.
void ResetMessageCounters();
