#pragma once
// Messages in and out: SendAprsMessage (numbering, the information field,
// transmission, the sent list), the send commands around the compose
// dialog, and the handling of every received message, bulletin and
// acknowledgement (the engine's ReportAprsMsg of the three sources).

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <functional>

#include "messaging/ReportDialog.h"

class MessageLists;
class MessageView;
class StationTreeView;
class SentIndex;
class QTreeWidgetItem;

// One message packet for the transmit sequence: the links are used while
// they are up and chosen (`radio`: serial TNC and AGW Packet Engine; `tcp`:
// APRS-IS).
struct MessagePacket {
  QString source;
  QString destination;
  QString path;
  QString info;
  bool radio = false;
  bool tcp = false;
};
// Hands the packet to the transmit sequence; `done` gets whether the
// transmission went well, now or once the sends queued before it have run.
using PacketTransmitter =
    std::function<void(const MessagePacket&, std::function<void(bool ok)> done)>;

class MessageTraffic : public QObject {
  Q_OBJECT
 public:
  // Sends through the parts, writes the message lists through `boxes`; the
  // station tree gives the call of its Send Message.
  MessageTraffic(const ReportParts& parts, MessageLists& lists, StationTreeView& tvStationList,
                 MessageView& boxes);

  // Sends a message, bulletin, announcement or acknowledgement. The sent list
  // gets its row before the transmission starts and loses it again when the
  // transmission fails. `quiet` (acknowledgements sent from inside an engine
  // event) shows no message box on a failure.
  void SendAprsMessage(const QString& from, const QString& to, const QString& via,
                       const QString& text, const QString& msgId, bool quiet = false);

  // Shows the compose dialog and sends what it returns; with `callPanel`
  // status-bar panel 5 shows the own call afterwards.
  void ComposeAndSend(bool callPanel);

  void mnuSendMessage_Click() { ComposeAndSend(true); }
  void mnuMsgNew_Click() { mnuSendMessage_Click(); }
  void mnuMsgboxNewMsg_Click() { mnuSendMessage_Click(); }
  void mnuMsgReply_Click();
  void mnuMsgForward_Click();
  void mnuPop1SendMsg_Click();
  void mnuMsgSendAgain_Click();

  // One received message of the source "RF", "TCP" or "FL" (the station-file
  // source never acknowledges).
  void ReportAprsMsg(const QString& source, const QString& bstrCall, const QString& bstrDest,
                     const QString& bstrVia, const QString& bstrRecipient,
                     const QString& bstrAprsMsg, const QString& bstrMsgID);

  // The transmit sequence (none: nothing is transmitted).
  PacketTransmitter Transmit;
  // The current time (tests move it).
  std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };
  // A received message repeats an inbox row (also one loaded from the file)
  // only within this time.
  static constexpr qint64 kDuplicateWindowSecs = 30 * 60;

 private:
  bool IsDuplicate(const QString& call, const QString& recipient, const QString& text,
                   const QString& id, const QDateTime& now);
  // Notes an inbox row for the duplicate test.
  void NoteRecent(const QTreeWidgetItem* row, const QDateTime& arrived);
  // The new sent row's serial; 0 when the list holds the message already.
  quint64 AddSentRow(const QString& from, const QString& to, const QString& via,
                     const QString& text, const QString& number, bool bulletin);
  void AfterFailedTransmit(const MessagePacket& packet, quint64 added, bool addedBold, bool quiet);
  void NotSent(const MessagePacket& packet, bool quiet);
  // Clears the newest bold sent row from `ackTo` with that number.
  bool MarkAcknowledged(const QString& ackTo, const QString& number);

  const ReportParts parts_;
  MessageLists& lists_;
  StationTreeView& tvStationList_;
  MessageView& boxes_;
  // The arrivals of the inbox rows, by their fields, for the duplicate test:
  // made anew after rows came or went another way.
  QHash<QString, QList<QDateTime>> recent_;
  bool recentKnown_ = false;  // the index holds every inbox row
  bool adding_ = false;       // a received row goes in (noted by hand)
  SentIndex* sent_;
};
