/*
 * Sends and receives messages for the main window. A send builds a MessagePacket, lists the sent
 * row through MessageView and SentIndex first, then hands the packet to Transmit, whose callback
 * takes the row back on failure unless an acknowledgement has cleared it meanwhile. A receipt
 * either marks a sent row acknowledged or passes subnet and bulletin filters, acknowledges
 * messages for the own call, drops repeats and lists the rest in the inbox. Repeats are found
 * through recent_, an index of inbox arrivals that NoteRecent extends for rows added here. Any
 * other change to the inbox rows clears recentKnown_, so IsDuplicate rebuilds the index on its
 * next call.
 */
#include "messaging/MessageTraffic.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QFileInfo>
#include <QPointer>
#include <QScopedValueRollback>
#include <QTreeWidget>

#include "core/MessageBox.h"
#include "core/Settings.h"
#include "core/SettingsConvert.h"
#include "core/Sound.h"
#include "core/StatusBarPanels.h"
#include "messaging/ListFollower.h"
#include "messaging/MessageRows.h"
#include "messaging/MessageRules.h"
#include "messaging/MessageView.h"
#include "map/LinkState.h"
#include "messaging/MessageLists.h"
#include "messaging/SentIndex.h"
#include "messaging/TransmitPacket.h"
#include "messaging/frmMessage.h"
#include "stations/StationTree.h"
#include "CaughtFailure.h"

