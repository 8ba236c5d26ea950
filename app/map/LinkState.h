#pragma once
// Which links are up: the serial TNC, the AGW Packet Engine, the APRS-IS
// server and the GPS receiver. The links set it; whoever shows it hears
// `changed`.

#include <QObject>

class LinkState : public QObject {
  Q_OBJECT
 public:
  LinkState() = default;

  bool bSerialConnected = false;
  bool bSocketConnected = false;
  bool bServerConnected = false;
  bool bGpsConnected = false;

  // The radio link (serial TNC or AGW) is up.
  bool TncUp() const { return bSerialConnected || bSocketConnected; }
  // Some link that transmits is up.
  bool AnyTransmitUp() const { return TncUp() || bServerConnected; }

  void SetSerialConnected(bool on) { Set(bSerialConnected, on); }
  void SetSocketConnected(bool on) { Set(bSocketConnected, on); }
  void SetServerConnected(bool on) { Set(bServerConnected, on); }
  void SetGpsConnected(bool on) { Set(bGpsConnected, on); }

 signals:
  void changed();

 private:
  void Set(bool& flag, bool on);
};
