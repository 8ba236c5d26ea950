/*
 * Converts between list rows and the lines of the inbox and sent files, and reads and writes those
 * files. A row becomes six cells plus an optional bold field and an optional escape mark, joined
 * by the separator. Reading reverses this, decoding the cells only when the mark is present.
 * Writing reuses each row's original line whenever that line still reads back as the same row, so
 * unchanged rows stay byte-identical.
 */
#include "messaging/MessageFiles.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include "core/RuntimeError.h"
#include "core/TextFile.h"

namespace {

const QChar kHash = QLatin1Char('#');

// Returns -1 for any character that is not a hex digit, which is how UnescapeCell rejects a
// malformed escape.
int HexValue(QChar c) {
  const ushort u = c.unicode();
  if (u >= '0' && u <= '9') return u - '0';
  if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  if (u >= 'a' && u <= 'f') return u - 'a' + 10;
  return -1;
}

}  // namespace

// A '%' alone does not trigger escaping: a plain cell holding "%23" is written as is and, with no
// mark on its line, read back unchanged.
bool NeedsEscaping(const QStringList& cells) {
  for (const QString& c : cells) {
    if (c.contains(kMessageSeparator) || c.startsWith(kHash) || c.endsWith(kHash) ||
        c.contains(QLatin1Char('\r')) || c.contains(QLatin1Char('\n')) || c.contains(QChar(0)))
      return true;
  }
  return false;
}

// '%' is escaped too, so decoding stays unambiguous. For example, "a#b%" becomes "a%23b%25".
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
    // The escape needs two characters after the '%'. A '%' near the end, or one followed by
    // non-hex characters, is kept literally.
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
  // Cells past the sixth are dropped, and missing ones are padded with empty strings.
  QStringList cells = row.cells.mid(0, kMessageCells);
  while (cells.size() < kMessageCells) cells.append(QString());
  const bool escaped = NeedsEscaping(cells);
  if (escaped)
    for (QString& c : cells) c = EscapeCell(c);
  if (withBoldField) cells.append(row.bold ? QStringLiteral("bold") : QStringLiteral("notbold"));
  // The mark goes after the bold field, which is the position MessageFromFields looks for it.
  if (escaped) cells.append(kEscapedMark);
  return cells;
}

StoredMessage MessageFromFields(const QStringList& fields, bool withBoldField) {
  StoredMessage row;
  // The mark is at index 7 with the bold field and at index 6 without it.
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

StoredMessage MessageFromLine(const QByteArray& line, bool withBoldField) {
  QByteArrayView bytes(line);
  while (bytes.endsWith('\n') || bytes.endsWith('\r')) bytes.chop(1);
  StoredMessage row = MessageFromFields(
      DecodeLine(bytes).split(kMessageSeparator, Qt::KeepEmptyParts, Qt::CaseSensitive), withBoldField);
  row.line = line;
  return row;
}

QList<StoredMessage> ReadMessageFile(const QString& path, bool withBoldField) {
  QByteArray bytes;
  try {
    bytes = ReadFileBytes(path);
  } catch (const RuntimeError& e) {
    // Only a missing file counts as empty; every other read error propagates.
    if (e.Number() == kErrFileNotFound) return {};
    throw;
  }
  QList<StoredMessage> rows;
  for (const FileLine& l : SplitByteLines(bytes)) rows.append(MessageFromLine(l.bytes + l.end, withBoldField));
  return rows;
}

void WriteMessageFile(const QList<StoredMessage>& rows, const QString& path, bool withBoldField) {
  if (rows.isEmpty()) {
    // An empty list deletes the file. A failed delete is reported as permission denied if the file
    // still exists, and as not found otherwise.
    if (IsUnreadableFile(path)) return;  // as the writer leaves it alone
    QFile file(path);
    if (!file.remove())
      throw RuntimeError(QFileInfo::exists(path) ? kErrPermissionDenied : kErrFileNotFound,
                         "Cannot delete " + path.toStdString());
    return;
  }
  QByteArray bytes;
  for (const StoredMessage& row : rows) {
    const StoredMessage read = MessageFromLine(row.line, withBoldField);
    // A row is reused only if its line reads back to the same cells, and to the same bold state
    // when the file has a bold field.
    if (!row.line.isEmpty() && read.cells == row.cells && (!withBoldField || read.bold == row.bold)) {
      bytes += row.line;
      if (!row.line.endsWith('\n')) bytes += "\r\n";
      continue;
    }
    const QString text = MessageFields(row, withBoldField).join(kMessageSeparator);
    // A changed row of a line that was not UTF-8 keeps that line's encoding
    // when it can.
    const bool latin1 = !row.line.isEmpty() && !row.line.isValidUtf8() &&
                        std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x100; });
    bytes += latin1 ? text.toLatin1() : text.toUtf8();
    bytes += "\r\n";
  }
  WriteFileBytes(bytes, path);
}
