/*
 * Tests the APRS server connect dialog, which reads its boxes from the shared vars::frmTcp values
 * and the server, port and filter histories, and writes them back only on a valid Connect. The
 * fixture resets those globals before and after each test, so every dialog starts from the same
 * stored server, backup server and one history entry each. Entries are typed with setEditText and
 * checked either by HandleCommand("Connect") or by a focus-out event, with any message box caught
 * by MessageBoxes.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>

#include "core/DialogCommands.h"
#include "core/DialogVars.h"
#include "core/Settings.h"
#include "links/frmTcp.h"
#include "UnitSupport.h"

#include <gtest/gtest.h>

namespace {

class FrmTcpTest : public testing::Test {
 protected:
  // The histories are global, so they are emptied here; otherwise keys from one test would appear
  // in the next test's expected lists.
  void SetUp() override {
    vars::ResetDialogVars();
    ServerHistory.RemoveAll();
    PortHistory.RemoveAll();
    FilterHistory.RemoveAll();
    auto& v = vars::frmTcp;
    v.sServerAddress = "rotate.example";
    v.iServerPort = 14580;
    v.sServerFilter = "r/45/-93/50";
    v.bServerBeacon = true;
    v.sBackupServer = " backup.example ";
    v.iBackupPort = 40000;
    v.sBackupFilter = "m/10";
    v.iReconnectAttempt = 3;
    v.bBackupBeacon = true;
    // These seeded keys become item 0 of the server and port boxes, ahead of the current values
    // set above.
    ServerHistory.Set("first.example", "first.example");
    PortHistory.Set("10152", "10152");
  }
  // Restores the same state after the test, so other tests that use these globals do not see this
  // test's edits.
  void TearDown() override { SetUp(); }

  static void Type(QComboBox* box, const QString& text) { box->setEditText(text); }
  // The focus leaves the box for another control of the dialog.
  static void Leave(QWidget* box) {
    // sendEvent delivers the FocusOut at once, so the box's check has run before Leave returns.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(box, &out);
  }
};

TEST_F(FrmTcpTest, LoadsTheVariablesAndHistory) {
  frmTcp dlg;
  EXPECT_EQ(dlg.windowTitle(), "Connect APRS Server");
  EXPECT_EQ(dlg.cboServer->currentText(), "rotate.example");
  EXPECT_EQ(dlg.cboServer->itemText(0), "first.example");
  // The backup port box lists the same PortHistory as the main port box.
  EXPECT_EQ(dlg.cboBackupPort->itemText(0), "10152");
  EXPECT_EQ(dlg.cboPort->currentText(), "14580");
  EXPECT_TRUE(dlg.chkServerBeacon->isChecked());
  // Reconnect off: the backup boxes are empty and disabled.
  EXPECT_FALSE(dlg.chkReconnect->isChecked());
  EXPECT_EQ(dlg.cboBackupServer->currentText(), "");
  EXPECT_FALSE(dlg.cboBackupServer->isEnabled());
  EXPECT_FALSE(dlg.txtNumber->isEnabled());
  EXPECT_TRUE(vars::frmTcp.bCancel);
  // Ticking it fills them from the stored values.
  dlg.chkReconnect->click();
  EXPECT_TRUE(dlg.cboBackupServer->isEnabled());
  // The stored backup name " backup.example " is shown trimmed.
  EXPECT_EQ(dlg.cboBackupServer->currentText(), "backup.example");
  EXPECT_EQ(dlg.cboBackupPort->currentText(), "40000");
  EXPECT_EQ(dlg.txtNumber->text(), "3");
  EXPECT_TRUE(dlg.chkBackupBeacon->isChecked());
}

TEST_F(FrmTcpTest, ConnectStoresEntriesAndHistory) {
  frmTcp dlg;
  // Connect hides the dialog, so it must be shown first for isVisible to tell anything.
  dlg.show();
  Type(dlg.cboServer, "  spaced.example");
  Type(dlg.cboPort, "65535");
  Type(dlg.cboFilter, "");
  // Without an own position the empty filter box shows no example.
  EXPECT_EQ(dlg.cboFilter->lineEdit()->placeholderText(), "");
  dlg.chkReconnect->click();
  Type(dlg.cboBackupServer, " b.example ");
  Type(dlg.cboBackupPort, "");
  Type(dlg.cboBackupFilter, "");
  dlg.txtNumber->setText(" ");
  dlg.chkAuto->setChecked(true);
  dlg.HandleCommand("Connect");
  EXPECT_FALSE(dlg.isVisible());
  const auto& v = vars::frmTcp;
  EXPECT_FALSE(v.bCancel);
  EXPECT_EQ(v.sServerAddress, "  spaced.example");
  EXPECT_EQ(v.iServerPort, 65535);
  EXPECT_EQ(v.sServerFilter, "");
  // The backup name is trimmed when stored, while the main address keeps its leading spaces.
  EXPECT_EQ(v.sBackupServer, "b.example");
  // An empty backup port is stored as -1, and the blank attempt count " " as 0.
  EXPECT_EQ(v.iBackupPort, -1);
  EXPECT_EQ(v.iReconnectAttempt, 0);
  EXPECT_TRUE(v.bReconnectServer);
  EXPECT_TRUE(v.bAutoTCP);
  // History keys keep the untrimmed text, and each new key is added after the seeded one: the
  // backup server before the main one, and the empty backup port before 65535.
  EXPECT_EQ(ServerHistory.Keys(), QStringList({"first.example", " b.example ", "  spaced.example"}));
  EXPECT_EQ(PortHistory.Keys(), QStringList({"10152", "", "65535"}));
  EXPECT_EQ(FilterHistory.Keys(), QStringList({""}));
}

TEST_F(FrmTcpTest, BadEntriesKeepTheDialogOpen) {
  MessageBoxes boxes;
  frmTcp dlg;
  dlg.show();
  struct {
    const char* server;
    const char* port;
    const char* backupPort;
    const char* message;
  } cases[] = {
      {"host", "", "", "You must enter a server address and port number!"},
      {"", "14580", "", "You must enter a server address and port number!"},
      {"host", "abc", "", "Please enter an interger port number!"},
      {"host", "70000", "", "Please enter an interger port number!"},
      {"host", "0", "", "Please enter a positive interger port number!"},
      {"host", "14580", "-1", "Please enter a positive interger backup port number!"},
      {"host", "14580", "x", "Please enter a positive backup port number!"},
  };
  // Reconnect is ticked so that the backup port is checked too; otherwise the last two cases could
  // not be reached.
  dlg.chkReconnect->click();
  for (const auto& c : cases) {
    Type(dlg.cboServer, c.server);
    Type(dlg.cboPort, c.port);
    Type(dlg.cboBackupPort, c.backupPort);
    dlg.HandleCommand("Connect");
    EXPECT_EQ(boxes.Last(), c.message);
    EXPECT_TRUE(dlg.isVisible()) << c.message;
    EXPECT_TRUE(vars::frmTcp.bCancel);
    // A rejected Connect leaves every stored value and each history as it was.
    EXPECT_EQ(vars::frmTcp.iServerPort, 14580);
    EXPECT_EQ(vars::frmTcp.sServerAddress, "rotate.example");
  }
  EXPECT_EQ(boxes.Titles().value(0), "Kestrova");
  EXPECT_TRUE(ServerHistory.Keys() == QStringList({"first.example"}));
}

TEST_F(FrmTcpTest, LeavingABoxChecksIt) {
  MessageBoxes boxes;
  frmTcp dlg;
  dlg.show();
  dlg.chkReconnect->click();
  struct {
    QWidget* box;
    const char* text;
    const char* message;  // "" passes
  } cases[] = {
      {dlg.cboPort->lineEdit(), "-5", "Please enter a positive interger port number!"},
      {dlg.cboPort->lineEdit(), "abc", "Please enter an interger port number!"},
      {dlg.cboPort->lineEdit(), "40000", ""},
      {dlg.cboBackupPort->lineEdit(), "-5", "Please enter a positive interger backup port number!"},
      {dlg.cboBackupPort->lineEdit(), "65536", "Please enter a positive backup port number!"},
      {dlg.txtNumber, "-1", "Please enter a positive interger for number of attempts!"},
      {dlg.txtNumber, "40000", "Please enter a positive interger for number of attempts!"},
      {dlg.txtNumber, "7", ""},
  };
  // The box is cast to QLineEdit so its text can be set; each case shows either a message or
  // nothing.
  for (const auto& c : cases) {
    auto* edit = qobject_cast<QLineEdit*>(c.box);
    edit->setText(c.text);
    const qsizetype before = boxes.Texts().size();
    Leave(c.box);
    // An empty message means the entry passes: no new box appears and the text stays. A rejected
    // entry is cleared.
    if (QString(c.message).isEmpty()) {
      EXPECT_EQ(boxes.Texts().size(), before) << c.text;
      EXPECT_EQ(edit->text(), c.text);
    } else {
      EXPECT_EQ(boxes.Last(), c.message);
      EXPECT_EQ(edit->text(), "") << c.message;
    }
  }
}

TEST_F(FrmTcpTest, ToolbarButtonsShowPicturesWithTheirWordsAsTips) {
  frmTcp dlg;
  QStringList tips;
  for (QAction* a : dlg.Toolbar1->actions()) {
    EXPECT_FALSE(a->icon().isNull()) << a->toolTip().toStdString();
    tips << a->toolTip();
  }
  EXPECT_EQ(tips, QStringList({"Connect", "Cancel"}));
}

TEST(DialogCommands, EveryDialogCommandWordHasAPicture) {
  QWidget dialog;
  // Builds a bar from the command words alone; each word must map to an icon.
  QToolBar* bar = AddCommandToolbar(&dialog, {"Connect", "Load", "Track", "Cancel"}, {});
  for (QAction* a : bar->actions()) EXPECT_FALSE(a->icon().isNull()) << a->toolTip().toStdString();
}

TEST_F(FrmTcpTest, CancelAndCloseBoxLeaveCancelled) {
  {
    frmTcp dlg;
    dlg.show();
    // An unknown command neither closes the dialog nor stores anything.
    dlg.HandleCommand("Other");
    EXPECT_TRUE(dlg.isVisible());
    // Closing by the close box counts as Cancel, so bCancel stays true.
    dlg.close();
    EXPECT_TRUE(vars::frmTcp.bCancel);
  }
  frmTcp dlg;
  dlg.show();
  dlg.HandleCommand("Cancel");
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_TRUE(vars::frmTcp.bCancel);
  EXPECT_EQ(vars::frmTcp.sServerAddress, "rotate.example");
}

// The filter box's example is built from the own position and never sent;
// without a position it stays empty. The note on filter ports is always there.
TEST_F(FrmTcpTest, TheFilterExampleComesFromTheOwnPositionAndIsNeverSent) {
  struct Case {
    const char *lat, *lon, *example;
  };
  // For example, 43.6532 and -79.3832 are cut to two decimals with a radius of 100, giving
  // r/43.65/-79.38/100. An empty, non-numeric or out-of-range latitude such as 95 gives no
  // example.
  const Case cases[] = {{"43.6532", "-79.3832", "e.g. filter r/43.65/-79.38/100"},
                        {"", "", ""},
                        {"north", "-79.38", ""},
                        {"95", "10", ""}};
  for (const Case& c : cases) {
    AppSettings.Set("Lat", c.lat);
    AppSettings.Set("Lon", c.lon);
    // The stored filter is cleared so the box is empty and its placeholder is what shows.
    vars::frmTcp.sServerFilter.clear();
    frmTcp dlg;
    EXPECT_EQ(dlg.cboFilter->lineEdit()->placeholderText(), c.example) << c.lat;
    EXPECT_EQ(dlg.cboBackupFilter->lineEdit()->placeholderText(), c.example) << c.lat;
    EXPECT_TRUE(dlg.lblFilterNote->text().contains("14580"));
    EXPECT_FALSE(dlg.lblFilterNote->isHidden());
    dlg.HandleCommand("Connect");
    // Connect with the box empty stores an empty filter, not the placeholder's text.
    EXPECT_EQ(vars::frmTcp.sServerFilter, "");
  }
  // The position settings are removed so later tests start without an own position.
  AppSettings.RemoveAll();
}

}  // namespace
