/*
 * Tests the message view of the main window through the MessagingTest fixture: the inbox and sent
 * lists, the folder tree and its counts, the popup menus, the open and compose dialogs, and the
 * saving and loading of Inbox.txt and Sent.txt. Each test calls handlers on boxes() or traffic()
 * the way the UI would. Modal boxes are answered by ModalAnswer objects, always constructed before
 * the call that opens them. Restart cases call SaveInbox and then build a second frmMain with
 * Load, so the files in the program folder are the only state the two windows share.
 */
#include <QAction>
#include <QCheckBox>
#include <QPushButton>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QToolBar>

#include "MessagingFixture.h"
#include "core/TextFile.h"
#include "messaging/frmOpenMessage.h"
#include "shell/frmOptions.h"

#include <QMessageBox>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Rows are added, sorted, saved and reloaded into a fresh window. Order, text and the per-row bold
// flag of the sent list must survive, and the Sent node must count both sent rows.
TEST_F(MessagingTest, ListsSurviveARestartWithOrderAndSentBold) {
  boxes().AddInboxRow({"N1ABC", "N0CALL", "WIDE1-1", "t1", "first #####", "1"}, true, "Message");
  boxes().AddInboxRow({"N2DEF", "N0CALL", "", "t2", "second", ""}, true, "Message");
  boxes().AddSentRow({"N1ABC", "N0CALL", "WIDE2-2", "t3", "waiting", "4"}, true, "Message");
  boxes().AddSentRow({"BLN1", "N0CALL", "", "t4", "news", ""}, false, "Bulletin");
  // A first click on column 0 sorts descending, so the reloaded inbox must list N2DEF ahead of
  // N1ABC.
  boxes().lvMessageList_ColumnClick(0);  // descending by sender
  boxes().SaveInbox();
  EXPECT_TRUE(QFile::exists(ProgramFolderPath("Inbox.txt")));

  // The new window reads the files that SaveInbox just wrote into the program folder.
  frmMain again;
  Load(again);
  QTreeWidget& in = *again.lists.lvMessageList();
  QTreeWidget& out = *again.lists.lvSentList();
  ASSERT_EQ(in.topLevelItemCount(), 2);
  EXPECT_EQ(in.topLevelItem(0)->text(0), "N2DEF");
  EXPECT_EQ(in.topLevelItem(1)->text(4), "first #####");
  EXPECT_FALSE(IsMessageRowBold(in.topLevelItem(0)));  // unread rows come back read
  EXPECT_EQ(MessageRowIcon(in.topLevelItem(0)), "");
  ASSERT_EQ(out.topLevelItemCount(), 2);
  EXPECT_TRUE(IsMessageRowBold(out.topLevelItem(0)));
  EXPECT_FALSE(IsMessageRowBold(out.topLevelItem(1)));
  // The Sent node counts all rows, bold or not, while Inbox shows no count because no reloaded row
  // is unread.
  EXPECT_EQ(again.lists.tvMessageBoxes()->Node("Sent")->text(0), "Sent Items (2)");
  EXPECT_EQ(again.lists.tvMessageBoxes()->Node("Inbox")->text(0), "Inbox");
  EXPECT_EQ(again.lists.UnreadMessageCount(), 0);

  // Emptied lists delete their files at the next exit.
  again.lists.lvMessageList()->clear();
  // Only the inbox was emptied, so saving deletes Inbox.txt but keeps Sent.txt, whose list still
  // has two rows.
  again.Messages->SaveInbox();
  EXPECT_FALSE(QFile::exists(ProgramFolderPath("Inbox.txt")));
  EXPECT_TRUE(QFile::exists(ProgramFolderPath("Sent.txt")));
}

// Sorting here compares ids as text, not numbers: descending gives "9", "2", "10", so "10" ends up
// last rather than first.
TEST_F(MessagingTest, HeaderClicksFlipTheListsDirection) {
  for (const char* id : {"9", "10", "2"})
    boxes().AddInboxRow({"A", "B", "", "t", "m", id}, false, QString());
  // The first click on a column sorts it descending and puts the Down icon on that header.
  boxes().lvMessageList_ColumnClick(5);
  EXPECT_EQ(HeaderIcon(&inbox(), 5), "Down");
  EXPECT_EQ(Row(inbox(), 0)[5], "9");
  EXPECT_EQ(Row(inbox(), 2)[5], "10");
  // Clicking another column clears the old header icon and sorts the new column ascending.
  boxes().lvMessageList_ColumnClick(0);
  EXPECT_EQ(HeaderIcon(&inbox(), 5), "");
  EXPECT_EQ(HeaderIcon(&inbox(), 0), "Up");
  boxes().lvMessageList_ColumnClick(5);
  EXPECT_EQ(Row(inbox(), 0)[5], "9");  // descending again: every click flips
  // "95" is larger than "9" as text, so the new row is inserted at the top, in the order already
  // on screen.
  boxes().AddInboxRow({"A", "B", "", "t", "m", "95"}, false, QString());
  EXPECT_EQ(Row(inbox(), 0)[5], "95");  // stays sorted
}

