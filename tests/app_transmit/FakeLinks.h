// A stand-in for the main window's links that records every engine call and
// can fail at a chosen call or run the event loop inside a call, as a real
// engine call does while it waits.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QString>
#include <QStringList>

#include <functional>

#include "core/RuntimeError.h"
#include "messaging/TransmitPacket.h"

class FakeLinks : public TransmitLinks {
 public:
  bool serial = false, agw = false, server = false;
  QStringList calls;            // "TNC ...", "CMD", "AGW from|dest|via|data", "IS ..."
  QString failOn;               // a call whose text starts with this fails
  int eventLoopMs = 0;          // each call runs the event loop this long
  qint32 radioBias = 60, serverBias = -120;
  std::function<void()> duringCall;  // runs inside the first engine call

  bool SerialLinked() const override { return serial; }
  bool AgwLinked() const override { return agw; }
  bool ServerLinked() const override { return server; }
  void EnterCommandMode() override { Call(QStringLiteral("CMD")); }
  void WriteToSerialTnc(const QString& line) override { Call(QStringLiteral("TNC ") + line); }
  void WriteToSocket(const QString& from, const QString& dest, const QString& via,
                     const QString& data) override {
    Call(QStringLiteral("AGW %1|%2|%3|%4").arg(from, dest, via, data));
  }
  void WriteToServer(const QString& line) override { Call(QStringLiteral("IS ") + line); }
  qint32 GetTimeZoneBias(bool radio) override { return radio ? radioBias : serverBias; }

 private:
  void Call(const QString& text) {
    if (duringCall) {
      auto once = std::move(duringCall);
      duringCall = nullptr;
      once();
    }
    if (eventLoopMs > 0) {
      QElapsedTimer clock;
      clock.start();
      while (clock.elapsed() < eventLoopMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    if (!failOn.isEmpty() && text.startsWith(failOn))
      throw RuntimeError(kErrInvalidCall, "engine call failed");
    calls << text;
  }
};
