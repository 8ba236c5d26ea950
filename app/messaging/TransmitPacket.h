#pragma once
// The one send sequence of every transmitted packet: on the serial TNC
// (command mode, MYCALL, UNPROTO, CONV, the information field), through the
// AGW Packet Engine and to APRS-IS, in that order, on each link that is up
// and chosen for the send.
//
// One transmission at a time: every engine call waits in a nested event
// loop, in which a timer tick, an automatic acknowledgement or a second send
// can start. A transmission asked for while one is under way is queued and
// runs when the current one has ended; its completion is reported to its own
// callback. The texts are checked before any link is touched: no control
// bytes, and no line longer than the link takes (nothing is cut).

#include <QDateTime>
#include <QString>

#include <deque>
#include <functional>
#include <memory>

// What one transmission needs of the links. Engine calls raise RuntimeError
// on failure (also when the link's engine object is gone).
class TransmitLinks {
 public:
  virtual ~TransmitLinks() = default;
  virtual bool SerialLinked() const = 0;  // bSerialConnected
  virtual bool AgwLinked() const = 0;     // bSocketConnected
  virtual bool ServerLinked() const = 0;  // bServerConnected
  virtual void EnterCommandMode() = 0;
  virtual void WriteToSerialTnc(const QString& line) = 0;
  virtual void WriteToSocket(const QString& from, const QString& dest, const QString& via,
                             const QString& data) = 0;
  virtual void WriteToServer(const QString& line) = 0;
  // Minutes to add to the local time for UTC, from the radio object when
  // `radio`, else from the APRS-IS object.
  virtual qint32 GetTimeZoneBias(bool radio) = 0;
};

struct OutgoingPacket {
  QString source;       // source call
  QString destination;  // AX.25 destination
  QString path;         // digipeaters as typed, or empty
  QString information;  // the information field
};

// Links chosen for one send; a chosen link is used only when it is up at
// the moment of sending.
struct LinkChoice {
  bool radio = true;   // serial TNC and AGW Packet Engine
  bool aprsIs = true;  // APRS-IS
  static LinkChoice All() { return {}; }
  static LinkChoice AprsIsOnly() { return {false, true}; }
};

struct TransmitResult {
  bool ok = true;
  bool sentAny = false;  // at least one link was written
  QString error;         // what failed, when not ok
};

using TransmitDone = std::function<void(const TransmitResult&)>;

// Engine limits of one line, in bytes.
inline constexpr int kMaxTncLine = 388;
inline constexpr int kMaxServerLine = 387;
inline constexpr int kMaxAgwInformation = 256;
inline constexpr int kMaxAgwCall = 9;

// The lines that go to each link, and the check that they may go. Empty
// when the packet can be sent; else why not.
QString CheckOutgoingPacket(const OutgoingPacket& packet);
// "UNPROTO " and the destination, with " VIA " and the path when one is set.
QString UnprotoLine(const OutgoingPacket& packet);
// A call a packet header can carry: not empty, no blank, ",", ">", ":" or "*".
bool IsHeaderCall(const QString& call);
// Source, ">", destination, ",TCPIP*:" and the information field.
QString AprsIsLine(const OutgoingPacket& packet);

class Transmitter {
 public:
  explicit Transmitter(std::unique_ptr<TransmitLinks> links) : links_(std::move(links)) {}
  Transmitter(const Transmitter&) = delete;
  Transmitter& operator=(const Transmitter&) = delete;

  // Sends now when idle (done runs before this returns), else queues the
  // send behind the one under way.
  void TransmitPacket(const OutgoingPacket& packet, const LinkChoice& links, TransmitDone done = {});

  // Runs `work` now when no transmission is under way, else once the queue
  // has drained. Work runs one at a time with the transmissions.
  void WhenIdle(std::function<void()> work);

  bool Busy() const { return busy_; }

  // The current UTC time from the local time and the time-zone bias: of the
  // radio object while a radio link is up, else of the APRS-IS object.
  QDateTime UtcNow();

  TransmitLinks& Links() { return *links_; }
  // Replaces the links (tests use stand-ins); not while a send is under way.
  void SetLinks(std::unique_ptr<TransmitLinks> links) { links_ = std::move(links); }

 private:
  TransmitResult Send(const OutgoingPacket& packet, const LinkChoice& links);
  void Drain();

  std::unique_ptr<TransmitLinks> links_;
  bool busy_ = false;
  std::deque<std::function<void()>> queue_;
};