// Both received rows start bold. Giving the inbox focus marks every row read and drops the counts
// from the Inbox and Messages nodes. The status panel keeps its text until a node is clicked.
TEST_F(MessagingTest, ReadingTheInboxClearsBoldAndCounts) {
  Receive("RF", "N1ABC", "N0CALL", "hello", "");
  Receive("RF", "N2DEF", "N0CALL", "hi", "");
  boxes().lvMessageList_GotFocus();
  EXPECT_FALSE(Bold(inbox(), 0));
  EXPECT_FALSE(Bold(inbox(), 1));
  EXPECT_EQ(w->lists.UnreadMessageCount(), 0);
  EXPECT_EQ(Node("Inbox"), "Inbox");
  EXPECT_EQ(Node("Messages"), "Messages");
  EXPECT_EQ(w->sbStatusBar->PanelText(4), "New Message");  // the node click clears it
  boxes().tvMessageBoxes_NodeClick("Inbox");
  EXPECT_EQ(w->sbStatusBar->PanelText(4), "");
  // A node click decides which list is visible: Inbox shows the inbox list, and Sent hides it and
  // shows the sent list.
  EXPECT_FALSE(inbox().isHidden());
  boxes().tvMessageBoxes_NodeClick("Sent");
  EXPECT_TRUE(inbox().isHidden());
  EXPECT_FALSE(sentList().isHidden());
}

TEST_F(MessagingTest, PopupsOfferWhatTheRowAndLinksAllow) {
  boxes().AddSentRow({"N1ABC", "N0CALL", "", "t", "m", "1"}, true, QString());
  // For a sent row the popup shows Open and Send Again but not New or Reply. Locate is worded for
  // the recipient.
  boxes().PrepareMsgPopup(&sentList(), sentList().topLevelItem(0));
  EXPECT_TRUE(w->lists.mnuMsgOpen()->isVisible());
  EXPECT_FALSE(w->lists.mnuMsgNew()->isVisible());
  EXPECT_FALSE(w->lists.mnuMsgReply()->isVisible());
  EXPECT_TRUE(w->lists.mnuMsgSendAgain()->isVisible());
  EXPECT_FALSE(w->lists.mnuMsgSendAgain()->isEnabled());  // no link up
  EXPECT_EQ(w->lists.mnuMsgLocate()->text(), "Locate Recipient");
  // With no row under the cursor, the per-row items are disabled. Delete All follows whether the
  // list has rows: enabled for the one-row sent list, disabled for the empty inbox.
  boxes().PrepareMsgPopup(&sentList(), nullptr);
  EXPECT_FALSE(w->lists.mnuMsgDelete()->isEnabled());
  EXPECT_TRUE(w->lists.mnuMsgDeleteAll()->isEnabled());
  EXPECT_FALSE(w->lists.mnuMsgLocate()->isEnabled());
  boxes().PrepareMsgPopup(&inbox(), nullptr);
  EXPECT_TRUE(w->lists.mnuMsgReply()->isVisible());
  EXPECT_FALSE(w->lists.mnuMsgReply()->isEnabled());
  EXPECT_FALSE(w->lists.mnuMsgDeleteAll()->isEnabled());
  EXPECT_EQ(w->lists.mnuMsgLocate()->text(), "Locate Sender");
  // The tree popup names its clear item after the folder and hides it on the root Messages node.
  boxes().PrepareMsgBoxPopup("Sent");
  EXPECT_EQ(w->lists.mnuMsgboxClear()->text(), "Clear Sent Items");
  EXPECT_TRUE(w->lists.mnuMsgboxClear()->isEnabled());
  boxes().PrepareMsgBoxPopup("Messages");
  EXPECT_FALSE(w->lists.mnuMsgboxClear()->isVisible());
}

