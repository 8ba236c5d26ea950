/*
 * Exercises MessageTraffic end to end on a loaded main window: sending numbers, transmits and
 * lists messages in Sent Items; receiving lists messages in the inbox, answers them with acks and
 * clears bold sent rows when acks arrive; and the inbox list keeps new rows in view across frames.
 * Every test runs on MessagingTest, so outgoing packets land in sent, failures come from
 * failTransmit, the clock is now and dialogs are closed by ModalAnswer. The later tests show the
 * window and call NextFrame to let a list lay out the rows it holds back until the next frame,
 * then check geometry, selection and focus.
 */
#include <QApplication>
#include <QScrollBar>
#include <QFile>
#include <QHeaderView>
#include <QMessageBox>
#include <QTest>

#include <algorithm>
#include <functional>

#include "../common/WaitFor.h"
#include "MessagingFixture.h"
#include "messaging/MessageListWidget.h"
#include "messaging/MessageRules.h"

namespace {

// ---------------------------------------------------------------- sending

TEST_F(MessagingTest, MessageIsNumberedTransmittedAndListedBold) {
  // lMessageId supplies the number, so the packet ends {7 and the row's number cell is 7; bSendTCP
  // alone selects TCP, so radio stays false.
  vars::frmMessage.lMessageId = 7;
  vars::frmMessage.bSendTCP = true;
  // Arguments are source, addressee, path, text and number; an empty number lets the traffic
  // assign one.
  traffic().SendAprsMessage("N0CALL", "N1ABC", "WIDE2-2", "Hi", "");
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent[0].source, "N0CALL");
  EXPECT_EQ(sent[0].destination, "APK440");
  EXPECT_EQ(sent[0].path, "WIDE2-2");
  EXPECT_EQ(sent[0].info, ":N1ABC    :Hi{7");
  EXPECT_FALSE(sent[0].radio);
  EXPECT_TRUE(sent[0].tcp);
  ASSERT_EQ(sentList().topLevelItemCount(), 1);
  const QStringList row = Row(sentList(), 0);
  EXPECT_EQ(row[0], "N1ABC");
  EXPECT_EQ(row[1], "N0CALL");
  EXPECT_EQ(row[2], "WIDE2-2");
  EXPECT_EQ(row[3], MessageTimeText(now));
  EXPECT_EQ(row[4], "Hi");
  EXPECT_EQ(row[5], "7");
  EXPECT_TRUE(Bold(sentList(), 0));
  EXPECT_EQ(MessageRowIcon(sentList().topLevelItem(0)), "Message");
  // The Sent node shows its row count in brackets, and the plain label when there are no rows.
  EXPECT_EQ(Node("Sent"), "Sent Items (1)");
}

TEST_F(MessagingTest, BulletinsAndAcksAreNotNumbered) {
  // Both numbered sends below end {3, so the bulletin and the ack between them do not advance the
  // number.
  vars::frmMessage.lMessageId = 3;
  traffic().SendAprsMessage("N0CALL", "BLN1", "", "News", "");
  traffic().SendAprsMessage("N0CALL", "N1ABC", "WIDE2-2", "ack12", "");
  traffic().SendAprsMessage("N0CALL", "N1ABC", "", "acknowledged", "");
  // Only upper-case BLN counts as a bulletin, so bln2 is numbered like an ordinary message.
  traffic().SendAprsMessage("N0CALL", "bln2", "", "x", "");
  ASSERT_EQ(sent.size(), 4);
  EXPECT_EQ(sent[0].info, ":BLN1     :News");
  EXPECT_EQ(sent[1].info, ":N1ABC    :ack12");
  EXPECT_TRUE(sent[1].radio && sent[1].tcp);  // acks go out on every link that is up
  EXPECT_EQ(sent[2].info, ":N1ABC    :acknowledged{3");
  EXPECT_EQ(sent[3].info, ":bln2     :x{3");
  ASSERT_EQ(sentList().topLevelItemCount(), 3);  // the ack is never listed
  // The bulletin row is listed plain and the numbered message bold.
  EXPECT_FALSE(Bold(sentList(), 0));
  EXPECT_EQ(MessageRowIcon(sentList().topLevelItem(0)), "Bulletin");
  EXPECT_TRUE(Bold(sentList(), 1));
}

