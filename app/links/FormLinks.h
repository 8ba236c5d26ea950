#pragma once
// The window's links as a transmission sees them: the link flags and the
// engine objects of the radio and APRS-IS links.

#include "messaging/TransmitPacket.h"

class AprsIsLink;
class LinkState;
class TncLink;

class FormLinks : public TransmitLinks {
 public:
  FormLinks(const LinkState& links, TncLink& radio, AprsIsLink& server)
      : links_(links), radio_(radio), server_(server) {}
  bool SerialLinked() const override;
  bool AgwLinked() const override;
  bool ServerLinked() const override;
  void EnterCommandMode() override;
  void WriteToSerialTnc(const QString& line) override;
  void WriteToSocket(const QString& from, const QString& dest, const QString& via,
                     const QString& data) override;
  void WriteToServer(const QString& line) override;
  qint32 GetTimeZoneBias(bool radio) override;

 private:
  const LinkState& links_;
  TncLink& radio_;
  AprsIsLink& server_;
};
