#include "links/LinkFailure.h"

#include <QRegularExpression>

#include <exception>

namespace {

QString Advice(LinkKind link, const QString& key) {
  const bool serial = link == LinkKind::SerialTnc;
  const bool agw = link == LinkKind::AgwEngine;
  const QString host = agw ? QStringLiteral("address") : QStringLiteral("server name");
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
  if (!serial) return {};
  if (key == QLatin1String("EBUSY") || key == QLatin1String("EWOULDBLOCK"))
    return QStringLiteral("another program uses the port: close it there first");
  if (key == QLatin1String("ENOENT") || key == QLatin1String("ENODEV") || key == QLatin1String("ENXIO"))
    return QStringLiteral("check the port name and that the TNC is plugged in");
  if (key == QLatin1String("EACCES") || key == QLatin1String("EPERM"))
    return QStringLiteral("check your right to use the port (group dialout)");
  if (key == QLatin1String("ENOTTY")) return QStringLiteral("check the port name: it must be a serial port");
  if (key == QLatin1String("EINVAL")) return QStringLiteral("check the port name and the baud rate");
  if (key == QLatin1String("LOST")) return QStringLiteral("check the cable and the TNC");
  return {};
}

QString CurrentErrorText() {
  try {
    if (const std::exception_ptr e = std::current_exception()) std::rethrow_exception(e);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    // Only the caller's own handler knows what else it caught: no text.
  }
  return {};
}

}  // namespace

QString FailureText(LinkKind link, const QString& text, const QString& cause, const QString& key) {
  if (cause.isEmpty()) return text;
  const QString advice = Advice(link, key);
  return text + QStringLiteral(": ") + cause +
         (advice.isEmpty() ? QString() : QStringLiteral(" (") + advice + QLatin1Char(')'));
}

QString FailureText(LinkKind link, const QString& text, const QString& error) {
  // "...failed: <the system's text> [<key>]" at the end of the error text
  static const QRegularExpression withCause(QStringLiteral(": ([^:\\[\\]]+) \\[([A-Z_0-9]+)\\]$"));
  const QRegularExpressionMatch m = withCause.match(error);
  if (!m.hasMatch()) return text;
  return FailureText(link, text, m.captured(1).trimmed(), m.captured(2));
}

QString FailureText(LinkKind link, const QString& text) {
  return FailureText(link, text, CurrentErrorText());
}
