// The position, object, status and weather dialogs: their checks, kept
// entries and the packets they hand to the transmit sequence (recorded by
// stand-in links).
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "FakeLinks.h"
#include "map/MapPick.h"
#include "MessagingFixture.h"
#include "messaging/PacketFormats.h"
#include "messaging/ReportCommands.h"
#include "messaging/ReportVars.h"
#include "messaging/frmMessage.h"
#include "messaging/frmObject.h"
#include "messaging/frmOpenMessage.h"
#include "messaging/frmPosition.h"
#include "messaging/frmStatus.h"
#include "messaging/frmWeather.h"

namespace {

// Every test starts with the report variables reset and a FakeLinks handed to the transmitter,
// with its agw and server flags set and the socket and server marked connected. A Send with RF or
// TCP ticked is then not refused for want of a link, and each call it makes lands in links->calls.
class ReportDialogTest : public MessagingTest {
 protected:
  void SetUp() override {
    MessagingTest::SetUp();
    vars::ResetReportVars();
    auto fake = std::make_unique<FakeLinks>();
    // The raw pointer is taken before the unique_ptr is moved into the transmitter, which then
    // owns the FakeLinks.
    links = fake.get();
    links->agw = links->server = true;
    w->transmitter().SetLinks(std::move(fake));
    w->links.SetSocketConnected(true);
    w->links.SetServerConnected(true);
  }
  void TearDown() override {
    // The position and object dialogs are modeless and outlive the test body, so they are deleted
    // here before the base fixture's teardown runs.
    if (PositionDialog()) delete PositionDialog();
    if (ObjectDialog()) delete ObjectDialog();
    MessagingTest::TearDown();
  }

  // Runs `act` and answers the message box it opens; returns its text.
  QString BoxText(const std::function<void()>& act) {
    // The answer is set up before act runs, because act does not return until the box it opens has
    // been answered and closed.
    ModalAnswer answer([](QWidget* m) { CloseDialog(m); });
    act();
    return answer.Text();
  }

  // The information fields sent on AGW.
  QStringList AgwFields() const {
    // For a call such as "AGW N0CALL|APK440|WIDE2-2|>On the air", section('|', 3) keeps everything
    // from the fourth field on, giving ">On the air". Calls that start with "IS " are skipped.
    QStringList out;
    for (const QString& c : links->calls)
      if (c.startsWith("AGW ")) out << c.section('|', 3);
    return out;
  }

  FakeLinks* links = nullptr;
};

// With RF ticked, Send puts out one AGW call. The from call is upper-cased. 51.5 becomes 5130.00N,
// since 0.5 degree is 30 minutes, and -0.25 becomes 00015.00W. The power, height, gain and
// direction boxes give PHG5132, and altitude 1234 is padded to /A=001234. The comment follows with
// no space.
TEST_F(ReportDialogTest, PositionGoesOutWithPhgAndAltitudeAndIsKept) {
  w->mnuSendPosition->trigger();
  frmPosition* d = PositionDialog();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->txtFrom->text(), "N0CALL");
  EXPECT_EQ(d->txtTo->text(), "APK440");
  // The click ticks RF. The last check finds it ticked again on reopening, so the tick is kept
  // along with the text boxes.
  d->chkRF->click();
  d->txtFrom->setText("n0call-7");
  d->txtLat->setText("51.5");
  d->txtLon->setText("-0.25");
  d->txtAlt->setText("1234");
  d->txtPower->setText("25");
  d->txtHeight->setText("20");
  d->txtGain->setText("3");
  d->txtDir->setText("90");
  d->cboSymbol->setCurrentIndex(9);
  d->txtComment->setText("by hand");
  d->OK_Click();
  EXPECT_EQ(links->calls,
            QStringList({"AGW N0CALL-7|APK440|WIDE2-2|!5130.00N/00015.00W>PHG5132/A=001234by hand"}));
  EXPECT_FALSE(PositionDialog() && PositionDialog()->isVisible()) << "closed after sending";
  // The from call is stored in its upper-cased form, the same one that was sent.
  EXPECT_EQ(vars::frmPosition.sPositionFrom, "N0CALL-7");
  // A second menu command opens the dialog with the kept latitude, comment and tick.
  w->mnuSendPosition->trigger();
  EXPECT_EQ(PositionDialog()->txtLat->text(), "51.5");
  EXPECT_EQ(PositionDialog()->txtComment->text(), "by hand");
  EXPECT_TRUE(PositionDialog()->chkRF->isChecked());
}

