#pragma once
// The send commands of the "&Comm" menu for reports sent by hand: the
// position and object dialogs (modeless; they transmit themselves), the
// status and weather dialogs (modal; the command transmits their result).

#include <QString>
#include <functional>

#include "messaging/TransmitPacket.h"

#include "messaging/ReportDialog.h"

class frmObject;
class frmPosition;

void mnuSendPosition_Click(const ReportParts& parts);
void mnuSendObject_Click(const ReportParts& parts);
void mnuSendStatus_Click(const ReportParts& parts);
void mnuSendWeather_Click(const ReportParts& parts);

// The open position and object dialogs (none when closed).
frmPosition* PositionDialog();
frmObject* ObjectDialog();

// Hands a report to the parts' transmit sequence on the chosen links. When
// the transmission has run, `after` gets whether it went well; a failure
// shows `failure` in a message box owned by the parts' window.
void TransmitReport(const ReportParts& parts, const OutgoingPacket& packet, bool sendRF, bool sendTCP,
                    const QString& failure, std::function<void(bool ok)> after = {});