namespace {

// A missing key gives the fallback; a key that is present with an empty value gives the empty
// text, not the fallback.
QString Setting(const QString& key, const QString& fallback = QString()) {
  const QString* v = AppSettings.Find(key);
  return v ? *v : fallback;
}

// A Boolean setting; a text that does not convert is a run-time error.
bool Flag(const QString& key, bool fallback) {
  const QString* v = AppSettings.Find(key);
  return v ? ToBoolean(*v) : fallback;
}

bool Same(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Prefers the current row when it is also selected, else the first selected row in list order;
// null when nothing is selected.
QTreeWidgetItem* SelectedRow(const QTreeWidget* list) {
  QTreeWidgetItem* current = list->currentItem();
  if (current && current->isSelected()) return current;
  return SelectedMessageRows(list).value(0);
}

}  // namespace

MessageTraffic::MessageTraffic(const ReportParts& parts, MessageLists& lists,
                               StationTreeView& tvStationList, MessageView& boxes)
    : QObject(parts.window),
      parts_(parts),
      lists_(lists),
      tvStationList_(tvStationList),
      boxes_(boxes),
      sent_(new SentIndex(lists.lvSentList())) {
  connect(lists_.mnuSendMessage(), &QAction::triggered, this, [this] { mnuSendMessage_Click(); });
  connect(lists_.mnuMsgNew(), &QAction::triggered, this, [this] { mnuMsgNew_Click(); });
  connect(lists_.mnuMsgboxNewMsg(), &QAction::triggered, this, [this] { mnuMsgboxNewMsg_Click(); });
  connect(lists_.mnuMsgReply(), &QAction::triggered, this, [this] { mnuMsgReply_Click(); });
  connect(lists_.mnuMsgForward(), &QAction::triggered, this, [this] { mnuMsgForward_Click(); });
  connect(lists_.mnuPop1SendMsg(), &QAction::triggered, this, [this] { mnuPop1SendMsg_Click(); });
  connect(lists_.mnuMsgSendAgain(), &QAction::triggered, this, [this] { mnuMsgSendAgain_Click(); });
  // Rows that come or go another way make the duplicate index anew.
  const QAbstractItemModel* rows = lists_.lvMessageList()->model();
  // adding_ is true only while ReportAprsMsg inserts its own row, which it notes itself, so that
  // insertion leaves the index valid.
  const auto forget = [this] {
    if (!adding_) recentKnown_ = false;
  };
  connect(rows, &QAbstractItemModel::rowsInserted, this, forget);
  connect(rows, &QAbstractItemModel::rowsRemoved, this, forget);
  connect(rows, &QAbstractItemModel::modelReset, this, forget);
  // Maps the packet onto the window's transmit sequence and reduces its result to ok; the callback
  // may run later, after earlier queued sends.
  Transmit = [this](const MessagePacket& p, std::function<void(bool)> done) {
    parts_.transmitter.TransmitPacket({p.source, p.destination, p.path, p.info},
                                      LinkChoice{p.radio, p.tcp},
                                      [done = std::move(done)](const TransmitResult& r) { done(r.ok); });
  };
}

// ---------------------------------------------------------------- sending

void MessageTraffic::SendAprsMessage(const QString& from, const QString& to, const QString& via,
                                     const QString& text, const QString& msgId, bool quiet) {
  // Only a lowercase "ack" counts when sending, so an outgoing text "ACK1" is sent as a numbered
  // message with a sent row.
  const bool ack = IsAckText(text, nullptr, true);
  const bool bulletin = IsBulletinAddressee(to);
  // Acknowledgements and bulletins go unnumbered unless msgId is given; other messages without
  // msgId take the dialog's lMessageId, e.g. 42 ends the field in "{42".
  const QString number = !ack && !bulletin && msgId.isEmpty()
                             ? QString::number(vars::frmMessage.lMessageId)
                             : msgId;
  MessagePacket packet;
  packet.source = from;
  packet.destination = Setting(QStringLiteral("Dest"));
  packet.path = via;
  packet.info = MessageInfoField(to, text, number);
  // Acknowledgements go out on both link kinds whatever the dialog chose.
  packet.radio = ack || vars::frmMessage.bSendRF;
  packet.tcp = ack || vars::frmMessage.bSendTCP;
  // The row stands before anything goes out: its acknowledgement can come
  // while the links are still being written.
  quint64 added = 0;
  // Acknowledgements get no sent row, so added stays 0 and a failure has nothing to take back.
  if (!ack) {
    try {
      added = AddSentRow(from, to, via, text, number, bulletin);
    } catch (...) {
      kcommon::LogCaughtFailure("adding a sent message row");
      // A row that could not be added means the packet is not transmitted at all.
      return NotSent(packet, quiet);
    }
  }
  if (!Transmit) return;
  // The callback can run after the window, and this object with it, is gone; the QPointer turns it
  // into a no-op then.
  QPointer<MessageTraffic> self(this);
  Transmit(packet, [=](bool ok) {
    // !bulletin is the bold state the row was added with, letting the failure handler see whether
    // an acknowledgement changed it since.
    if (self && !ok) self->AfterFailedTransmit(packet, added, !bulletin, quiet);
  });
}

quint64 MessageTraffic::AddSentRow(const QString& from, const QString& to, const QString& via,
                                   const QString& text, const QString& number, bool bulletin) {
  // A message already listed with the same addressee, sender, text and number adds no second row;
  // 0 tells the caller there is nothing to take back.
  if (sent_->Holds(to, from, text, number)) return 0;
  QTreeWidgetItem* row = [&] {
    const auto own = sent_->Own();
    return boxes_.AddSentRow({to, from, via, MessageTimeText(Now()), text, number}, !bulletin,
                              bulletin ? QStringLiteral("Bulletin") : QStringLiteral("Message"));
  }();
  // Indexed at once, so an acknowledgement arriving before the transmission ends can find the row.
  sent_->Add(row);
  boxes_.RefreshSentNode();
  // A serial rather than the pointer: the row may be deleted before the callback, and
  // FindMessageRow then returns null.
  return MessageRowSerial(row);
}

void MessageTraffic::AfterFailedTransmit(const MessagePacket& packet, quint64 added,
                                         bool addedBold, bool quiet) {
  // A failed send lists nothing, unless its acknowledgement came meanwhile:
  // then it reached the station and stays, answered.
  QTreeWidgetItem* row = added ? FindMessageRow(lists_.lvSentList(), added) : nullptr;
  // A message row added bold that is no longer bold was acknowledged and stays; a bulletin row,
  // added plain, is removed while it is still plain.
  if (row && IsMessageRowBold(row) == addedBold) {
    delete row;
    boxes_.RefreshSentNode();
  }
  NotSent(packet, quiet);
}

void MessageTraffic::NotSent(const MessagePacket& packet, bool quiet) {
  // Quiet failures only log, so no message box opens from inside an engine event.
  if (quiet) {
    qWarning("Kestrova: not sent: %s", qPrintable(packet.info));
    return;
  }
  ShowMessage(parts_.window,
              QStringLiteral("Message not sent correctly, check TNC connection!"));
}

void MessageTraffic::ComposeAndSend(bool callPanel) {
  if (!RunModalWith<frmMessage>(parts_.window, parts_)) return;  // this went with the window
  const frmMessageVars v = vars::frmMessage;
  // A cancelled dialog sends nothing, but panel 5 is still refreshed below.
  if (!v.bMessageCancel)
    SendAprsMessage(v.sMessageFrom, v.sMessageTo, v.sMessageVia, v.sMessageMessage, QString());
  if (callPanel) parts_.sbStatusBar.SetPanelText(5, Setting(QStringLiteral("Call")));
}

void MessageTraffic::mnuMsgReply_Click() {
  QTreeWidgetItem* row = SelectedRow(lists_.lvMessageList());
  if (!row) return;
  // Presets the kept dialog entries before the compose dialog opens; inbox column 0 holds the
  // sender.
  vars::frmMessage.bMsgReply = true;
  vars::frmMessage.sMessageTo = row->text(0);
  mnuSendMessage_Click();
}

void MessageTraffic::mnuMsgForward_Click() {
  QTreeWidgetItem* row = SelectedRow(lists_.lvMessageList());
  if (!row) return;
  vars::frmMessage.bMsgForward = true;
  // Inbox column 4 holds the message text.
  vars::frmMessage.sMessageMessage = row->text(4);
  mnuSendMessage_Click();
}

void MessageTraffic::mnuPop1SendMsg_Click() {
  const StationTreeItem node = tvStationList_.currentItem();
  if (!node) return;
  vars::frmMessage.bMsgReply = true;
  vars::frmMessage.sMessageTo = node.text(0);
  mnuSendMessage_Click();
}

void MessageTraffic::mnuMsgSendAgain_Click() {
  frmMessageVars& v = vars::frmMessage;
  // The link choice is changed for this one send only and restored below, also when nothing is
  // sent.
  const bool keptRF = v.bSendRF, keptTCP = v.bSendTCP;
  // With neither link chosen, the ones that are up are used; e.g. TNC up and server down sends by
  // radio only.
  if (!v.bSendRF && !v.bSendTCP) {
    v.bSendRF = parts_.links.TncUp();
    v.bSendTCP = parts_.links.bServerConnected();
  }
  const bool linked = parts_.links.AnyTransmitUp();
  if (QTreeWidgetItem* row = SelectedRow(lists_.lvSentList()); row && linked) {
    const QStringList c = MessageRowCells(row);
    // Sent cells are addressee, sender, via, time, text and number, so sender and addressee swap
    // back here and the original number is reused.
    SendAprsMessage(c[1], c[0], c[2], c[4], c[5]);
  }
  v.bSendRF = keptRF;
  v.bSendTCP = keptTCP;
}

// ---------------------------------------------------------------- receiving

bool MessageTraffic::MarkAcknowledged(const QString& ackTo, const QString& number) {
  // The acknowledging station is not compared: it may answer from another SSID.
  QTreeWidgetItem* best = sent_->NewestOpen(ackTo, number);
  if (!best) return false;
  {
    const auto own = sent_->Own();  // the bold state is read when matching
    SetMessageRowBold(best, false);
  }
  // Repaints so the row shows plain at once.
  lists_.lvSentList()->viewport()->update();
  return true;
}

namespace {

QString RecentKey(const QString& call, const QString& recipient, const QString& text,
                  const QString& id) {
  // The unit separator keeps fields apart, so "AB"+"C" and "A"+"BC" give different keys; case
  // folding makes the test blind to letter case.
  const QChar sep(0x1f);
  return (call + sep + recipient + sep + text + sep + id).toCaseFolded();
}

}  // namespace

void MessageTraffic::NoteRecent(const QTreeWidgetItem* row, const QDateTime& arrived) {
  const QStringList c = MessageRowCells(row);
  // Cells 0, 1, 4 and 5 are sender, recipient, text and number, the same fields IsDuplicate is
  // asked about.
  recent_[RecentKey(c[0], c[1], c[4], c[5])].append(arrived);
}

bool MessageTraffic::IsDuplicate(const QString& call, const QString& recipient,
                                 const QString& text, const QString& id, const QDateTime& now) {
  // Rebuilt from the inbox, with rows loaded from the file counted when their Received cell read
  // back; rows without a valid arrival never match.
  if (!recentKnown_) {
    recent_.clear();
    for (const QTreeWidgetItem* row : MessageRows(lists_.lvMessageList())) {
      const QDateTime arrived = MessageRowArrival(row);
      if (arrived.isValid()) NoteRecent(row, arrived);
    }
    recentKnown_ = true;
  }
  const auto it = recent_.find(RecentKey(call, recipient, text, id));
  if (it == recent_.end()) return false;
  // Every row the index holds is in the inbox: a deleted one made it anew.
  it->removeIf(
      [&](const QDateTime& arrived) { return arrived.secsTo(now) > kDuplicateWindowSecs; });
  if (!it->isEmpty()) return true;
  // An entry whose arrivals have all expired is erased, so stale keys do not pile up.
  recent_.erase(it);
  return false;
}

void MessageTraffic::ReportAprsMsg(const QString& source, const QString& bstrCall,
                                   const QString& bstrDest, const QString& bstrVia,
                                   const QString& bstrRecipient, const QString& bstrAprsMsg,
                                   const QString& bstrMsgID) {
  try {
    QString number;
    // Incoming acknowledgements match "ack" in any letter case; they only mark a sent row, are
    // never listed and are not acknowledged in turn.
    if (IsAckText(bstrAprsMsg, &number)) {
      MarkAcknowledged(bstrRecipient, number);
      return;
    }
    const QString subnet = Setting(QStringLiteral("MessageSubnet"));
    // With a subnet set, only messages whose destination equals it, letter case aside, are taken.
    if (!subnet.isEmpty() && !Same(bstrDest, subnet)) return;
    const bool bulletin = IsBulletinAddressee(bstrRecipient);
    if (bulletin && !Flag(QStringLiteral("ReceiveBulletin"), true)) return;

    const QString ownCall = Setting(QStringLiteral("Call"));
    const bool forMe =
        IsMessageForMe(bstrRecipient, ownCall, Flag(QStringLiteral("MatchSSID"), true));
    const bool all = Flag(QStringLiteral("All"), false);
    const bool playAll = Flag(QStringLiteral("PlayAll"), true);
    const QString waveFile = Setting(QStringLiteral("WaveFile"));
    // The acknowledgement goes out before the duplicate test, so a repeated message is
    // acknowledged again; station-file messages and numbers that cannot be echoed get none.
    if (source != QLatin1String("FL") && forMe && IsEchoableMessageNumber(bstrMsgID))
      SendAprsMessage(ownCall, bstrCall, Setting(QStringLiteral("Path"), QStringLiteral("WIDE2-2")),
                      QStringLiteral("ack") + bstrMsgID, QString(), true);

    const QDateTime now = Now();
    // Arrivals are kept in UTC, so the window still holds when local time shifts. A duplicate
    // returns here: it is neither listed nor sounded.
    if (IsDuplicate(bstrCall, bstrRecipient, bstrAprsMsg, bstrMsgID, now.toUTC())) return;

    if (all || forMe || bulletin) {
      QTreeWidgetItem* row = [&] {
        // Keeps the inserted-row signal from invalidating the index; the row is noted by hand
        // below.
        const QScopedValueRollback<bool> adding(adding_, true);
        return boxes_.AddInboxRow(
            {bstrCall, bstrRecipient, bstrVia, MessageTimeText(now), bstrAprsMsg, bstrMsgID}, true,
            bulletin ? QStringLiteral("Bulletin") : QStringLiteral("Message"));
      }();
      SetMessageRowArrival(row, now.toUTC());
      // Noted only while the index is current; otherwise the next rebuild picks the row up from
      // its arrival.
      if (recentKnown_) NoteRecent(row, now.toUTC());
      boxes_.InboxFollower().RowAdded(row);
      if (lists_.lvMessageList()->isHidden())
        parts_.sbStatusBar.SetPanelText(4, QStringLiteral("New Message"));
      // Called right after exactly one row was added, which CountNewUnread relies on.
      boxes_.CountNewUnread();
    }
    // Plays for own messages, or for every listed message when both All and PlayAll are set;
    // bulletins alone do not play.
    if (!waveFile.isEmpty() && (forMe || (playAll && all)) && QFileInfo(waveFile).isFile())
      PlaySound(waveFile);
  } catch (...) {
    kcommon::LogCaughtFailure("taking in a received message");
  }
}
