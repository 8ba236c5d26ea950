// The filter dialog: opened on the right tab, saved upper-cased, validated
// when a number box loses the focus, cancelled, and the centre picked on the map.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <QToolBar>

#include "../common/WaitFor.h"
#include "ListFixture.h"
#include "core/DialogCommands.h"
#include "map/MapPick.h"
#include "stations/ReportFilter.h"
#include "shell/frmFilter.h"

namespace {

// Fixture over ListFixture's main window w(): finds the open filter dialog among the window's
// children and runs queued work so closes and deletes take effect.
class FilterDialogTest : public ListFixture {
 protected:
  // Takes the first frmFilter child named "frmFilter" that is not closing, so a dialog closed but
  // not yet deleted is passed over; nullptr when none is open.
  frmFilter* Dialog() {
    for (frmFilter* d : w().findChildren<frmFilter*>("frmFilter"))
      if (!d->Closing()) return d;
    return nullptr;
  }
  void Settle() {
    // Several passes let events posted by earlier events run; deferred deletes are then delivered
    // so closed dialogs leave the child list.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
};

TEST_F(FilterDialogTest, OpensOnTheSourceTabAndSavesUpperCased) {
  w().show();
  // The TCP node is selected so the pop-up's edit opens the dialog on tab 1; the Tools menu later
  // opens it on tab 0.
  Select("TCP");
  w().mnuPopupEditFilter->trigger();
  frmFilter* d = Dialog();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->windowTitle(), "Filter Settings");
  EXPECT_EQ(d->SSTab1->currentIndex(), 1);
  EXPECT_EQ(d->Label20->text(), "miles");
  d->txtTcpName->setText("k1* wa2xyz");
  d->txtTcpRange->setText("10");
  d->chkTcpFilter->setChecked(true);
  // Save upper-cases the typed calls ("k1* wa2xyz" is stored as "K1* WA2XYZ") and leaves the RF
  // entries empty.
  d->HandleCommand("Save");
  Settle();
  EXPECT_EQ(FilterTexts[u"TCP"].Item("tcpFilterCall"), "K1* WA2XYZ");
  EXPECT_EQ(FilterTexts[u"TCP"].Item("tcpFilterRange"), "10");
  EXPECT_EQ(FilterTexts[u"RF"].Item("rfFilterCall"), "");
  EXPECT_TRUE(vars::frmFilter.bTCPFilterOn);
  EXPECT_EQ(Dialog(), nullptr);

  // Reopened from the Tools menu: the stored state on the first tab; Cancel
  // leaves it alone.
  w().mnuToolsFilter->trigger();
  d = Dialog();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->SSTab1->currentIndex(), 0);
  EXPECT_EQ(d->txtTcpName->text(), "K1* WA2XYZ");
  EXPECT_TRUE(d->chkTcpFilter->isChecked());
  // Edits made before Cancel must leave the stored call and the on-switch as they were.
  d->txtTcpName->setText("zz");
  d->chkTcpFilter->setChecked(false);
  d->HandleCommand("Cancel");
  Settle();
  EXPECT_EQ(FilterTexts[u"TCP"].Item("tcpFilterCall"), "K1* WA2XYZ");
  EXPECT_TRUE(vars::frmFilter.bTCPFilterOn);

  // The root pop-up's switch.
  w().mnuPopupToggleFilter->trigger();
  EXPECT_FALSE(vars::frmFilter.bTCPFilterOn);
}

TEST_F(FilterDialogTest, NumberBoxesCheckThemselvesOnLeaving) {
  w().show();
  w().mnuToolsFilter->trigger();
  frmFilter* d = Dialog();
  ASSERT_NE(d, nullptr);
  d->activateWindow();
  struct Case {
    QLineEdit* box;
    const char* text;
    const char* message;  // "" = accepted
  } cases[] = {{d->txtRfLat, "95", "Enter a value between -90 and 90 for latitude!"},
               {d->txtRfLat, "90", ""},
               {d->txtRfLon, "abc", "Enter a value between -180 and 180 for longitude!"},
               {d->txtRfLon, "-180", ""},
               {d->txtRfRange, "-1", "Enter a positive number for range!"},
               {d->txtRfRange, "0", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Reactivated each round, since the message box of the round before took the activation and
    // the check runs only on focus-out.
    d->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(d));
    c.box->setFocus();
    Settle();
    c.box->setText(QLatin1String(c.text));
    // Created before the focus moves, because leaving the box runs the check and may open its
    // message box at once.
    auto answer = Answer(QMessageBox::Ok);
    d->txtRfName->setFocus();
    Settle();
    // An empty message means the value is accepted: no box opens and the text stays; a rejected
    // value is cleared from the box.
    if (*c.message) {
      ASSERT_TRUE(ktest::WaitFor([&] { return answer->Answered(); }, 5000));
      EXPECT_EQ(answer->Text(), c.message);
      EXPECT_EQ(c.box->text(), "");
    } else {
      EXPECT_FALSE(answer->Answered());
      EXPECT_EQ(c.box->text(), c.text);
    }
  }
}