// Minimize hides the object dialog while DialogShown still counts it as up, and the main window
// stays visible and not minimized. Escape in the main window, or the menu command again, brings
// back the same dialog at its old position with its text.
TEST_F(ReportDialogTest, MinimizeGetsOutOfTheWayAndLeavesTheMainWindowUp) {
  w->show();
  w->mnuSendObject->trigger();
  frmObject* d = ObjectDialog();
  ASSERT_NE(d, nullptr);
  d->move(w->pos() + QPoint(30, 30));
  const QPoint was = d->pos();
  d->txtLat->setText("12.5");
  d->Toolbar1_ButtonClick("Minimize");
  EXPECT_FALSE(d->isVisible());
  EXPECT_TRUE(DialogShown(d));
  EXPECT_TRUE(w->isVisible());
  EXPECT_FALSE(w->isMinimized());
  QTest::keyClick(w.get(), Qt::Key_Escape);  // back where it stood, entries kept
  EXPECT_TRUE(d->isVisible());
  EXPECT_EQ(d->pos(), was);
  EXPECT_EQ(d->txtLat->text(), "12.5");
  // The menu command brings a dialog put away back as it was.
  d->Toolbar1_ButtonClick("Minimize");
  w->mnuSendObject->trigger();
  // The menu command reuses the hidden dialog rather than building a new one.
  EXPECT_EQ(ObjectDialog(), d);
  EXPECT_TRUE(d->isVisible());
  EXPECT_EQ(d->txtLat->text(), "12.5");
}

// Each case puts bad text in one box and presses Send. The refusal names that box's range and the
// bad text stays in the box. The loop then puts back the earlier text, so the next case fails only
// on its own box.
TEST_F(ReportDialogTest, SendRechecksBoxesAndRefusesPhgBeyondItsDigits) {
  w->mnuSendPosition->trigger();
  frmPosition* d = PositionDialog();
  d->chkRF->click();
  d->txtLat->setText("51.5");
  d->txtLon->setText("-0.25");
  struct Case {
    QLineEdit* box;
    QString text;
    QString message;
  } cases[] = {
      {d->txtLat, "fifty", "Enter a value between -90 and 90 for latitude!"},
      {d->txtAlt, "12x", "Enter a number between 0 and 999999 for altitude!"},
      {d->txtPower, "99999", "Enter an interger between 0 and 5000 for power!"},
      {d->txtHeight, "20", ""},
  };
  for (const Case& c : cases) {
    const QString kept = c.box->text();
    c.box->setText(c.text);
    // A case with no message only sets the text, which stays for the rest of the test.
    if (c.message.isEmpty()) continue;
    EXPECT_EQ(BoxText([&] { d->OK_Click(); }), c.message);
    EXPECT_EQ(c.box->text(), c.text) << "the box keeps its text";
    c.box->setText(kept);
  }
  // Power 100 passes the check for 0 to 5000, yet Send is still refused with the PHG message.
  d->txtPower->setText("100");  // PHG digit beyond 9
  EXPECT_EQ(BoxText([&] { d->OK_Click(); }), kPhgRangeMessage);
  // No refused Send reached a link.
  EXPECT_TRUE(links->calls.isEmpty());
  ASSERT_NE(PositionDialog(), nullptr) << "stays open";
}

