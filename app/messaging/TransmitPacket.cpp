/*
 * Checks outgoing packets and sends them over the serial TNC, the AGW Packet Engine and APRS-IS
 * through a replaceable TransmitLinks, and derives UTC from the links' time-zone bias.
 * TransmitPacket wraps Send in a work item for WhenIdle. busy_ stays set while Send runs, so work
 * asked for inside an engine call's nested event loop only joins the queue, and the Drain loop
 * already on the stack runs it once busy_ clears. Check runs before any write and applies the
 * limits of only the links in use.
 */
#include "messaging/TransmitPacket.h"

#include <QRegularExpression>
#include <QStringList>
#include <QTimeZone>

#include "core/RuntimeError.h"
#include "CaughtFailure.h"

namespace {

// The limits count UTF-8 bytes, not characters: "é" counts 2.
int Bytes(const QString& s) { return int(s.toUtf8().size()); }

bool HasControl(const QString& s) {
  for (QChar c : s)
    if (c.unicode() < 0x20 || c.category() == QChar::Other_Control) return true;
  return false;
}

struct Use {
  bool serial = false, agw = false, server = false;
};

QString Check(const OutgoingPacket& p, const Use& use) {
  for (const QString* s : {&p.source, &p.destination, &p.path, &p.information})
    if (HasControl(*s)) return QStringLiteral("control character in the packet");
  if (!IsHeaderCall(p.source) || !IsHeaderCall(p.destination))
    return QStringLiteral("source or destination call is not a call");
  if (use.serial) {
    for (const QString& line : {QStringLiteral("MYCALL ") + p.source, UnprotoLine(p), p.information})
      if (Bytes(line) > kMaxTncLine) return QStringLiteral("line too long for the TNC");
  }
  if (use.agw) {
    if (Bytes(p.source) > kMaxAgwCall || Bytes(p.destination) > kMaxAgwCall)
      return QStringLiteral("call too long for the AGW Packet Engine");
    // Blanks or commas split the path and empty parts drop out: "WIDE1-1, WIDE2-1" gives two
    // digipeaters.
    const QStringList digis = p.path.split(QRegularExpression(QStringLiteral("[ ,]")),
                                           Qt::SkipEmptyParts);
    if (digis.size() > 9) return QStringLiteral("too many digipeaters for the AGW Packet Engine");
    for (const QString& d : digis)
      if (Bytes(d) > kMaxAgwCall) return QStringLiteral("digipeater call too long");
    if (Bytes(p.information) > kMaxAgwInformation)
      return QStringLiteral("information field too long for the AGW Packet Engine");
  }
  if (use.server && Bytes(AprsIsLine(p)) > kMaxServerLine)
    return QStringLiteral("line too long for APRS-IS");
  return {};
}

}  // namespace

bool IsHeaderCall(const QString& s) {
  if (s.isEmpty()) return false;
  for (QChar c : s)
    if (c.isSpace() || c == u',' || c == u'>' || c == u':' || c == u'*') return false;
  return true;
}

QString UnprotoLine(const OutgoingPacket& p) {
  QString line = QStringLiteral("UNPROTO ") + p.destination;
  if (!p.path.isEmpty()) line += QStringLiteral(" VIA ") + p.path;
  return line;
}

QString AprsIsLine(const OutgoingPacket& p) {
  return p.source + QLatin1Char('>') + p.destination + QStringLiteral(",TCPIP*:") + p.information;
}

QString CheckOutgoingPacket(const OutgoingPacket& packet) {
  // Applies every link's limits at once, whatever is linked now.
  return Check(packet, Use{true, true, true});
}

void Transmitter::TransmitPacket(const OutgoingPacket& packet, const LinkChoice& links,
                                 TransmitDone done) {
  WhenIdle([this, packet, links, done = std::move(done)] {
    TransmitResult result;
    busy_ = true;
    try {
      // A throw from Send becomes a failed result, so done still runs. done runs after busy_
      // clears, so it may start another send at once.
      result = Send(packet, links);
    } catch (const std::exception& e) {
      result.ok = false;
      result.error = QString::fromStdString(e.what());
    } catch (...) {
      kcommon::LogCaughtFailure("transmitting a packet");
      result.ok = false;
      result.error = QStringLiteral("transmission failed");
    }
    busy_ = false;
    if (done) done(result);
  });
}

void Transmitter::WhenIdle(std::function<void()> work) {
  queue_.push_back(std::move(work));
  if (!busy_) Drain();
}

void Transmitter::Drain() {
  while (!busy_ && !queue_.empty()) {
    // The item is moved out and popped before it runs, so work that queues more does not disturb
    // the item being run.
    std::function<void()> work = std::move(queue_.front());
    queue_.pop_front();
    try {
      work();
    } catch (...) {
      kcommon::LogCaughtFailure("running the transmitter's queued work");
    }
  }
}

TransmitResult Transmitter::Send(const OutgoingPacket& p, const LinkChoice& links) {
  // The link flags as they are now; each step reads them again.
  Use use{links.radio && links_->SerialLinked(), links.radio && links_->AgwLinked(),
          links.aprsIs && links_->ServerLinked()};
  // When no chosen link is up, nothing is written and the result stays ok with sentAny false.
  TransmitResult result;
  if (const QString refused = Check(p, use); !refused.isEmpty()) {
    result.ok = false;
    result.error = refused;
    return result;
  }
  if (use.serial && links_->SerialLinked()) {
    result.sentAny = true;
    links_->EnterCommandMode();
    links_->WriteToSerialTnc(QStringLiteral("MYCALL ") + p.source);
    links_->WriteToSerialTnc(UnprotoLine(p));
    links_->WriteToSerialTnc(QStringLiteral("CONV"));
    links_->WriteToSerialTnc(p.information);
  }
  if (use.agw && links.radio && links_->AgwLinked()) {
    result.sentAny = true;
    links_->WriteToSocket(p.source, p.destination, p.path, p.information);
  }
  if (use.server && links_->ServerLinked()) {
    result.sentAny = true;
    links_->WriteToServer(AprsIsLine(p));
  }
  return result;
}

QDateTime Transmitter::UtcNow() {
  const bool radio = links_->SerialLinked() || links_->AgwLinked();
  const qint32 bias = links_->GetTimeZoneBias(radio);
  const QDateTime local = QDateTime::currentDateTime();
  // The local wall-clock fields are relabelled as UTC and the bias is added: local 12:00 with a
  // bias of 300 gives 17:00 UTC.
  return QDateTime(local.date(), local.time(), QTimeZone::utc()).addSecs(qint64(bias) * 60);
}
