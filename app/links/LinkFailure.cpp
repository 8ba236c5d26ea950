/*
 * Turns a failure cause into status text and, for a server program that could not be started, a
 * one-time box. LinkFailedText calls TellNotStarted and FailureText; FailureText goes through
 * CauseAndAdvice, which joins CauseText with Advice. Keys are matched against the bus client's own
 * keys, system error names and the link keys kCauseSilent and kCauseLost. The only state kept is a
 * property on the window that marks the box as shown for each server program.
 */
#include "links/LinkFailure.h"

#include <QWidget>
#include <cstdio>
#include <exception>

#include "bus/Client.h"
#include "bus/EventLink.h"
#include "core/MessageBox.h"

namespace {

QString ServerName(LinkKind link) {
  switch (link) {
    case LinkKind::Gps:
      return QStringLiteral("the GPS reader");
    case LinkKind::WxStation:
      return QStringLiteral("the weather-station server");
    // Covers AprsServer, AgwEngine and SerialTnc, which share one engine.
    default:
      return QStringLiteral("the APRS engine");
  }
}

// The checks run from general to specific: server and network keys give advice for every link, and
// the port keys further down are reached only for serial links. An unknown key gives empty advice.
// Example: Gps with "ENOENT" gives "check the port name and that the GPS receiver is plugged in".
QString Advice(LinkKind link, const QString& key) {
  const bool serial = link == LinkKind::SerialTnc || link == LinkKind::Gps || link == LinkKind::WxStation;
  const bool agw = link == LinkKind::AgwEngine;
  // The word for the remote end in the network advice: an AGW link is given an address, other
  // links a server name.
  const QString host = agw ? QStringLiteral("address") : QStringLiteral("server name");
  if (key == QLatin1String(kbus::kCauseNotStarted))
    return link == LinkKind::WxStation ? QStringLiteral("check that the weather-station server is installed")
                                       : QStringLiteral("check that scripts/run registered it");
  if (key == QLatin1String(kbus::kCauseServerStuck))
    return QStringLiteral("it may be stopped or busy; the next connect starts a new one once it has ended");
  if (key == QLatin1String(kbus::kCauseServerEnded))
    return QStringLiteral("the next connect starts it again");
  if (key == QLatin1String(kbus::kCauseClientStuck))
    return QStringLiteral("the server stopped sending to a window that did not take what it sent");
  if (key == QLatin1String(kCauseSilent))
    return QStringLiteral("the server or the network connection stopped sending");
  if (key == QLatin1String("ECONNREFUSED") || key == QLatin1String("NOCONNECT"))
    return agw ? QStringLiteral("check the address and port, and that the AGW Packet Engine runs")
               : QStringLiteral("check the server name and port, and that the server runs");
  if (key == QLatin1String("ETIMEDOUT") || key == QLatin1String("EHOSTUNREACH") ||
      key == QLatin1String("ENETUNREACH") || key == QLatin1String("ENETDOWN"))
    return QStringLiteral("check the network connection and the %1").arg(host);
  if (key == QLatin1String("EAI_NONAME") || key == QLatin1String("EAI_FAIL"))
    return QStringLiteral("check the %1").arg(host);
  if (key == QLatin1String("EAI_AGAIN"))
    return QStringLiteral("check the network connection and the %1").arg(host);
  if (key == QLatin1String("CLOSED"))
    return agw ? QStringLiteral("check that the AGW Packet Engine still runs")
               : QStringLiteral("check the port (14580 for a filtered feed) or try another server");
  // Network links stop here, so a port key such as EBUSY gives them no advice.
  if (!serial) return {};
  if (key == QLatin1String("EBUSY") || key == QLatin1String("EWOULDBLOCK"))
    return QStringLiteral("another program uses the port: close it there first");
  const QString device = link == LinkKind::Gps         ? QStringLiteral("GPS receiver")
                         : link == LinkKind::WxStation ? QStringLiteral("weather station")
                                                       : QStringLiteral("TNC");
  if (key == QLatin1String("ENOENT") || key == QLatin1String("ENODEV") || key == QLatin1String("ENXIO"))
    return QStringLiteral("check the port name and that the %1 is plugged in").arg(device);
  if (key == QLatin1String("EACCES") || key == QLatin1String("EPERM"))
    return QStringLiteral("check your right to use the port (group dialout)");
  if (key == QLatin1String("ENOTTY")) return QStringLiteral("check the port name: it must be a serial port");
  if (key == QLatin1String("EINVAL")) return QStringLiteral("check the port name and the baud rate");
  if (key == QLatin1String(kCauseLost)) return QStringLiteral("check the cable and the %1").arg(device);
  return {};
}

// The server program, for the box that says it could not be started.
QString ProgramName(LinkKind link) {
  const char* program = link == LinkKind::Gps         ? " (Nimbrel)"
                        : link == LinkKind::WxStation ? ""
                                                      : " (Talvero)";
  // The suffix makes each server program's name distinct, and TellNotStarted builds its window
  // property from it, so each program gets its own once-only box.
  return ServerName(link) + QLatin1String(program);
}

// The links that cannot connect while the server program cannot be started.
QString ItsLinks(LinkKind link) {
  switch (link) {
    case LinkKind::Gps:
      return QStringLiteral("the GPS link");
    case LinkKind::WxStation:
      return QStringLiteral("the weather-station link");
    default:
      return QStringLiteral("the TNC and APRS server links");
  }
}

// What the cause says: the bus client's own causes name the server.
QString CauseText(LinkKind link, const QString& key, const QString& text) {
  if (key == QLatin1String(kbus::kCauseNotStarted))
    return ServerName(link) + QStringLiteral(" could not be started") +
           (text.isEmpty() ? QString() : QStringLiteral(": ") + text);
  if (key == QLatin1String(kbus::kCauseServerStuck)) return ServerName(link) + QStringLiteral(" does not answer");
  if (key == QLatin1String(kbus::kCauseServerEnded)) return ServerName(link) + QStringLiteral(" ended");
  // Any other key passes the engine's text through; an empty text here makes CauseAndAdvice return
  // empty, with no advice either.
  return text;
}

}  // namespace