TEST_F(MessagingTest, MessageOptionsOpenTheSettingsOnTheirTab) {
  // The options form opens without blocking on tab 3, the Message tab, and is closed again so it
  // does not outlive the test.
  w->lists.mnuMsgboxOptions()->trigger();
  ASSERT_NE(w->frmOptionsForm, nullptr);
  EXPECT_TRUE(w->frmOptionsForm->isVisible());
  EXPECT_EQ(w->frmOptionsForm->SSTab1->currentIndex(), 3);
  EXPECT_EQ(w->frmOptionsForm->SSTab1->tabText(3), "Message");
  w->frmOptionsForm->close();
}

// Five sent rows; rows 1 and 3 (ids 2 and 4) are selected. After a confirmed delete, ids 1, 3 and
// 5 remain, so row 1 holds "3" and the node shows three.
TEST_F(MessagingTest, DeleteRemovesSelectedRowsOfTheListOnScreen) {
  for (const char* id : {"1", "2", "3", "4", "5"})
    boxes().AddSentRow({"N1ABC", "N0CALL", "", "t", "m", id}, true, QString());
  boxes().RefreshSentNode();
  boxes().tvMessageBoxes_NodeClick("Sent");
  sentList().topLevelItem(1)->setSelected(true);
  sentList().topLevelItem(3)->setSelected(true);
  // The answer must exist before the click so it can press Yes on the confirmation and record its
  // text.
  ModalAnswer yes([](QWidget* m) { qobject_cast<QMessageBox*>(m)->button(QMessageBox::Yes)->click(); });
  boxes().mnuMsgDelete_Click();
  EXPECT_EQ(yes.Text(), "Are you sure you want to delete the selected message(s)?");
  ASSERT_EQ(sentList().topLevelItemCount(), 3);
  EXPECT_EQ(Row(sentList(), 1)[5], "3");
  EXPECT_EQ(Node("Sent"), "Sent Items (3)");

  boxes().PrepareMsgBoxPopup("Sent");
  // The popup was prepared on Sent and the Inbox node is clicked afterwards. The clear action
  // still asks about and empties the sent list, the folder the popup was prepared for.
  boxes().tvMessageBoxes_NodeClick("Inbox");  // the clear item names its list
  ModalAnswer yes2([](QWidget* m) { qobject_cast<QMessageBox*>(m)->button(QMessageBox::Yes)->click(); });
  boxes().mnuMsgboxClear_Click();
  EXPECT_EQ(yes2.Text(), "Are you sure you want to delete all sent messages?");
  EXPECT_EQ(sentList().topLevelItemCount(), 0);
  // At zero rows the Sent node drops its count entirely.
  EXPECT_EQ(Node("Sent"), "Sent Items");
}

TEST_F(MessagingTest, LocateWithoutAPositionSaysSo) {
  boxes().AddInboxRow({"N7XYZ", "N0CALL", "", "t", "m", ""}, false, QString());
  boxes().tvMessageBoxes_NodeClick("Inbox");
  inbox().topLevelItem(0)->setSelected(true);
  // Closing the box lets mnuMsgLocate_Click return so its text can be checked.
  ModalAnswer ok([](QWidget* m) { CloseDialog(m); });
  boxes().mnuMsgLocate_Click();
  EXPECT_EQ(ok.Text(), "No position report available for station N7XYZ");
}

TEST_F(MessagingTest, LocateAddsThePushpinOfAStationKnownFromAprsIs) {
  // A station with a position exists only in the TCP store, and Locate finds it there.
  w->stores.Stations()["TCP"]["N7XYZ"].Set("Call", "N7XYZ");
  w->stores.Stations()["TCP"]["N7XYZ"].Set("Lat", "51.5");
  w->stores.Stations()["TCP"]["N7XYZ"].Set("Lon", "-0.25");
  w->stores.Stations()["TCP"]["N7XYZ"].Set("Symbol", "Car");
  boxes().AddInboxRow({"N7XYZ", "N0CALL", "", "t", "m", ""}, false, QString());
  boxes().tvMessageBoxes_NodeClick("Inbox");
  inbox().topLevelItem(0)->setSelected(true);
  boxes().mnuMsgLocate_Click();
  // The pushpin is looked up under the call followed by "(t)". After Locate, the map is shown in
  // place of the inbox.
  mapctl::Pushpin pin = w->mpCtrl->map().findPushpin("N7XYZ(t)");
  ASSERT_TRUE(pin);
  EXPECT_EQ(pin.nameLabel(), 1);
  EXPECT_NEAR(pin.location().latitude(), 51.5, 1e-9);
  EXPECT_FALSE(w->mpCtrl->isHidden());
  EXPECT_TRUE(inbox().isHidden());
}