TEST_F(MessagingTest, SentDuplicateTestComparesFieldByField) {
  // Joined, AB+C and A+BC would read alike, so two rows show each field is compared on its own;
  // the third send matches the first apart from case and is transmitted but not listed.
  traffic().SendAprsMessage("AB", "C", "", "Hi", "5");
  traffic().SendAprsMessage("A", "BC", "", "Hi", "5");
  traffic().SendAprsMessage("ab", "c", "", "hi", "5");  // the same row, case aside
  EXPECT_EQ(sentList().topLevelItemCount(), 2);
  EXPECT_EQ(sent.size(), 3);
}

TEST_F(MessagingTest, SendAgainResendsTheRowWithItsNumberOnTheLinksUp) {
  // The given number 42 is used as is.
  traffic().SendAprsMessage("N0CALL", "N1ABC", "WIDE2-2", "Hi", "42");
  sent.clear();
  sentList().topLevelItem(0)->setSelected(true);
  // With no link marked up, Send Again transmits nothing.
  traffic().mnuMsgSendAgain_Click();  // no link up
  EXPECT_TRUE(sent.isEmpty());
  w->links.SetServerConnected(true);
  traffic().mnuMsgSendAgain_Click();
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent[0].info, ":N1ABC    :Hi{42");
  EXPECT_TRUE(sent[0].tcp);
  EXPECT_FALSE(sent[0].radio);
  EXPECT_FALSE(vars::frmMessage.bSendTCP);  // put back
  EXPECT_EQ(sentList().topLevelItemCount(), 1);
  EXPECT_TRUE(Bold(sentList(), 0));
}

TEST_F(MessagingTest, FailedSendShowsItsMessageAndListsNothing) {
  failTransmit = true;
  // ModalAnswer closes the failure box as it opens and records its text and title.
  ModalAnswer answer([](QWidget* m) { CloseDialog(m); });
  traffic().SendAprsMessage("N0CALL", "N1ABC", "", "Hi", "");
  EXPECT_TRUE(answer.Answered());
  EXPECT_EQ(answer.Text(), "Message not sent correctly, check TNC connection!");
  EXPECT_EQ(answer.Title(), "Kestrova");
  // A failed send adds no row, so the Sent node keeps its plain label.
  EXPECT_EQ(sentList().topLevelItemCount(), 0);
  EXPECT_EQ(Node("Sent"), "Sent Items");
}

// ---------------------------------------------------------------- receiving

TEST_F(MessagingTest, MessageForMeIsListedCountedSoundedAndAcked) {
  // An empty file is created at the WaveFile path before the message arrives; the fixture's player
  // records the path instead of playing it.
  AppSettings.Set("WaveFile", dir_.filePath("bell.wav"));
  QFile bell(dir_.filePath("bell.wav"));
  ASSERT_TRUE(bell.open(QIODevice::WriteOnly));
  bell.close();
  // The lower-case addressee still matches N0CALL; the ack goes back as ack5 from the station call
  // on the configured path, on both links.
  Receive("RF", "N1ABC", "n0call", "hello", "5");
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent[0].source, "N0CALL");
  EXPECT_EQ(sent[0].path, "WIDE2-2");
  EXPECT_EQ(sent[0].info, ":N1ABC    :ack5");
  EXPECT_TRUE(sent[0].radio && sent[0].tcp);
  ASSERT_EQ(inbox().topLevelItemCount(), 1);
  EXPECT_EQ(Row(inbox(), 0),
            QStringList({"N1ABC", "n0call", "WIDE1-1", MessageTimeText(now), "hello", "5"}));
  EXPECT_TRUE(Bold(inbox(), 0));
  EXPECT_EQ(MessageRowIcon(inbox().topLevelItem(0)), "Message");
  // One unread row shows as a count on the Inbox and Messages nodes and as New Message in panel 4.
  EXPECT_EQ(w->lists.UnreadMessageCount(), 1);
  EXPECT_EQ(Node("Inbox"), "Inbox (1)");
  EXPECT_EQ(Node("Messages"), "Messages (1)");
  EXPECT_EQ(w->sbStatusBar->PanelText(4), "New Message");
  EXPECT_EQ(sounds, QStringList({dir_.filePath("bell.wav")}));
  EXPECT_EQ(sentList().topLevelItemCount(), 0);  // acks are not listed
}

