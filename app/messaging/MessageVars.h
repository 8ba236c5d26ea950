#pragma once
// The kept entries of the message compose dialog. They outlive the dialog
// window for the whole run and are never saved.

#include <QString>
#include <QtGlobal>

struct frmMessageVars {
  bool bSendRF = false;
  bool bSendTCP = false;
  QString sMessageFrom;
  QString sMessageTo;
  QString sMessageVia;
  QString sMessageMessage;
  qint32 lMessageId = 0;   // 0 to 99999
  qint16 iBlnId = 0;       // 0 to 9
  qint16 iAnnId = 0;       // 0 to 25
  bool bMsgForward = false;
  bool bMsgReply = false;
  bool bMessageCancel = false;
};

namespace vars {
extern frmMessageVars frmMessage;
}
