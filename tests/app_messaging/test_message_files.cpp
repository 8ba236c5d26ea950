/*
 * Checks the message file format on disk: six cells per row joined by five-hash separators, a bold
 * or notbold field on sent files only, CRLF line ends, an escape marker on rows whose cells had to
 * be percent-encoded, and deletion of the file when the list is empty. Each test writes through
 * WriteMessageFile, reads the raw bytes back or round-trips them through ReadMessageFile, and
 * compares.
 */
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "core/RuntimeError.h"
#include "core/TextFile.h"
#include "messaging/MessageFiles.h"

namespace {

// Gives an empty array when the file cannot be opened, so a missing file reads as an empty one.
QByteArray ReadBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(MessageFiles, PlainRowsKeepTheFormatByteForByte) {
  QTemporaryDir dir;
  const QString sent = dir.filePath("Sent.txt"), inbox = dir.filePath("Inbox.txt");
  // A true last argument writes the sent form with its bold/notbold field; an empty cell leaves
  // two separators side by side, ten hashes in a row.
  WriteMessageFile({{{"N1ABC", "N0CALL", "WIDE2-2", "1/2/26 10:00:00", "Hi #5 there", "7"}, true},
                    {{"BLN1", "N0CALL", "", "1/2/26 10:01:00", "News", ""}, false}},
                   sent, true);
  EXPECT_EQ(ReadBytes(sent),
            "N1ABC#####N0CALL#####WIDE2-2#####1/2/26 10:00:00#####Hi #5 there#####7#####bold\r\n"
            "BLN1#####N0CALL##########1/2/26 10:01:00#####News##########notbold\r\n");
  // Inbox form: no bold field, and an empty last cell leaves the line ending in a bare separator.
  WriteMessageFile({{{"N1ABC", "N0CALL", "", "t", "No number", ""}, false}}, inbox, false);
  EXPECT_EQ(ReadBytes(inbox), "N1ABC#####N0CALL##########t#####No number#####\r\n");
}

TEST(MessageFiles, CellsThatWouldSplitAreEscapedAndReadBackWhole) {
  QTemporaryDir dir;
  const QString path = dir.filePath("Inbox.txt");
  const QList<StoredMessage> rows = {
      {{"N1ABC", "N0CALL", "WIDE1-1", "t1", "before ##### after", "12"}, false},
      {{"N2DEF", "N0CALL", "", "t2", "ends in #", ""}, false},
      {{"N3GHI", "N0CALL", "", "t3", "#starts, 100% sure", "5"}, false},
      {{"N4JKL", "N0CALL", "", "t4", "two\r\nlines", "6"}, false},
      {{"N5MNO", "N0CALL", "", "t5", "plain", "7"}, false},
  };
  WriteMessageFile(rows, path, false);
  const QList<QByteArray> lines = ReadBytes(path).split('\n');
  // The first row's text holds a separator, so its line gains a trailing escaped field; split on
  // LF, the plain fifth row keeps only its trailing CR.
  EXPECT_TRUE(lines[0].endsWith("#####escaped\r")) << lines[0].toStdString();
  EXPECT_EQ(lines[4], "N5MNO#####N0CALL##########t5#####plain#####7\r");
  EXPECT_EQ(ReadMessageFile(path, false), rows);

  // The sent file keeps the marker after its bold field, so older readers
  // still find the seventh field.
  WriteMessageFile({{{"N1ABC", "ME", "", "t", "x#####y", "3"}, true}}, path, true);
  // Each hash in the text becomes %23, so x#####y can no longer be read as a split.
  EXPECT_EQ(ReadBytes(path), "N1ABC#####ME##########t#####x%23%23%23%23%23y#####3#####bold#####escaped\r\n");
  EXPECT_EQ(ReadMessageFile(path, true), (QList<StoredMessage>{{{"N1ABC", "ME", "", "t", "x#####y", "3"}, true}}));
}

TEST(MessageFiles, ShortAndOddLinesLoad) {
  QTemporaryDir dir;
  const QString path = dir.filePath("Sent.txt");
  // Lines: two cells only, a blank line, BOLD in capitals, an extra eighth field, and a last line
  // without CRLF holding %23 but no escape marker.
  WriteTextFile("N1ABC#####ME\r\n\r\nA#####B#####C#####D#####E#####F#####BOLD\r\n"
                "A#####B#####C#####D#####E#####F#####bold#####extra\r\nA%23#####B",
                path);
  const QList<StoredMessage> rows = ReadMessageFile(path, true);
  // Five lines give four rows, so the blank line yields no row.
  ASSERT_EQ(rows.size(), 4);
  // Missing cells are filled with empty strings up to six.
  EXPECT_EQ(rows[0].cells, QStringList({"N1ABC", "ME", "", "", "", ""}));
  EXPECT_FALSE(rows[0].bold);
  EXPECT_FALSE(rows[1].bold);  // "BOLD" in capitals
  EXPECT_TRUE(rows[2].bold);
  EXPECT_EQ(rows[3].cells[0], "A%23");  // plain lines are never decoded
}

TEST(MessageFiles, AnEmptyListDeletesItsFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath("Inbox.txt");
  WriteMessageFile({{{"A", "B", "C", "D", "E", "F"}, false}}, path, false);
  ASSERT_TRUE(QFile::exists(path));
  WriteMessageFile({}, path, false);
  EXPECT_FALSE(QFile::exists(path));
  // The second delete finds no file and throws RuntimeError.
  EXPECT_THROW(WriteMessageFile({}, path, false), RuntimeError);  // nothing to delete
  EXPECT_TRUE(ReadMessageFile(path, false).isEmpty());
}

}  // namespace
