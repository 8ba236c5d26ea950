#pragma once
// Which links are up: the serial TNC, the AGW Packet Engine, the APRS-IS
// server (and whether its login went out), the GPS receiver and the weather
// station. The links set it; whoever shows it hears `changed`.

#include <QObject>

class LinkState : public QObject {
  Q_OBJECT
 public:
  LinkState() = default;

  bool bSerialConnected() const { return bSerialConnected_; }
  bool bSocketConnected() const { return bSocketConnected_; }
  bool bServerConnected() const { return bServerConnected_; }
  bool bGpsConnected() const { return bGpsConnected_; }
  bool bWxConnected() const { return bWxConnected_; }
  // The login line went out on the server link.
  bool bLoginSent() const { return bLoginSent_; }

  // The radio link (serial TNC or AGW) is up.
  bool TncUp() const { return bSerialConnected_ || bSocketConnected_; }
  // Some link that transmits is up.
  bool AnyTransmitUp() const { return TncUp() || bServerConnected_; }

  void SetSerialConnected(bool on) { Set(bSerialConnected_, on); }
  void SetSocketConnected(bool on) { Set(bSocketConnected_, on); }
  void SetServerConnected(bool on) { Set(bServerConnected_, on); }
  void SetGpsConnected(bool on) { Set(bGpsConnected_, on); }
  void SetWxConnected(bool on) { Set(bWxConnected_, on); }
  void SetLoginSent(bool on) { Set(bLoginSent_, on); }
  // Every link down and no login sent.
  void ClearAll();

 signals:
  void changed();

 private:
  void Set(bool& flag, bool on);

  bool bSerialConnected_ = false;
  bool bSocketConnected_ = false;
  bool bServerConnected_ = false;
  bool bGpsConnected_ = false;
  bool bWxConnected_ = false;
  bool bLoginSent_ = false;
};
