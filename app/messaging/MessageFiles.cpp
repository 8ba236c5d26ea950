#include "messaging/MessageFiles.h"

#include <QFile>
#include <QFileInfo>

#include "shell/RuntimeError.h"
#include "shell/TextFile.h"

namespace {

const QChar kHash = QLatin1Char('#');

int HexValue(QChar c) {
  const ushort u = c.unicode();
  if (u >= '0' && u <= '9') return u - '0';
  if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  if (u >= 'a' && u <= 'f') return u - 'a' + 10;
  return -1;
}

}  // namespace

bool NeedsEscaping(const QStringList& cells) {
  for (const QString& c : cells) {
    if (c.contains(kMessageSeparator) || c.startsWith(kHash) || c.endsWith(kHash) ||
        c.contains(QLatin1Char('\r')) || c.contains(QLatin1Char('\n')) || c.contains(QChar(0)))
      return true;
  }
  return false;
}

QString EscapeCell(const QString& cell) {
  QString out;
  out.reserve(cell.size());
  for (QChar c : cell) {
    switch (c.unicode()) {
      case '%': out += QLatin1String("%25"); break;
      case '#': out += QLatin1String("%23"); break;
      case '\r': out += QLatin1String("%0D"); break;
      case '\n': out += QLatin1String("%0A"); break;
      case 0: out += QLatin1String("%00"); break;
      default: out += c;
    }
  }
  return out;
}

QString UnescapeCell(const QString& cell) {
  QString out;
  out.reserve(cell.size());
  for (qsizetype i = 0; i < cell.size(); ++i) {
    if (cell[i] == QLatin1Char('%') && i + 2 < cell.size()) {
      const int hi = HexValue(cell[i + 1]), lo = HexValue(cell[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += QChar(char16_t(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out += cell[i];
  }
  return out;
}

QStringList MessageFields(const StoredMessage& row, bool withBoldField) {
  QStringList cells = row.cells.mid(0, kMessageCells);
  while (cells.size() < kMessageCells) cells.append(QString());
  const bool escaped = NeedsEscaping(cells);
  if (escaped)
    for (QString& c : cells) c = EscapeCell(c);
  if (withBoldField) cells.append(row.bold ? QStringLiteral("bold") : QStringLiteral("notbold"));
  if (escaped) cells.append(kEscapedMark);
  return cells;
}

StoredMessage MessageFromFields(const QStringList& fields, bool withBoldField) {
  StoredMessage row;
  const int markAt = kMessageCells + (withBoldField ? 1 : 0);
  const bool escaped = fields.size() > markAt && fields[markAt] == kEscapedMark;
  row.cells = fields.mid(0, kMessageCells);
  while (row.cells.size() < kMessageCells) row.cells.append(QString());
  if (escaped)
    for (QString& c : row.cells) c = UnescapeCell(c);
  row.bold = withBoldField && fields.size() > kMessageCells &&
             fields[kMessageCells] == QLatin1String("bold");
  return row;
}

QList<StoredMessage> ReadMessageFile(const QString& path, bool withBoldField) {
  QList<StoredMessage> rows;
  for (const QStringList& fields : ReadDelimitedFile(path, kMessageSeparator))
    rows.append(MessageFromFields(fields, withBoldField));
  return rows;
}

void WriteMessageFile(const QList<StoredMessage>& rows, const QString& path, bool withBoldField) {
  if (rows.isEmpty()) {
    QFile file(path);
    if (!file.remove())
      throw RuntimeError(QFileInfo::exists(path) ? kErrPermissionDenied : kErrFileNotFound,
                         "Cannot delete " + path.toStdString());
    return;
  }
  Rows lines;
  lines.reserve(rows.size());
  for (const StoredMessage& row : rows) lines.append(MessageFields(row, withBoldField));
  WriteDelimitedFile(lines, path, kMessageSeparator);
}