TEST_F(MessagingTest, RepeatedMessageIsListedOnceAndAckedEachTime) {
  // Each repeat is acked, but only the first is listed and counted unread.
  for (int i = 0; i < 3; ++i) Receive("TCP", "N1ABC", "N0CALL", "hello", "5");
  EXPECT_EQ(sent.size(), 3);
  EXPECT_EQ(inbox().topLevelItemCount(), 1);
  EXPECT_EQ(w->lists.UnreadMessageCount(), 1);
}

TEST_F(MessagingTest, AckEchoesOnlyShortPrintableNumbersAndNeverFromFiles) {
  // Numbers that cannot be echoed (six characters, a space, none at all), a message from FL and
  // one for another station all go unacked.
  Receive("RF", "N1ABC", "N0CALL", "one", "123456");
  Receive("RF", "N1ABC", "N0CALL", "two", "1 2");
  Receive("RF", "N1ABC", "N0CALL", "three", "");
  Receive("FL", "N1ABC", "N0CALL", "four", "9");
  Receive("RF", "N1ABC", "N1XYZ", "not mine", "8");
  EXPECT_TRUE(sent.isEmpty());
  EXPECT_EQ(inbox().topLevelItemCount(), 4);  // the one not for me is not shown
}

TEST_F(MessagingTest, TextsBeginningWithAckAreMessages) {
  // A text beginning Acknowledged is no ack, so it is listed and answered with ack6.
  Receive("RF", "N1ABC", "N0CALL", "Acknowledged, thanks", "6");
  ASSERT_EQ(inbox().topLevelItemCount(), 1);
  EXPECT_EQ(Row(inbox(), 0)[4], "Acknowledged, thanks");
  EXPECT_EQ(sent.size(), 1);
  Receive("RF", "N1ABC", "N0CALL", "ack", "");  // a bare "ack" is a message too
  EXPECT_EQ(inbox().topLevelItemCount(), 2);
}

TEST_F(MessagingTest, AckClearsTheNewestBoldRowOfItsNumberWhoeverSendsIt) {
  // An old row of an earlier run with the same number, a row to another
  // station and a row from another of our calls.
  boxes().AddSentRow({"N1ABC", "N0CALL", "", "old", "Hi", "1"}, true, QString());
  boxes().AddSentRow({"N2DEF", "N0CALL", "", "other", "Hi", "1"}, true, QString());
  boxes().AddSentRow({"N1ABC", "N0CALL-5", "", "ssid", "Hi", "1"}, true, QString());
  boxes().AddSentRow({"N1ABC", "N0CALL", "", "new", "Hi again", "1"}, true, QString());
  boxes().lvSentList_ColumnClick(3);  // sorted: list order is not the age
  // cleared joins the sorted Received cells (old, other, ssid, new) of the rows no longer bold.
  auto cleared = [this] {
    QStringList sentCells;
    for (int i = 0; i < sentList().topLevelItemCount(); ++i)
      if (!Bold(sentList(), i)) sentCells << Row(sentList(), i)[3];
    sentCells.sort();
    return sentCells.join(' ');
  };
  // Answered from another SSID, then by stations that are not the addressee.
  Receive("TCP", "n1abc-9", "N0CALL", "ACK1", "");
  // The first ack clears only the newest matching row, new, though it comes in capitals from
  // another SSID of the sender.
  EXPECT_EQ(cleared(), "new");
  Receive("TCP", "N1ABC", "n0call", "ack1", "");
  // Each later ack clears the newest row still bold, whoever sends it: first other, then old.
  EXPECT_EQ(cleared(), "new other");
  Receive("TCP", "K9XYZ", "N0CALL", "ack1", "");
  EXPECT_EQ(cleared(), "new old other");
  Receive("TCP", "N1ABC", "N0CALL", "ack1", "");
  EXPECT_EQ(cleared(), "new old other");  // the row from N0CALL-5 waits for its own
  EXPECT_EQ(inbox().topLevelItemCount(), 0);  // acks are never shown
  EXPECT_TRUE(sent.isEmpty());                // nor answered
}