TEST_F(FilterDialogTest, TabNeverReachesTheKeyboardButtonsEnterSavesEscapeCancels) {
  w().show();
  w().mnuToolsFilter->trigger();
  frmFilter* d = Dialog();
  ASSERT_NE(d, nullptr);
  d->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(d));
  d->txtRfName->setFocus();
  // Each of forty Tab presses must land on some widget, never on the hidden OK or Cancel buttons.
  for (int i = 0; i < 40; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* at = QApplication::focusWidget();
    ASSERT_NE(at, nullptr);
    EXPECT_NE(at, d->OK);
    EXPECT_NE(at, d->Cancel);
  }
  EXPECT_FALSE(d->OK->isVisible());
  EXPECT_FALSE(d->Cancel->isVisible());

  d->SSTab1->setCurrentIndex(0);
  d->txtRfName->setFocus();
  d->txtRfName->setText("k9x");
  // Return in a text box acts as Save: the dialog closes and "k9x" is stored as "K9X".
  QTest::keyClick(d->txtRfName, Qt::Key_Return);
  Settle();
  EXPECT_EQ(Dialog(), nullptr);
  EXPECT_EQ(FilterTexts[u"RF"].Item("rfFilterCall"), "K9X");

  w().mnuToolsFilter->trigger();
  d = Dialog();
  ASSERT_NE(d, nullptr);
  d->txtRfName->setText("zz");
  // Escape acts as Cancel even from the check box, so the "zz" edit is dropped.
  QTest::keyClick(d->chkRfFilter, Qt::Key_Escape);
  Settle();
  EXPECT_EQ(Dialog(), nullptr);
  EXPECT_EQ(FilterTexts[u"RF"].Item("rfFilterCall"), "K9X");
}

TEST_F(FilterDialogTest, PinPointFillsTheCentreOfTheTabShown) {
  w().show();
  w().mnuToolsFilter->trigger();
  frmFilter* d = Dialog();
  ASSERT_NE(d, nullptr);
  // Tab 2 is shown, so the pick fills txtFlLat and txtFlLon and the RF tab's latitude stays empty.
  d->SSTab1->setCurrentIndex(2);
  // The view is centred on the point to be clicked so its location converts to pixel coordinates
  // inside the map.
  map().setView(44.5, -93.25, 2000);
  d->HandleCommand("PinPoint");
  EXPECT_EQ(PinpointTarget, "Filter");
  EXPECT_EQ(w().mpCtrl->mousePointer(), mapctl::kPointerCross);
  const mapctl::Location at = map().location(44.5, -93.25);
  EXPECT_FALSE(d->isVisible());  // out of the way while the map is clicked
  // The release at the point's pixel coordinates ends the pick: the fields are filled and the
  // cross pointer goes.
  w().mpCtrl_MouseUp(1, 0, map().locationToX(at), map().locationToY(at));
  EXPECT_NEAR(d->txtFlLat->text().toDouble(), 44.5, 0.001);
  EXPECT_NEAR(d->txtFlLon->text().toDouble(), -93.25, 0.001);
  EXPECT_EQ(d->txtRfLat->text(), "");
  EXPECT_NE(w().mpCtrl->mousePointer(), mapctl::kPointerCross);
}

// Each toolbar button shows its words beside its picture; "Get Coordinates"
// has the pin picture the other dialogs give it.
TEST_F(FilterDialogTest, ToolbarButtonsShowTheirWordsBesideTheirPictures) {
  w().mnuToolsFilter->trigger();
  frmFilter* d = Dialog();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->Toolbar1->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
  QStringList words;
  for (QAction* a : d->Toolbar1->actions()) {
    words << a->text();
    EXPECT_FALSE(a->icon().isNull()) << a->text().toStdString();
  }
  EXPECT_EQ(words, QStringList({"Save", "Cancel", "Get Coordinates"}));
  QAction* pin = d->Toolbar1->findChild<QAction*>("PinPoint");
  ASSERT_NE(pin, nullptr);
  // Compared as 16-pixel images because icons have no equality of their own; CommandIcon gives the
  // pin the other dialogs use.
  EXPECT_EQ(pin->icon().pixmap(16).toImage(), CommandIcon(d, "PinPoint").pixmap(16).toImage());
  d->close();
  Settle();
}

}  // namespace
