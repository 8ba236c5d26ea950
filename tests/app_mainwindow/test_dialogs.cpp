/*
 * Checks the link, load, region and about dialogs: the command words on each toolbar and room for
 * the caption at first size, the region each frmRegion button gives (1 for the US and Canada keys,
 * 2 for the others, 1 when closed without a choice), and the about box's texts, version and width
 * over two openings. Modal runs are answered by a ModalAnswer built before exec(), whose timer
 * polls from inside the event loop that exec() runs.
 */
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "CommandWords.h"
#include "TestSupport.h"
#include "core/DialogVars.h"
#include "map/LinkState.h"
#include "links/GpsLink.h"
#include "links/WxLink.h"
#include "links/commDialog.h"
#include "shell/frmAbout.h"
#include "shell/frmImport.h"
#include "shell/frmRegion.h"
#include "links/frmTcp.h"
#include "shell/frmTrackList.h"

namespace {

// Each link and load dialog, shown at its first size, shows its commands as
// words beside pictures and its whole caption.
TEST(DialogCommands, LinkAndLoadDialogsShowTheirCommandWords) {
  // Cleared first so dialog state left by an earlier test does not carry into these sizes and
  // captions.
  vars::ResetDialogVars();
  struct Case {
    QDialog* dialog;
    QToolBar* bar;
    QStringList words;
  };
  LinkState links;
  commDialog tnc(links, nullptr);
  frmImport load(nullptr);
  frmTcp server(nullptr);
  frmGps gps(links, nullptr);
  frmWx wx(nullptr);
  frmTrackList track(nullptr);
  const QStringList connect = {"Connect", "Cancel"};
  // The dialogs are built before the loop so each Case can point at its own toolbar;
  // Connect/Cancel is shared by the four link dialogs.
  for (const Case& c : {Case{&tnc, tnc.Toolbar1, connect}, Case{&load, load.Toolbar1, {"Load", "Cancel"}},
                        Case{&server, server.Toolbar1, connect}, Case{&gps, gps.Toolbar1, connect},
                        Case{&wx, wx.Toolbar1, connect},
                        Case{&track, track.Toolbar1, {"Track", "Cancel"}}}) {
    c.dialog->show();
    // Lets the show and the toolbar's layout take effect before the words and the width are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(WordsBesidePictures(c.bar), c.words) << c.dialog->windowTitle().toStdString();
    // Room for the whole caption next to the title bar's icon and buttons.
    EXPECT_GE(c.dialog->width(), c.dialog->fontMetrics().horizontalAdvance(c.dialog->windowTitle()) + 150)
        << c.dialog->windowTitle().toStdString();
    // Hidden again so each dialog is measured on its own; the objects live until the test ends.
    c.dialog->hide();
  }
}

TEST(frmRegion, EachButtonGivesItsRegionAndCloses) {
  for (const QString& key : frmRegion::ButtonKeys()) {
    frmRegion dlg;
    EXPECT_EQ(dlg.selectedRegion, 1);
    // Must exist before exec(): its timer only fires from the loop exec() runs, and the click on
    // this round's button is what ends that loop.
    ModalAnswer answer([key](QWidget* w) {
      static_cast<frmRegion*>(w)->tbRegionButtons.value(key)->click();
    });
    dlg.exec();
    ASSERT_TRUE(answer.Answered()) << key.toStdString();
    // Worked case: key "US" expects 1, key "Netherlands" expects 2.
    const int expected = (key == "US" || key == "Canada") ? 1 : 2;
    EXPECT_EQ(dlg.selectedRegion, expected) << key.toStdString();
  }
}

TEST(frmRegion, ClosingWithoutAChoiceGivesNorthAmerica) {
  frmRegion dlg;
  // Closed without a button, so selectedRegion must keep the 1 it started with.
  ModalAnswer answer([](QWidget* w) { w->close(); });
  dlg.exec();
  EXPECT_TRUE(answer.Answered());
  EXPECT_EQ(dlg.selectedRegion, 1);
}

TEST(frmRegion, TextsAndLabels) {
  frmRegion dlg;
  EXPECT_EQ(dlg.windowTitle(), "Region");
  EXPECT_EQ(dlg.lblRegion->text(),
            "Please select your map region. Kestrova draws its own map of the region you "
            "choose. You can change the region setting inside Kestrova as well.");
  EXPECT_EQ(dlg.tbRegionButtons.size(), 12);
  EXPECT_EQ(dlg.tbRegionButtons.value("US")->text(), "United States");
  EXPECT_EQ(dlg.tbRegionButtons.value("UK")->text(), "United Kingdom");
  EXPECT_EQ(dlg.tbRegionButtons.value("Netherlands")->text(), "Netherlands");
}

TEST(frmAbout, ShowsTitleAndFullVersionEveryTime) {
  const QString version = QStringLiteral("4.4.0");
  // A fresh frmAbout in each of two rounds, so the title and the full version must also show on a
  // second opening.
  for (int round = 0; round < 2; ++round) {
    frmAbout about;
    EXPECT_EQ(about.windowTitle(), "About Kestrova");
    EXPECT_EQ(about.lblTitle->text(), "Kestrova");
    EXPECT_EQ(about.lblVersion->text(), version);
    EXPECT_EQ(about.lblVersion->text().count('.'), 2);  // a revision of 0 still shows
    EXPECT_EQ(about.cmdOK->text(), "OK");
    EXPECT_FALSE(about.picIcon->pixmap().isNull());
    // Room for the whole caption next to the title bar's icon and buttons.
    int width = 0;
    ModalAnswer answer([&width](QWidget* w) {
      // Read while the dialog runs under exec(), when it has its shown size; the OK click then
      // ends exec() with Accepted.
      width = w->width();
      static_cast<frmAbout*>(w)->cmdOK->click();
    });
    EXPECT_EQ(about.exec(), QDialog::Accepted);
    EXPECT_GE(width, about.fontMetrics().horizontalAdvance(about.windowTitle()) + 150);
    EXPECT_TRUE(answer.Answered());
  }
}

}  // namespace