TEST_F(MessagingTest, AcksAndRepeatsFindTheirRowsAmongManyAndAfterRowsChangeElsewhere) {
  // 1500 rows over 50 addressees test the lookup among many rows before rows are changed behind
  // the traffic's back.
  constexpr int kRows = 1500;
  for (int i = 0; i < kRows; ++i)
    traffic().SendAprsMessage("N0CALL", QStringLiteral("N%1").arg(i % 50), "", QStringLiteral("m%1").arg(i),
                              QString::number(i));
  ASSERT_EQ(sentList().topLevelItemCount(), kRows);
  auto rowOf = [this](const QString& number) -> QTreeWidgetItem* {
    for (int i = 0; i < sentList().topLevelItemCount(); ++i)
      if (sentList().topLevelItem(i)->text(5) == number) return sentList().topLevelItem(i);
    return nullptr;
  };
  auto open = [this] {
    int n = 0;
    for (int i = 0; i < sentList().topLevelItemCount(); ++i) n += Bold(sentList(), i);
    return n;
  };
  traffic().SendAprsMessage("n0call", "n7", "", "M7", "7");  // a repeat, case aside
  EXPECT_EQ(sentList().topLevelItemCount(), kRows);
  Receive("TCP", "N7", "N0CALL", "ack7", "");
  EXPECT_FALSE(IsMessageRowBold(rowOf("7")));
  EXPECT_EQ(open(), kRows - 1);
  Receive("TCP", "N7", "N0CALL", "ack7", "");  // nothing left to clear
  EXPECT_EQ(open(), kRows - 1);

  // A row deleted another way is no repeat, and its ack clears the new row.
  delete rowOf("8");
  // With the old row for 8 gone, this send is listed anew and the count stays at 1500.
  traffic().SendAprsMessage("N0CALL", "N8", "", "m8", "8");
  EXPECT_EQ(sentList().topLevelItemCount(), kRows);
  Receive("TCP", "N8", "N0CALL", "ack8", "");
  EXPECT_FALSE(IsMessageRowBold(rowOf("8")));

  // A row whose cells change another way is found by what it holds now.
  rowOf("9")->setText(5, "9x");
  // Renamed to 9x, the old row no longer matches this send, which adds a row; the ack for 9x then
  // finds the renamed row.
  traffic().SendAprsMessage("N0CALL", "N9", "", "m9", "9");
  EXPECT_EQ(sentList().topLevelItemCount(), kRows + 1);
  Receive("TCP", "N9", "N0CALL", "ack9x", "");
  EXPECT_FALSE(IsMessageRowBold(rowOf("9x")));
  EXPECT_TRUE(IsMessageRowBold(rowOf("9")));

  // A row made bold again another way is matched again.
  SetMessageRowBold(rowOf("7"), true);
  Receive("TCP", "N7", "N0CALL", "ack7", "");
  EXPECT_FALSE(IsMessageRowBold(rowOf("7")));
  // 1501 rows less the three cleared, 7, 8 and 9x, leave kRows - 2 bold.
  EXPECT_EQ(open(), kRows - 2);
}