// A ten-character name is refused. With "LEADER" and TCP ticked, the object goes out as an IS
// call, with the name padded with spaces to nine characters and followed by '*'. Sending again
// with the second state gives the same call with '_' in that place.
TEST_F(ReportDialogTest, ObjectIsSentActiveThenCancelled) {
  w->mnuSendObject->trigger();
  frmObject* d = ObjectDialog();
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->txtLat->text().isEmpty());
  d->txtName->setText("leader1234");
  d->chkTCP->click();
  EXPECT_EQ(BoxText([&] { d->OK_Click(); }), "Object name can not be longer than 9 characters!");
  d->txtName->setText("leader");
  d->txtLat->setText("51.5");
  d->txtLon->setText("-0.25");
  d->cboSymbol->setCurrentIndex(1);
  d->OK_Click();
  w->mnuSendObject->trigger();
  ObjectDialog()->cboState->setCurrentIndex(1);
  ObjectDialog()->OK_Click();
  // There are exactly two calls, because the refused Send added none.
  ASSERT_EQ(links->calls.size(), 2);
  // \d{6}z matches any six-digit time stamp, so the check does not depend on the clock.
  const QRegularExpression live(R"(^IS N0CALL>APK440,TCPIP\*:;LEADER   \*\d{6}z5130\.00N\\00015\.00W\^$)");
  const QRegularExpression killed(R"(^IS N0CALL>APK440,TCPIP\*:;LEADER   _\d{6}z5130\.00N\\00015\.00W\^$)");
  EXPECT_TRUE(live.match(links->calls[0]).hasMatch()) << links->calls[0].toStdString();
  EXPECT_TRUE(killed.match(links->calls[1]).hasMatch()) << links->calls[1].toStdString();
}

// The status dialog runs modally from the menu command, so run fills it in from inside
// ModalAnswer. Only the Send path reaches AGW, with '>' before the text; Cancel sends nothing.
TEST_F(ReportDialogTest, StatusIsSentByTheCommandAfterTheDialog) {
  auto run = [&](const QString& text, const QString& key) {
    ModalAnswer answer([&](QWidget* m) {
      auto* d = qobject_cast<frmStatus*>(m);
      ASSERT_NE(d, nullptr);
      // click toggles the box, so RF is clicked only when it is unticked.
      if (!d->chkRF->isChecked()) d->chkRF->click();
      d->txtStatus->setText(text);
      if (key == "Send") d->OK_Click();
      else d->Cancel_Click();
    });
    w->mnuSendStatus->trigger();
  };
  run("On the air", "Send");
  run("never", "Cancel");
  EXPECT_EQ(AgwFields(), QStringList({">On the air"}));
  // Panel 5 of the status bar shows N0CALL once the status has gone out.
  EXPECT_EQ(w->sbStatusBar->PanelText(5), "N0CALL");
}

// Humidity 150 is refused, yet the wind direction checked before it is already stored in
// vars::frmWeather. With humidity 50 and pressure 9900, the frame carries c220, t-05 for -5, h50
// and b09900. Boxes left at zero show as 000.
TEST_F(ReportDialogTest, WeatherRefusedAtABoxKeepsTheValuesBeforeIt) {
  ModalAnswer first([&](QWidget* m) {
    auto* d = qobject_cast<frmWeather*>(m);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->txtPressure->text(), "0");
    d->chkRF->click();
    d->txtDir->setText("220");
    d->txtTemp->setText("-5");
    d->txtHumidity->setText("150");
    // BoxText runs inside the weather dialog's own modal loop and answers the nested message box.
    EXPECT_EQ(BoxText([&] { d->OK_Click(); }), "Enter an interger between 0 and 99 for humidity!");
    EXPECT_EQ(vars::frmWeather.iWeatherDir, 220);
    d->txtHumidity->setText("50");
    d->txtPressure->setText("9900");
    d->OK_Click();
  });
  w->mnuSendWeather->trigger();
  // The test fails when the weather dialog never came up to be answered.
  ASSERT_TRUE(first.Answered());
  const QStringList fields = AgwFields();
  ASSERT_EQ(fields.size(), 1);
  EXPECT_TRUE(QRegularExpression(R"(^_\d{8}c220s000g000t-05r000p000P000h50b09900$)")
                  .match(fields[0])
                  .hasMatch())
      << fields[0].toStdString();
}

}  // namespace