// ---------------------------------------------------------------- dialogs

TEST_F(MessagingTest, OpeningASentBulletinOffersNoReply) {
  // A sent bulletin row with an empty id, so the open dialog's caption ends in a space with
  // nothing after it.
  boxes().AddSentRow({"BLN3", "N0CALL", "", "t9", "news", ""}, false, QString());
  sentList().topLevelItem(0)->setSelected(true);
  QString caption, from, to, date, text;
  bool replyEnabled = true;
  ModalAnswer look([&](QWidget* m) {
    auto* d = qobject_cast<frmOpenMessage*>(m);
    caption = d->windowTitle();
    from = d->lblFrom->text();
    to = d->lblTo->text();
    date = d->lblDate->text();
    text = d->txtMessageText->toPlainText();
    replyEnabled = d->ToolbarButton("Reply")->isEnabled();
    d->OK->click();  // Enter does nothing while Reply is disabled
    // If OK left the dialog open, Cancel closes it so the modal call returns and the checks can
    // run.
    if (d->isVisible()) d->Cancel->click();
  });
  boxes().lvSentList_DblClick();
  ASSERT_TRUE(look.Answered());
  EXPECT_EQ(caption, "Bulletin ");
  EXPECT_EQ(from, "N0CALL");
  EXPECT_EQ(to, "BLN3");
  EXPECT_EQ(date, "t9");
  EXPECT_EQ(text, "news");
  EXPECT_FALSE(replyEnabled);
  // No reply was chosen, so the shared reply flag stays false.
  EXPECT_FALSE(vars::frmMessage.bMsgReply);
}

TEST_F(MessagingTest, ReplyFromAnOpenedMessageComposesAndSendsANewNumber) {
  // A connected server and TCP chosen as the path let the reply actually go out.
  w->links.SetServerConnected(true);
  vars::frmMessage.bSendTCP = true;
  vars::frmMessage.lMessageId = 41;
  // The row's second field is the bulletin address "bln2", which makes the open dialog's caption
  // read "Bulletin 17".
  boxes().AddInboxRow({"N1ABC", "bln2", "", "t", "hello", "17"}, false, QString());
  inbox().topLevelItem(0)->setSelected(true);
  QString caption, presetTo;
  std::unique_ptr<ModalAnswer> compose;
  ModalAnswer open([&](QWidget* m) {
    caption = m->windowTitle();
    // The compose answer is created inside the open answer because the compose dialog appears only
    // after OK in the open dialog. It is kept in a unique_ptr owned outside the lambda so it is
    // still alive when that dialog runs.
    compose = std::make_unique<ModalAnswer>([&](QWidget* c) {
      auto* d = qobject_cast<frmMessage*>(c);
      presetTo = d->txtTo->text();
      d->txtMessage->setText("thanks");
      d->OK->click();
    });
    qobject_cast<frmOpenMessage*>(m)->OK->click();
  });
  boxes().lvMessageList_DblClick();
  EXPECT_EQ(caption, "Bulletin 17");
  EXPECT_EQ(presetTo, "N1ABC");
  ASSERT_EQ(sent.size(), 1);
  // lMessageId 41 advances to 42, which follows "{". The addressee is padded with spaces to nine
  // characters between the colons.
  EXPECT_EQ(sent[0].info, ":N1ABC    :thanks{42");
}

TEST_F(MessagingTest, F9InTheInboxComposesAReplyToTheSelectedMessage) {
  w->ShowMessageView();
  boxes().AddInboxRow({"N1ABC", "N0CALL", "", "t", "hello", "17"}, false, QString());
  inbox().topLevelItem(0)->setSelected(true);
  QString presetTo;
  ModalAnswer compose([&](QWidget* c) {
    auto* d = qobject_cast<frmMessage*>(c);
    presetTo = d->txtTo->text();
    d->Cancel->click();
  });
  // A key-up of F9 on the inbox opens the compose dialog addressed to the selected row's sender.
  // Cancel leaves nothing sent.
  boxes().lvMessageList_KeyUp(Qt::Key_F9);
  ASSERT_TRUE(compose.Answered());
  EXPECT_EQ(compose.ClassName(), "frmMessage");
  EXPECT_EQ(presetTo, "N1ABC");
  EXPECT_TRUE(sent.isEmpty());
}