TEST_F(MessagingTest, AnAckThatComesWhileTheMessageGoesOutMarksIt) {
  struct Case {
    const char* name;
    bool fails, acked;
    int rows;  // sent rows afterwards
    bool bold;
  };
  // duringTransmit delivers the ack while Transmit runs, before done is called; a failed send
  // acked meanwhile is still listed, plain.
  for (const Case c : {Case{"sent, not acked: it waits", false, false, 1, true},
                       Case{"sent, acked at once", false, true, 1, false},
                       Case{"failed, yet acked: it went out", true, true, 1, false},
                       Case{"failed", true, false, 0, false}}) {
    SCOPED_TRACE(c.name);
    // Clearing the list each round keeps row 0 the row just sent.
    sentList().clear();
    vars::frmMessage.lMessageId = 7;
    failTransmit = c.fails;
    if (c.acked) duringTransmit = [this] { Receive("TCP", "N1ABC", "N0CALL", "ack7", ""); };
    ModalAnswer answer([](QWidget* m) { CloseDialog(m); });
    traffic().SendAprsMessage("N0CALL", "N1ABC", "", "Hi", "");
    // The failure box opens exactly when the transmit fails.
    EXPECT_EQ(answer.Answered(), c.fails);
    ASSERT_EQ(sentList().topLevelItemCount(), c.rows);
    if (c.rows) {
      EXPECT_EQ(Bold(sentList(), 0), c.bold);
    }
    EXPECT_EQ(Node("Sent"), c.rows ? "Sent Items (1)" : "Sent Items");
  }
  // Sent again and failing, a listed row stays as it was.
  failTransmit = false;
  traffic().SendAprsMessage("N0CALL", "N1ABC", "", "Again", "8");
  failTransmit = true;
  sentList().topLevelItem(0)->setSelected(true);
  // Send Again needs a link up to transmit at all.
  w->links.SetServerConnected(true);
  ModalAnswer answer([](QWidget* m) { CloseDialog(m); });
  traffic().mnuMsgSendAgain_Click();
  EXPECT_TRUE(answer.Answered());
  ASSERT_EQ(sentList().topLevelItemCount(), 1);
  EXPECT_TRUE(Bold(sentList(), 0));
}

TEST_F(MessagingTest, InboxDuplicatesCompareFieldsWithinTheWindow) {
  // With All True, messages are listed whatever their addressee, so AB to CD and ABC to D can be
  // compared.
  AppSettings.Set("All", "True");
  Receive("RF", "AB", "CD", "x", "1");
  Receive("RF", "ABC", "D", "x", "1");
  EXPECT_EQ(inbox().topLevelItemCount(), 2);
  // A minute past kDuplicateWindowSecs the same fields make a new row.
  now = now.addSecs(MessageTraffic::kDuplicateWindowSecs + 60);
  Receive("RF", "AB", "CD", "x", "1");  // the sender's numbers restarted
  EXPECT_EQ(inbox().topLevelItemCount(), 3);
  // A row whose Received time does not read back never counts.
  boxes().AddInboxRow({"N9ZZZ", "N0CALL", "", "t", "y", "1"}, false, QString());
  Receive("RF", "N9ZZZ", "N0CALL", "y", "1");
  EXPECT_EQ(inbox().topLevelItemCount(), 5);
  // A row the operator deleted no longer counts.
  ASSERT_EQ(Row(inbox(), 2)[0], "AB");
  delete inbox().topLevelItem(2);
  // Deleting drops the list to four, so the copy lands as the fifth row.
  Receive("RF", "AB", "CD", "x", "1");
  EXPECT_EQ(inbox().topLevelItemCount(), 5);
}

TEST_F(MessagingTest, ARepeatAfterARestartIsDroppedWithinTheWindow) {
  AppSettings.Set("All", "True");
  Receive("RF", "N9ZZZ", "N0CALL", "hello", "7");
  // After save, clear and load only the file's row remains, so the repeat check must work from its
  // stored Received time.
  boxes().SaveInbox();
  inbox().clear();
  boxes().LoadInbox();
  ASSERT_EQ(inbox().topLevelItemCount(), 1);
  now = now.addSecs(60);
  Receive("RF", "N9ZZZ", "N0CALL", "hello", "7");
  EXPECT_EQ(inbox().topLevelItemCount(), 1);
  EXPECT_EQ(sent.size(), 2);  // acknowledged each time
  // Now kDuplicateWindowSecs plus 60 seconds after the first copy, the next one is listed again.
  now = now.addSecs(MessageTraffic::kDuplicateWindowSecs);
  Receive("RF", "N9ZZZ", "N0CALL", "hello", "7");
  EXPECT_EQ(inbox().topLevelItemCount(), 2);
}