namespace {

// Left edge of a widget inside its dialog.
int LeftIn(QWidget* dialog, QWidget* w) { return w->mapTo(dialog, QPoint(0, 0)).x(); }

// Compares the box width with the width of `chars` x's in the box's font; Fits(box, 43) asks for
// room for 43 of them.
bool Fits(QLineEdit* box, int chars) {
  return box->width() >= box->fontMetrics().horizontalAdvance(QString(chars, QLatin1Char('x')));
}

// Screen readers and automation press the toolbar's Send through the
// accessibility interface, which reaches the button past the modal box of an
// earlier refused Send. Those presses are ignored; once the box is answered,
// a press with good input sends once and the dialog goes away cleanly.
TEST_F(ReportDialogTest, SendPressedThroughAccessibilityWhileItsBoxIsUpIsIgnored) {
  // refuse empties a box that Send needs, so the first press is refused; fill puts good input
  // back.
  struct Case {
    const char* name;
    QAction* command;
    std::function<void(ReportDialog*)> refuse, fill;
  };
  const Case cases[] = {
      {"position", w->mnuSendPosition,
       [](ReportDialog* d) { static_cast<frmPosition*>(d)->txtLat->clear(); },
       [](ReportDialog* d) {
         auto* p = static_cast<frmPosition*>(d);
         p->txtLat->setText("51.5");
         p->txtLon->setText("-0.25");
       }},
      {"object", w->mnuSendObject, [](ReportDialog* d) { static_cast<frmObject*>(d)->txtName->clear(); },
       [](ReportDialog* d) {
         auto* o = static_cast<frmObject*>(d);
         o->txtName->setText("LEADER");
         o->txtLat->setText("51.5");
         o->txtLon->setText("-0.25");
       }},
      {"status", w->mnuSendStatus, [](ReportDialog* d) { static_cast<frmStatus*>(d)->txtStatus->clear(); },
       [](ReportDialog* d) { static_cast<frmStatus*>(d)->txtStatus->setText("On the air"); }},
      {"weather", w->mnuSendWeather, [](ReportDialog* d) { static_cast<frmWeather*>(d)->txtDir->clear(); },
       [](ReportDialog* d) {
         auto* x = static_cast<frmWeather*>(d);
         for (QLineEdit* box : {x->txtDir, x->txtSpeed, x->txtGust, x->txtTemp}) box->setText("10");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The calls are cleared per case, so each case counts only its own calls.
    links->calls.clear();
    // QPointer turns null if the dialog is deleted, so press and the wait check d before using it.
    QPointer<ReportDialog> d;
    auto sendButton = [&d]() -> QWidget* {
      // widgetForAction gives the toolbar button made for the dialog's Send action. The lambda
      // gives null before the dialog is known.
      return d ? d->Toolbar1->widgetForAction(d->ToolbarButton("Send")) : nullptr;
    };
    auto press = [&] {
      if (!d) return;
      // The press goes through the button's accessibility action interface, not through a mouse
      // event.
      QAccessibleInterface* face = QAccessible::queryAccessibleInterface(sendButton());
      ASSERT_TRUE(face && face->actionInterface());
      face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    };
    // A press holds the button down until it clicks.
    auto pressing = [&] {
      // The accessibility press holds the button down and clicks later, so isDown tells whether
      // the last press is still pending.
      auto* button = qobject_cast<QAbstractButton*>(sendButton());
      return button && button->isDown();
    };
    // The command's dialog: the modal one, else its modeless one.
    auto commandDialog = [&]() -> ReportDialog* {
      // Status and weather come up modally and are found as the active modal widget. When a
      // message box is active the cast fails, and the position or object dialog is returned
      // instead.
      if (auto* modal = qobject_cast<ReportDialog*>(QApplication::activeModalWidget())) return modal;
      return c.command == w->mnuSendPosition ? static_cast<ReportDialog*>(PositionDialog())
                                             : static_cast<ReportDialog*>(ObjectDialog());
    };
    auto answerBoxes = [] {
      // Closes at most ten stacked message boxes, one per pass. processEvents lets the next box
      // become active, and the loop ends at the first active modal widget that is not a box.
      for (int i = 0; i < 10; ++i) {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        box->done(QMessageBox::Ok);
        QCoreApplication::processEvents();
      }
    };
    // Each step runs once the dialog is up and the press before it has
    // clicked (a press clicks 100 ms late).
    const std::vector<std::function<void()>> steps = {
        [&] {
          // The dialog is taken only here, once the first step finds it up; later steps use d.
          d = commandDialog();
          ASSERT_TRUE(d);
          if (!d->chkRF->isChecked()) d->chkRF->click();
          c.refuse(d);
          press();  // refused: its box comes up
        },
        press,
        press,
        [&] {
          // Two presses have already come while the refusal box is up, and neither sent anything.
          // This press, with good input, is also made under the box and must be ignored too.
          if (d) c.fill(d);
          press();
        },
        answerBoxes,
        press,  // sends
    };
    // A fresh timer for each look: a step's box runs a nested loop, in which
    // a repeating timer would not fire again.
    size_t next = 0;
    QObject context;
    bool triggered = false;
    std::function<void()> run = [&] {
      if (next >= steps.size()) return;
      // The next look is queued before the step runs, since a step may block in a box's nested
      // loop.
      QTimer::singleShot(5, &context, run);
      ReportDialog* up = commandDialog();
      // Step 0 waits until the command has been triggered and its dialog is visible. Each later
      // step waits until the press before it has released the button.
      const bool ready = next == 0 ? triggered && up && up->isVisible() : !pressing();
      if (ready) steps[next++]();
    };
    // The command is triggered from a timer so that, for the modal dialogs, its nested loop runs
    // while qWaitFor below keeps the test waiting. triggered marks when that has happened.
    QTimer::singleShot(0, c.command, [&] {
      triggered = true;
      c.command->trigger();
    });
    QTimer::singleShot(0, &context, run);
    // Until the last press (clicked late) has sent and closed the dialog.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          // The wait ends once every step has run, no modal widget is left, and the dialog is gone
          // or hidden.
          return next == steps.size() && !QApplication::activeModalWidget() &&
                 (!d || !d->isVisible());
        },
        10000));
    EXPECT_EQ(next, steps.size());
    // Five presses give exactly one call, sent by the press made after the box was answered.
    EXPECT_EQ(links->calls.size(), 1) << links->calls.join(" / ").toStdString();
    EXPECT_TRUE(!d || !d->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  }
}

}  // namespace