// For each dialog, the answer destroys the main window and clears MainForm while the dialog is
// still modal. The test passes if the opening call returns without touching the dead window and
// nothing is sent.
TEST_F(MessagingTest, TheWindowGoingWhileAMessageDialogRunsTakesNothingDown) {
  const struct {
    const char* dialog;
    std::function<void()> open;
  } cases[] = {
      {"frmMessage", [&] { traffic().mnuSendMessage_Click(); }},
      {"frmOpenMessage", [&] { boxes().lvMessageList_DblClick(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dialog);
    // Each case needs a fresh window because the previous case destroyed its own.
    NewWindow();
    boxes().AddInboxRow({"N1ABC", "N0CALL", "", "t", "hello", "17"}, false, QString());
    inbox().topLevelItem(0)->setSelected(true);
    ModalAnswer gone([&](QWidget*) {
      w.reset();
      MainForm = nullptr;
    });
    c.open();
    ASSERT_TRUE(gone.Answered());
    EXPECT_EQ(gone.ClassName(), c.dialog);
    EXPECT_TRUE(sent.isEmpty());
  }
}

TEST_F(MessagingTest, ComposeDialogChecksAndCounts) {
  // LinkFlags {false, false, true} leaves RF disabled and TCP enabled. OK stays disabled until a
  // path is checked, and checking TCP also sets the shared bSendTCP.
  frmMessage d(w->Reports(), LinkFlags{false, false, true});
  EXPECT_EQ(d.windowTitle(), "APRS Message");
  EXPECT_EQ(d.txtFrom->text(), "N0CALL");
  EXPECT_EQ(d.txtVia->text(), "WIDE2-2");
  EXPECT_EQ(d.txtTo->text(), "");
  EXPECT_FALSE(d.chkRF->isEnabled());
  EXPECT_TRUE(d.chkTCP->isEnabled());
  EXPECT_FALSE(d.OK->isEnabled());
  d.chkTCP->setChecked(true);
  EXPECT_TRUE(d.OK->isEnabled());
  EXPECT_TRUE(d.ToolbarButton("Send")->isEnabled());
  EXPECT_TRUE(vars::frmMessage.bSendTCP);

  struct Case {
    QString to, text, message;
  };
  // Each case is refused with a message box and leaves bMessageCancel true. The limits are nine
  // characters for the recipient and 67 for the text, and none of {, | or ~ may appear.
  const Case cases[] = {
      {"", "x", "You must enter call sign and recipient!"},
      {"N1ABC", "", "Message field can not be empty!"},
      {"ABCDEFGHIJ", "x", "Recipient call sign can not be longer than 9 characters!"},
      {"N1ABC", QString(68, 'x'), "Message can not be longer than 67 characters!"},
      {"N1ABC", "a{b", "Message can not contain the characters {, | or ~!"},
      {"N1ABC", "a|b", "Message can not contain the characters {, | or ~!"},
      {"N1ABC", "a~b", "Message can not contain the characters {, | or ~!"},
  };
  for (const Case& c : cases) {
    d.txtTo->setText(c.to);
    d.txtMessage->setText(c.text);
    // A new answer is made for each case because each one answers a single box.
    ModalAnswer box([](QWidget* m) { CloseDialog(m); });
    d.OK->click();
    EXPECT_EQ(box.Text(), c.message);
    EXPECT_TRUE(vars::frmMessage.bMessageCancel);
  }
  // The bulletin and announcement types preset the recipient from the counters. Later, iAnnId 25
  // gives BLNZ, just as iBlnId 9 gives BLN9.
  d.cboMessageType->setCurrentIndex(1);
  EXPECT_EQ(d.txtTo->text(), "BLN0");
  d.cboMessageType->setCurrentIndex(2);
  EXPECT_EQ(d.txtTo->text(), "BLNA");
  d.cboMessageType->setCurrentIndex(0);
  // Lower-case entries are upper-cased on Send. A 67-character text is accepted, and a successful
  // send moves lMessageId to 1.
  d.txtTo->setText("n1abc");
  d.txtVia->setText("wide1-1");
  d.txtMessage->setText(QString(67, 'y'));
  d.OK->click();
  EXPECT_FALSE(vars::frmMessage.bMessageCancel);
  EXPECT_EQ(vars::frmMessage.sMessageTo, "N1ABC");
  EXPECT_EQ(vars::frmMessage.sMessageVia, "WIDE1-1");
  EXPECT_EQ(vars::frmMessage.lMessageId, 1);

  vars::frmMessage.lMessageId = 99999;
  vars::frmMessage.iAnnId = 25;
  // A dialog with no link, so checking TCP cannot enable OK. The dialog starts from the values of
  // the last successful Send.
  frmMessage again(w->Reports(), LinkFlags{});
  EXPECT_EQ(again.txtVia->text(), "WIDE1-1");  // the last Send's entries
  again.cboMessageType->setCurrentIndex(2);
  EXPECT_EQ(again.txtTo->text(), "BLNZ");
  again.txtMessage->setText("all");
  again.chkTCP->setChecked(true);  // disabled: no link
  EXPECT_FALSE(again.OK->isEnabled());
  again.Cancel->click();
  EXPECT_TRUE(vars::frmMessage.bMessageCancel);
}

// Both counters sit at their highest value. One send each wraps the five-digit message id 99999 to
// 0 and the one-digit bulletin id 9 to 0.
TEST_F(MessagingTest, ComposeCountersWrap) {
  vars::frmMessage.lMessageId = 99999;
  vars::frmMessage.iBlnId = 9;
  vars::frmMessage.bSendTCP = true;
  {
    frmMessage d(w->Reports(), LinkFlags{false, false, true});
    d.txtTo->setText("N1ABC");
    d.txtMessage->setText("x");
    d.OK->click();
  }
  EXPECT_EQ(vars::frmMessage.lMessageId, 0);
  {
    frmMessage d(w->Reports(), LinkFlags{false, false, true});
    d.cboMessageType->setCurrentIndex(1);
    EXPECT_EQ(d.txtTo->text(), "BLN9");
    d.txtMessage->setText("x");
    d.OK->click();
  }
  EXPECT_EQ(vars::frmMessage.iBlnId, 0);
}

}  // namespace

namespace {

TEST_F(MessagingTest, TheMessageColumnTakesTheFreeWidth) {
  QTreeWidget& list = *w->lists.lvSentList();
  // At 1600 pixels the message column must take the spare width: wider than the id column, at
  // least half the width of 67 'm's, and all sections together must fill the viewport exactly.
  list.resize(1600, 300);
  list.show();
  // Processing events lets the show and resize lay out the header before section sizes are read.
  QCoreApplication::processEvents();
  QHeaderView* header = list.header();
  EXPECT_GT(header->sectionSize(4), header->sectionSize(5));
  EXPECT_GE(header->sectionSize(4),
            list.fontMetrics().horizontalAdvance(QString(67, QLatin1Char('m'))) / 2);
  int total = 0;
  for (int i = 0; i < header->count(); ++i) total += header->sectionSize(i);
  EXPECT_EQ(total, list.viewport()->width());
}

}  // namespace

// Every count in the message tree equals the rows it counts: unread (bold)
// inbox rows for "Inbox" and the collapsed "Messages", all rows for "Sent".
TEST_F(MessagingTest, FolderCountsFollowTheRowsTheyCount) {
  AppSettings.Set("All", "True");
  int n = 0;
  auto receive = [&](int count, const QString& to) {
    // The running n gives each message its own text, m1, m2 and so on, across every call.
    for (int i = 0; i < count; ++i) Receive("TCP", "K1ABC", to, QString("m%1").arg(++n), "");
  };
  // The answer is built on the heap so each step can hold it in a local for the length of its
  // delete call.
  auto yes = [] {
    return std::make_unique<ModalAnswer>(
        [](QWidget* m) { qobject_cast<QMessageBox*>(m)->button(QMessageBox::Yes)->click(); });
  };
  auto select = [](QTreeWidget& list, int row) {
    list.clearSelection();
    list.topLevelItem(row)->setSelected(true);
  };
  auto root = [this] { return w->lists.tvMessageBoxes()->Node("Messages"); };
  struct Step {
    const char* name;
    std::function<void()> act;
    int unread, sentRows;
  };
  // Steps run in order, each building on the state the last one left. Each gives the expected
  // unread count and sent-row count; for example, five arrivals and then two more under the opened
  // root make seven unread.
  const Step steps[] = {
      {"bulletins and messages arrive", [&] { receive(3, "BLN1"), receive(2, "N0CALL"); }, 5, 0},
      {"more arrive under the open root", [&] { root()->setExpanded(true), receive(2, "BLN2"); }, 7, 0},
      {"the root is closed", [&] { root()->setExpanded(false); }, 7, 0},
      {"the inbox is read", [&] { boxes().lvMessageList_GotFocus(); }, 0, 0},
      {"two arrive", [&] { receive(2, "BLN3"); }, 2, 0},
      {"a read row is deleted",
       [&] {
         // After "two arrive" there are seven read rows and two unread ones. Row 0 is read, so
         // deleting it leaves the unread count at 2.
         w->ShowMessageView(), boxes().tvMessageBoxes_NodeClick("Inbox"), select(inbox(), 0);
         auto a = yes();
         boxes().mnuMsgDelete_Click();
       },
       2, 0},
      {"an unread row is deleted",
       [&] {
         // The newest unread arrival sits in the last row, so deleting it drops the unread count
         // to 1.
         select(inbox(), inbox().topLevelItemCount() - 1);
         auto a = yes();
         boxes().mnuMsgDelete_Click();
       },
       1, 0},
      {"three are sent",
       [&] {
         // Every send adds one sent row, the bulletin included, so three sends give three rows.
         for (const char* to : {"N1ABC", "N2DEF", "BLN4"})
           traffic().SendAprsMessage("N0CALL", to, "", "out", "");
       },
       1, 3},
      {"a sent row is deleted",
       [&] {
         boxes().tvMessageBoxes_NodeClick("Sent"), select(sentList(), 1);
         auto a = yes();
         boxes().mnuMsgDelete_Click();
       },
       1, 2},
      {"the inbox is deleted whole",
       [&] {
         boxes().tvMessageBoxes_NodeClick("Inbox");
         auto a = yes();
         boxes().mnuMsgDeleteAll_Click();
       },
       0, 2},
      {"one arrives", [&] { receive(1, "N0CALL"); }, 1, 2},
      {"restart",
       [&] {
         // After the restart, the one unread row comes back read, so the unread count falls to 0
         // while both sent rows remain.
         boxes().SaveInbox();
         NewWindow();
       },
       0, 2},
      {"one arrives after the restart", [&] { receive(1, "BLN5"); }, 1, 2},
  };
  // For example, counted("Inbox", 2) gives "Inbox (2)", and a count of 0 gives the bare name.
  auto counted = [](const QString& text, int count) {
    return count ? QString("%1 (%2)").arg(text).arg(count) : text;
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    int bold = 0;
    for (int i = 0; i < inbox().topLevelItemCount(); ++i) bold += Bold(inbox(), i);
    EXPECT_EQ(bold, step.unread);
    EXPECT_EQ(w->lists.UnreadMessageCount(), step.unread);
    EXPECT_EQ(Node("Inbox"), counted("Inbox", step.unread));
    EXPECT_EQ(Node("Messages"),
              root()->isExpanded() ? "Messages" : counted("Messages", step.unread));
    EXPECT_EQ(sentList().topLevelItemCount(), step.sentRows);
    EXPECT_EQ(Node("Sent"), counted("Sent Items", step.sentRows));
  }
}

namespace {

QByteArray FileBytes(const QString& path) {
  QFile f(path);
  // An unreadable file yields "<missing>", so a comparison fails with a visible value instead of
  // matching an empty expectation.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
// The bytes of a literal, NUL bytes included.
template <std::size_t N>
QByteArray Bytes(const char (&s)[N]) {
  // N - 1 drops only the literal's final NUL and keeps any embedded ones, which a const char*
  // conversion would cut off.
  return QByteArray(s, N - 1);
}
void PutBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  // An assertion in a void helper returns only from the helper, not from the test.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

}  // namespace

// Fields in both files are separated by "#####". After loading, only the first sent row's bold
// flag changes. Saving must then leave every untouched line as it was, bytes and line ends
// included.
TEST_F(MessagingTest, RowsNotChangedGoBackByteForByte) {
  // Lines of every odd kind in one file: UTF-8, a very long line, Latin-1, a
  // NUL byte, an LF-only end, a last line without an end.
  const QByteArray utf8 = "N1ABC#####N0CALL##########t1#####" + QString::fromUtf8("é€").toUtf8() + "#####1\r\n";
  const QByteArray longLine = "N2DEF#####N0CALL##########t2#####" + QByteArray(100000, 'x') + "#####2\r\n";
  // The lone \xe9 byte is not valid UTF-8, and the loader reads this line as Latin-1, as the
  // "café" check shows.
  const QByteArray latin1 = "N3GHI#####N0CALL##########t3#####caf\xe9#####3\r\n";
  // Bytes keeps the NUL inside the message; a plain literal would end the array there.
  const QByteArray nul = Bytes("N4JKL#####N0CALL##########t4#####a\0b#####4\r\n");
  const QByteArray lfOnly = "N5MNO#####N0CALL##########t5#####lf#####5\n";
  const QByteArray last = "N6PQR#####N0CALL##########t6#####end#####6";
  const QString inboxPath = ProgramFolderPath("Inbox.txt");
  PutBytes(inboxPath, utf8 + longLine + latin1 + nul + lfOnly + last);
  const QByteArray sentWaiting = "N7STU#####N0CALL##########t7#####ack me, caf\xe9#####7#####bold\r\n";
  const QByteArray sentDone = Bytes("N8VWX#####N0CALL##########t8#####\0" "done#####8#####notbold\n");
  const QString sentPath = ProgramFolderPath("Sent.txt");
  PutBytes(sentPath, sentWaiting + sentDone);

  frmMain again;
  Load(again);
  ASSERT_EQ(again.lists.lvMessageList()->topLevelItemCount(), 6);
  EXPECT_EQ(again.lists.lvMessageList()->topLevelItem(0)->text(4), QString::fromUtf8("é€"));
  EXPECT_EQ(again.lists.lvMessageList()->topLevelItem(2)->text(4), QString::fromLatin1("caf\xe9"));
  ASSERT_EQ(again.lists.lvSentList()->topLevelItemCount(), 2);
  // The waiting row is acknowledged: only that row is written anew, in the
  // encoding its line had.
  SetMessageRowBold(again.lists.lvSentList()->topLevelItem(0), false);
  again.Messages->SaveInbox();
  // The inbox is unchanged apart from "\r\n" added to the last line. The LF-only line keeps its
  // single LF.
  EXPECT_EQ(FileBytes(inboxPath), utf8 + longLine + latin1 + nul + lfOnly + last + "\r\n");
  // The rewritten line keeps its Latin-1 byte, and the untouched second line keeps its NUL and LF
  // ending.
  EXPECT_EQ(FileBytes(sentPath), "N7STU#####N0CALL##########t7#####ack me, caf\xe9#####7#####notbold\r\n" + sentDone);
}

TEST_F(MessagingTest, MessageFilesThatCannotBeReadAreKeptAndNamed) {
  const QString inboxPath = ProgramFolderPath("Inbox.txt");
  PutBytes(inboxPath, "");
  // Resizing an empty file gives it a reported size one byte past 64 MiB without writing any data.
  ASSERT_TRUE(QFile::resize(inboxPath, 64LL * 1024 * 1024 + 1));  // over the limit, sparse
  const QString sentPath = ProgramFolderPath("Sent.txt");
  QStringList unreadable = {"Inbox.txt"};
  // Creating a character device with mknod needs root, so the device case runs only when the
  // effective user is root.
  if (geteuid() == 0) {
    // A link to a character device of our own (the null device's numbers).
    const QString device = ProgramFolderPath("device");
    ASSERT_EQ(mknod(QFile::encodeName(device).constData(), S_IFCHR | 0600, makedev(1, 3)), 0);
    ASSERT_TRUE(QFile::link(device, sentPath));
    unreadable << "Sent.txt";
  }
  ForgetUnreadableFiles();
  {
    frmMain again;
    Load(again);
    EXPECT_EQ(again.lists.lvMessageList()->topLevelItemCount(), 0);
    // Load must name each unreadable file in a message box with the object name "UnreadableFiles",
    // and must load no rows from them.
    auto* box = again.findChild<QMessageBox*>("UnreadableFiles");
    ASSERT_NE(box, nullptr);
    for (const QString& name : unreadable) EXPECT_TRUE(box->text().contains(name)) << name.toStdString();
    again.Messages->AddInboxRow({"N1ABC", "N0CALL", "", "t", "new", "1"}, false, QString());
    again.Messages->SaveInbox();  // the inbox stays as it was; an empty sent list deletes nothing
  }
  // An unchanged size shows the oversized inbox was neither truncated nor rewritten by the save.
  EXPECT_EQ(QFileInfo(inboxPath).size(), 64LL * 1024 * 1024 + 1);
  if (geteuid() == 0) {
    // The link itself must still be there, not replaced by a regular file.
    EXPECT_TRUE(QFileInfo(sentPath).isSymLink());
  }
  ForgetUnreadableFiles();
}