TEST_F(MessagingTest, UnreadCountSaturates) {
  AppSettings.Set("WaveFile", dir_.filePath("bell.wav"));
  QFile bell(dir_.filePath("bell.wav"));
  ASSERT_TRUE(bell.open(QIODevice::WriteOnly));
  bell.close();
  // 32767 unread rows plus one received make 32768 rows, but the count stops at 32767.
  for (int i = 0; i < 32767; ++i)
    boxes().AddInboxRow({"N1ABC", "N0CALL", "", "", QString::number(i), ""}, true, QString());
  Receive("RF", "N1ABC", "N0CALL", "hello", "");
  EXPECT_EQ(inbox().topLevelItemCount(), 32768);
  EXPECT_EQ(w->lists.UnreadMessageCount(), 32767);
  EXPECT_EQ(Node("Inbox"), "Inbox (32767)");
  // Only the received message plays the bell; rows added directly do not.
  EXPECT_EQ(sounds.size(), 1);
}

TEST_F(MessagingTest, SubnetBulletinAndShowRules) {
  // With a subnet set, only messages whose destination matches it, case aside, are kept; the
  // others are dropped unacked.
  AppSettings.Set("MessageSubnet", "APNET");
  Receive("RF", "N1ABC", "N0CALL", "dropped", "1", "APRS");
  EXPECT_TRUE(sent.isEmpty());
  EXPECT_EQ(inbox().topLevelItemCount(), 0);
  Receive("RF", "N1ABC", "N0CALL", "kept", "1", "apnet");
  EXPECT_EQ(inbox().topLevelItemCount(), 1);
  AppSettings.Set("MessageSubnet", "");
  // With ReceiveBulletin False the BLN1 bulletin is dropped; bln1 is no bulletin and, not being
  // for N0CALL with All off, is not listed either.
  AppSettings.Set("ReceiveBulletin", "False");
  Receive("RF", "N1ABC", "BLN1", "bulletin", "");
  EXPECT_EQ(inbox().topLevelItemCount(), 1);
  Receive("RF", "N1ABC", "bln1", "not a bulletin", "");
  EXPECT_EQ(inbox().topLevelItemCount(), 1);
  AppSettings.Set("ReceiveBulletin", "True");
  Receive("RF", "N1ABC", "BLN1", "bulletin", "");
  ASSERT_EQ(inbox().topLevelItemCount(), 2);
  EXPECT_EQ(MessageRowIcon(inbox().topLevelItem(1)), "Bulletin");
}

TEST_F(MessagingTest, FailedAckInsideAnEventOpensNoBoxAndTheMessageStillLands) {
  // The ack fails inside the receive; even after events run no box has opened, and the message is
  // listed all the same.
  failTransmit = true;
  ModalAnswer answer([](QWidget* m) { CloseDialog(m); });
  Receive("RF", "N1ABC", "N0CALL", "hello", "5");
  QCoreApplication::processEvents();
  EXPECT_FALSE(answer.Answered());
  EXPECT_EQ(inbox().topLevelItemCount(), 1);
}

TEST_F(MessagingTest, InboxOnScreenLeavesPanelFourAndExpandedRootKeepsItsText) {
  // Showing the message view first is what leaves panel 4 empty.
  w->ShowMessageView();
  w->lists.tvMessageBoxes()->Node("Messages")->setExpanded(true);
  Receive("RF", "N1ABC", "N0CALL", "hello", "");
  EXPECT_EQ(w->sbStatusBar->PanelText(4), "");
  EXPECT_EQ(Node("Messages"), "Messages");
  EXPECT_EQ(Node("Inbox"), "Inbox (1)");
}

// Serves the window until no message list has rows waiting for their frame
// and what their layout posted has run.
void NextFrame() {
  // waiting scans every widget for a MessageListWidget still holding rows back.
  const auto waiting = [] {
    for (QWidget* widget : QApplication::allWidgets()) {
      auto* list = dynamic_cast<MessageListWidget*>(widget);
      if (list && list->RowsWaiting()) return true;
    }
    return false;
  };
  // Pending work is served before and after the wait, so what the layout posted has run too; the
  // wait gives up after 5000 ms.
  ASSERT_TRUE(ktest::ServePending());
  ASSERT_TRUE(ktest::WaitFor([&] { return !waiting(); }, 5000));
  ASSERT_TRUE(ktest::ServePending());
}