// The latitude and comment boxes of the position dialog start at the same x as From, and the
// comment box fits 43 characters. A status dialog built directly lines its text box up with From,
// fits 62 characters and starts with focus in the text box.
TEST_F(ReportDialogTest, BoxesLineUpAndLongTextsFitTheirBoxes) {
  w->mnuSendPosition->trigger();
  frmPosition* position = PositionDialog();
  ASSERT_NE(position, nullptr);
  // Events are processed so the layout has placed the widgets before their positions are measured.
  QCoreApplication::processEvents();
  for (QLineEdit* box : {position->txtLat, position->txtComment})
    EXPECT_EQ(LeftIn(position, box), LeftIn(position, position->txtFrom)) << box->objectName().toStdString();
  EXPECT_TRUE(Fits(position->txtComment, 43));

  frmStatus status(w->Reports(), FlagsOf(w->links));
  status.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(LeftIn(&status, status.txtStatus), LeftIn(&status, status.txtFrom));
  EXPECT_TRUE(Fits(status.txtStatus, 62));
  EXPECT_EQ(status.focusWidget(), status.txtStatus);
  status.close();
}

// Every toolbar button of the six dialogs must show text beside a non-null icon, with its text one
// of the five words, and must be visible.
TEST_F(ReportDialogTest, EveryCommandShowsItsWordBesideItsPicture) {
  // The report dialogs, the compose dialog and the open-message dialog.
  std::vector<std::unique_ptr<QDialog>> dialogs;
  dialogs.push_back(std::make_unique<frmPosition>(w->Reports()));
  dialogs.push_back(std::make_unique<frmObject>(w->Reports()));
  dialogs.push_back(std::make_unique<frmStatus>(w->Reports()));
  dialogs.push_back(std::make_unique<frmWeather>(w->Reports()));
  dialogs.push_back(std::make_unique<frmMessage>(w->Reports()));
  dialogs.push_back(std::make_unique<frmOpenMessage>(w.get()));
  const QStringList words{"Send", "Cancel", "Minimize", "Get Coordinates", "Reply"};
  for (const auto& d : dialogs) {
    SCOPED_TRACE(d->metaObject()->className());
    d->show();
    QCoreApplication::processEvents();
    auto* bar = d->findChild<QToolBar*>("Toolbar1");
    ASSERT_NE(bar, nullptr);
    ASSERT_FALSE(bar->actions().isEmpty());
    for (QAction* a : bar->actions()) {
      auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(a));
      ASSERT_NE(button, nullptr) << a->text().toStdString();
      EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
      EXPECT_TRUE(words.contains(button->text())) << button->text().toStdString();
      EXPECT_FALSE(button->icon().isNull());
      // in sight, not behind the toolbar's extension arrow
      EXPECT_TRUE(button->isVisible()) << button->text().toStdString();
    }
    d->hide();
  }
}

