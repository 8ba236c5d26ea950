#pragma once
// The inbox and sent files: one CR LF line per list row, cells joined by
// "#####". A row whose cells cannot be written plainly (a cell holding "#",
// at an edge or as "#####", or a line break or NUL) is written with its cells
// escaped and one extra trailing field kEscapedMark; every other row keeps
// the plain form, so files without such cells are unchanged and older
// readers, which ignore extra fields, still load every line.

#include <QList>
#include <QString>
#include <QStringList>

inline const QString kMessageSeparator = QStringLiteral("#####");
inline const QString kEscapedMark = QStringLiteral("escaped");
inline const QString kInboxFile = QStringLiteral("Inbox.txt");
inline const QString kSentFile = QStringLiteral("Sent.txt");
inline constexpr int kMessageCells = 6;

// One row of a message file: its six cells and, for the sent file, whether
// it waits for its acknowledgement ("bold"). A row read from a file keeps the
// line it came from, with its line end, so that it is written back byte for
// byte while its cells and bold state read the same.
struct StoredMessage {
  QStringList cells;
  bool bold = false;
  QByteArray line = {};
  // Rows compare by what they hold, not by where they came from.
  bool operator==(const StoredMessage& o) const { return cells == o.cells && bold == o.bold; }
};

// Whether the cells need the escaped form.
bool NeedsEscaping(const QStringList& cells);
QString EscapeCell(const QString& cell);
QString UnescapeCell(const QString& cell);

// The fields of one file line: the six cells, then for the sent file
// "bold" or "notbold", then the mark when the cells are escaped.
QStringList MessageFields(const StoredMessage& row, bool withBoldField);
// A row from a line's fields: short lines pad to six cells; the bold field
// counts only when exactly "bold"; an escaped line's cells are decoded.
StoredMessage MessageFromFields(const QStringList& fields, bool withBoldField);

// The row a line of a message file stands for (the line as read, with or
// without its line end).
StoredMessage MessageFromLine(const QByteArray& line, bool withBoldField);

// Reads a message file: every non-empty line is a row, also one holding a NUL
// byte or bytes that are not UTF-8. A missing file gives no rows; one that is
// there but cannot be read throws RuntimeError (see ReadFileBytes).
QList<StoredMessage> ReadMessageFile(const QString& path, bool withBoldField);
// Replaces the file with the rows (atomically), or deletes it when there are
// none; a file that was there but could not be read is left alone. A row
// whose cells and bold state are those of the line it came from is written
// as that line, byte for byte. Failures throw RuntimeError; a failed write
// leaves the file as it was.
void WriteMessageFile(const QList<StoredMessage>& rows, const QString& path, bool withBoldField);