// Sixty read rows, "old 00" to "old 59" in their message cells.
void AddOldRows(MessageView& boxes) {
  // Zero-padded numbers make text order match number order, so sorted by message, old 30a falls
  // between old 30 and old 31.
  for (int i = 0; i < 60; ++i)
    boxes.AddInboxRow({"K1OLD", "N0CALL", "", "", QString("old %1").arg(i, 2, 10, QChar('0')), ""},
                      false, "");
}

TEST_F(MessagingTest, NewInboxRowScrollsIntoViewLeavingSelectionAndFocus) {
  AddOldRows(boxes());
  w->show();
  w->ShowMessageView();
  w->activateWindow();
  w->lists.tvMessageBoxes()->setFocus();
  QTreeWidgetItem* chosen = inbox().topLevelItem(0);
  inbox().setCurrentItem(chosen);
  inbox().scrollToBottom();
  QCoreApplication::processEvents();
  // Focus on the tree, first row current, list scrolled to the bottom: each new row must come into
  // view without changing any of these.
  ASSERT_EQ(QApplication::focusWidget(), w->lists.tvMessageBoxes());
  // Unsorted the row lands last; sorted by message text it lands in the middle.
  for (const QString& text : {QString("new"), QString("old 30a")}) {
    // The second pass clicks the message header to sort by text, so old 30a lands among the old
    // rows.
    if (text != "new") inbox().header()->sectionClicked(4);
    Receive("RF", "K1NEW", "N0CALL", text, "");
    NextFrame();
    const QList<QTreeWidgetItem*> rows = inbox().findItems(text, Qt::MatchExactly, 4);
    ASSERT_EQ(rows.size(), 1);
    const QRect row = inbox().visualItemRect(rows[0]);
    EXPECT_TRUE(row.top() >= 0 && row.bottom() <= inbox().viewport()->height()) << text.toStdString();
    EXPECT_EQ(inbox().currentItem(), chosen);
    EXPECT_EQ(inbox().selectedItems(), QList<QTreeWidgetItem*>{chosen});
    EXPECT_EQ(QApplication::focusWidget(), w->lists.tvMessageBoxes());
  }
}

TEST_F(MessagingTest, ARowChangedBeforeItsFrameShowsAsChangedOnceLaidOut) {
  for (int i = 0; i < 60; ++i)
    boxes().AddInboxRow({"K1OLD", "N0CALL", "", "", QString("old %1").arg(i), ""}, false, "");
  w->show();
  w->ShowMessageView();
  QCoreApplication::processEvents();
  Receive("RF", "K1NEW", "N0CALL", "first", "");
  QTreeWidgetItem* row = inbox().topLevelItem(inbox().topLevelItemCount() - 1);
  ASSERT_EQ(row->text(4), "first");
  // The row is changed after it arrives but before NextFrame lays it out.
  row->setText(4, "changed while waiting");
  SetMessageRowBold(row, false);
  NextFrame();
  // A grab before and after a forced layout must match, so the frame already painted the changed
  // row.
  const QImage shown = inbox().viewport()->grab().toImage();
  inbox().doItemsLayout();
  EXPECT_EQ(shown, inbox().viewport()->grab().toImage());
  EXPECT_TRUE(inbox().visualItemRect(row).isValid());
}