// Each row gives link flags, ticks and the expected reason, and the row is checked on both the
// status and the message dialog. A ticked box whose link is down does not count. So with only the
// third flag set and RF ticked, the reason is still "Tick TCP".
TEST_F(ReportDialogTest, ADisabledSendSaysWhy) {
  struct Case {
    LinkFlags links;
    bool rf, tcp;     // ticked
    const char* why;  // empty: Send enabled
  };
  const Case cases[] = {
      {{false, true, true}, false, false, "Tick RF or TCP"},
      {{false, true, true}, true, false, ""},
      {{false, true, true}, false, true, ""},
      {{true, false, false}, false, false, "Tick RF"},
      {{false, false, true}, false, false, "Tick TCP"},
      {{false, false, true}, true, false, "Tick TCP"},  // RF ticked, its link down
      {{false, false, false}, true, true,
       "No link is up: connect the TNC or the APRS server, then open this dialog again"},
  };
  for (const Case& c : cases) {
    for (int kind = 0; kind < 2; ++kind) {
      // The variables are reset for each dialog, so the ticks come only from this row.
      vars::ResetReportVars();
      vars::frmStatus.bSendRF = c.rf;
      vars::frmStatus.bSendTCP = c.tcp;
      vars::frmMessage.bSendRF = c.rf;
      vars::frmMessage.bSendTCP = c.tcp;
      std::unique_ptr<ReportDialog> d;
      if (kind == 0)
        d = std::make_unique<frmStatus>(w->Reports(), c.links);
      else
        d = std::make_unique<frmMessage>(w->Reports(), c.links);
      SCOPED_TRACE(QString("%1 rf %2 tcp %3").arg(d->metaObject()->className()).arg(c.rf).arg(c.tcp).toStdString());
      const QString why = QString::fromLatin1(c.why);
      QAction* send = d->ToolbarButton("Send");
      EXPECT_EQ(send->isEnabled(), why.isEmpty());
      EXPECT_EQ(d->OK->isEnabled(), why.isEmpty());
      // A disabled Send carries its reason on a second line of the tooltip, as its status tip and
      // in lblSendState. An enabled one has the plain tooltip "Send" and no reason.
      EXPECT_EQ(send->toolTip(), why.isEmpty() ? QString("Send") : "Send\n" + why);
      EXPECT_EQ(send->statusTip(), why);
      EXPECT_EQ(d->lblSendState->text(), why);
    }
  }
  // ticking a box enables Send and the reason goes
  frmStatus status(w->Reports(), LinkFlags{false, true, true});
  // Changing the ticks after construction updates the reason at once, with no Send pressed.
  status.chkRF->setChecked(false);
  status.chkTCP->setChecked(false);
  EXPECT_EQ(status.lblSendState->text(), "Tick RF or TCP");
  status.chkTCP->setChecked(true);
  EXPECT_TRUE(status.ToolbarButton("Send")->isEnabled());
  EXPECT_TRUE(status.lblSendState->text().isEmpty());
  EXPECT_EQ(status.ToolbarButton("Send")->toolTip(), "Send");
}
