/*
 * Text rules for message traffic that need no window. IsAckText hands what follows "ack" to
 * IsEchoableMessageNumber. MessageInfoField builds the ":addressee:text{number" field, and
 * HasForbiddenMessageChars guards the text of that field.
 */
#include "messaging/MessageRules.h"

bool IsAckText(const QString& text, QString* number, bool caseSensitive) {
  if (!text.startsWith(QLatin1String("ack"), caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive))
    return false;
  const QString rest = text.mid(3);
  if (!IsEchoableMessageNumber(rest)) return false;
  if (number) *number = rest;
  return true;
}

bool IsEchoableMessageNumber(const QString& number) {
  if (number.isEmpty() || number.size() > 5) return false;
  for (QChar c : number) {
    const ushort u = c.unicode();
    // Blank and control codes (0x20 and below), DEL and above, and the three separators fail; e.g.
    // "A1b" passes, while "A 1" fails at its blank.
    if (u <= 0x20 || u >= 0x7F || u == '{' || u == '|' || u == '~') return false;
  }
  return true;
}

bool HasForbiddenMessageChars(const QString& text) {
  return text.contains(QLatin1Char('{')) || text.contains(QLatin1Char('|')) ||
         text.contains(QLatin1Char('~'));
}

bool IsMessageForMe(const QString& addressee, const QString& ownCall, bool matchSsid) {
  if (ownCall.compare(addressee, Qt::CaseInsensitive) == 0) return true;
  if (matchSsid) return false;
  const qsizetype dash = addressee.indexOf(QLatin1Char('-'));
  const qsizetype base = dash < 0 ? addressee.size() : dash;
  // With addressee "N0CALL-7" base is 6, so own call "N0CALL" or "N0CALL-2" matches on its first
  // six characters; an own call shorter than base cannot match.
  if (ownCall.size() < base) return false;
  return QStringView(ownCall).left(base).compare(QStringView(addressee).left(base),
                                                 Qt::CaseInsensitive) == 0;
}

bool IsBulletinAddressee(const QString& addressee) {
  return addressee.startsWith(QLatin1String("BLN"), Qt::CaseSensitive);
}

QString MessageInfoField(const QString& addressee, const QString& text, const QString& number) {
  // leftJustified only pads: an addressee longer than 9 characters is kept whole, not cut.
  QString field = QLatin1Char(':') + addressee.leftJustified(9, QLatin1Char(' ')) +
                  QLatin1Char(':') + text;
  if (!number.isEmpty()) field += QLatin1Char('{') + number;
  return field;
}