TEST_F(MessagingTest, SortedRowsWaitForTheirFrameAndAClickMeanwhileActsOnTheRowsAsTheyAre) {
  AddOldRows(boxes());
  w->show();
  w->ShowMessageView();
  inbox().header()->sectionClicked(4);  // descending by message text
  inbox().scrollToTop();
  QCoreApplication::processEvents();
  auto texts = [&] {
    QStringList t;
    for (QTreeWidgetItem* row : MessageRows(&inbox())) t << row->text(4);
    return t;
  };
  // Rows landing before the ones on screen, in their places at once.
  for (const char* text : {"old 58a", "old 40a", "old 02a"}) Receive("RF", "K1NEW", "N0CALL", text, "");
  auto* rows = dynamic_cast<MessageListWidget*>(&inbox());
  ASSERT_TRUE(rows);
  // The rows already stand in sorted order, though still waiting for their frame.
  EXPECT_TRUE(rows->RowsWaiting());
  QStringList sorted = texts();
  std::sort(sorted.begin(), sorted.end(), std::greater<QString>());
  EXPECT_EQ(texts(), sorted);
  // A click before the frame: selection and current row are the row under
  // the pointer as laid out now.
  const QPoint at(20, inbox().visualItemRect(inbox().topLevelItem(0)).height() * 5 / 2);
  QTest::mouseClick(inbox().viewport(), Qt::LeftButton, {}, at);
  // The click lays out the waiting rows first, so it hits the row as now placed.
  EXPECT_FALSE(rows->RowsWaiting());
  QTreeWidgetItem* under = inbox().itemAt(at);
  ASSERT_TRUE(under);
  EXPECT_EQ(under->text(4), sorted[2]);
  EXPECT_EQ(inbox().currentItem(), under);
  EXPECT_EQ(inbox().selectedItems(), QList<QTreeWidgetItem*>{under});
  // Laid out with the frame: every row in its place on screen.
  Receive("RF", "K1NEW", "N0CALL", "old 30a", "");
  NextFrame();
  EXPECT_FALSE(rows->RowsWaiting());
  // Each row's top must lie strictly below the one before, starting from -1.
  int top = -1;
  for (QTreeWidgetItem* row : MessageRows(&inbox())) {
    const int y = inbox().visualItemRect(row).top();
    EXPECT_GT(y, top) << row->text(4).toStdString();
    top = y;
  }
  EXPECT_EQ(inbox().selectedItems(), QList<QTreeWidgetItem*>{under});
}

TEST_F(MessagingTest, InboxFollowsNewestRowUntilOperatorScrollsAwayAndAgainAtEnd) {
  for (int i = 0; i < 60; ++i)
    boxes().AddInboxRow({"K1OLD", "N0CALL", "", "", QString("old %1").arg(i), ""}, false, "");
  w->show();
  w->ShowMessageView();
  QCoreApplication::processEvents();
  QScrollBar* bar = inbox().verticalScrollBar();
  // onScreen holds when the row's rect is valid and lies wholly inside the viewport.
  auto onScreen = [&](const QString& text) {
    const QRect row = inbox().visualItemRect(inbox().findItems(text, Qt::MatchExactly, 4).value(0));
    return row.isValid() && row.top() >= 0 && row.bottom() <= inbox().viewport()->height();
  };
  // At the end: every new row is shown, also several within one frame.
  Receive("RF", "K1NEW", "N0CALL", "first", "");
  NextFrame();
  EXPECT_TRUE(onScreen("first"));
  // Thirty rows within one frame must still end with the last on screen and the bar at its
  // maximum.
  for (int i = 0; i < 30; ++i) Receive("RF", "K1NEW", "N0CALL", QString("burst %1").arg(i), "");
  NextFrame();
  EXPECT_TRUE(onScreen("burst 29"));
  EXPECT_EQ(bar->value(), bar->maximum());
  // Scrolled away: the view stays where the operator put it.
  bar->setValue(0);
  Receive("RF", "K1NEW", "N0CALL", "while away", "");
  NextFrame();
  EXPECT_EQ(bar->value(), 0);
  EXPECT_FALSE(onScreen("while away"));
  // Back at the end: followed again.
  bar->setValue(bar->maximum());
  Receive("RF", "K1NEW", "N0CALL", "back", "");
  NextFrame();
  EXPECT_TRUE(onScreen("back"));
  EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(MessagingTest, HiddenInboxShowsItsNewestRowWhenShown) {
  for (int i = 0; i < 60; ++i)
    boxes().AddInboxRow({"K1OLD", "N0CALL", "", "", QString("old %1").arg(i), ""}, false, "");
  w->show();
  w->ShowMapView();
  // The row arrives while the map view is shown in place of the inbox.
  Receive("RF", "K1NEW", "N0CALL", "came hidden", "");
  NextFrame();
  w->ShowMessageView();
  NextFrame();
  // shown once the view has its size
  EXPECT_TRUE(ktest::WaitFor([&] {
    const QRect row =
        inbox().visualItemRect(inbox().findItems("came hidden", Qt::MatchExactly, 4).value(0));
    return row.isValid() && row.bottom() <= inbox().viewport()->height();
  }, 5000));
}

}  // namespace