kcommon::Cause CurrentCause() {
  try {
    // Rethrowing the exception being handled lets the typed catch pick out RuntimeError; outside a
    // catch block current_exception is null and the cause is empty.
    if (const std::exception_ptr e = std::current_exception()) std::rethrow_exception(e);
  } catch (const RuntimeError& e) {
    return e.WhyFailed();
  } catch (...) {
    // Only the caller's own handler knows what else it caught: no cause.
  }
  return {};
}

QString CauseAndAdvice(LinkKind link, const kcommon::Cause& cause) {
  const QString key = QString::fromStdString(cause.key);
  const QString said = CauseText(link, key, QString::fromStdString(cause.text));
  // Advice alone, without what failed, is not shown.
  if (said.isEmpty()) return {};
  const QString advice = Advice(link, key);
  // Example: key "ECONNREFUSED" with text "Connection refused" on an AGW link gives "Connection
  // refused (check the address and port, and that the AGW Packet Engine runs)".
  return said + (advice.isEmpty() ? QString() : QStringLiteral(" (") + advice + QLatin1Char(')'));
}

QString FailureText(LinkKind link, const QString& text, const kcommon::Cause& cause) {
  // The system's answer and what to check are told in a box (TellNotStarted).
  if (cause.key == kbus::kCauseNotStarted)
    return text + QStringLiteral(": ") + ServerName(link) + QStringLiteral(" could not be started");
  const QString why = CauseAndAdvice(link, cause);
  // With no cause text the status is the link's own text alone, with no trailing colon.
  return why.isEmpty() ? text : text + QStringLiteral(": ") + why;
}

QString FailureText(LinkKind link, const QString& text) { return FailureText(link, text, CurrentCause()); }

bool TellNotStarted(QWidget& window, LinkKind link, const kcommon::Cause& cause) {
  if (cause.key != kbus::kCauseNotStarted) return false;
  // Once for each server program in the window's life: a reconnect that
  // fails again, or the other link of the same engine, adds no box.
  const QByteArray told = "notStartedTold " + ProgramName(link).toUtf8();
  // A dynamic property on the window remembers the box, so the once-only rule lasts as long as
  // that window.
  if (window.property(told.constData()).toBool()) return false;
  window.setProperty(told.constData(), true);
  QString program = ProgramName(link);
  // ProgramName is never empty, and neither is the advice for kCauseNotStarted, so capitalising
  // the first character has a character to work on.
  program[0] = program[0].toUpper();
  const QString answer = QString::fromStdString(cause.text);
  QString advice = Advice(link, QLatin1String(kbus::kCauseNotStarted));
  advice[0] = advice[0].toUpper();
  const QString text = program + QStringLiteral(" could not be started, so ") + ItsLinks(link) +
                       QStringLiteral(" cannot connect.\n\n") +
                       (answer.isEmpty() ? QString() : QStringLiteral("The system said: ") + answer +
                                                           QStringLiteral("\n\n")) +
                       advice + QLatin1Char('.');
  // Also written to stderr, so the system's answer remains after the box is closed.
  std::fprintf(stderr, "Kestrova: %s could not be started: %s\n", qPrintable(ProgramName(link)),
               qPrintable(answer));
  ShowNote(&window, QStringLiteral("NotStarted"), text, QMessageBox::Warning);
  return true;
}

QString LinkFailedText(QWidget& window, LinkKind link, const QString& text,
                       const kcommon::Cause& cause) {
  // The result is ignored: the status text is built whether or not a box was shown.
  TellNotStarted(window, link, cause);
  return FailureText(link, text, cause);
}
