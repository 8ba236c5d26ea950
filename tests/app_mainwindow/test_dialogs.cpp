#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "CommandWords.h"
#include "TestSupport.h"
#include "shell/DialogVars.h"
#include "shell/commDialog.h"
#include "shell/frmAbout.h"
#include "shell/frmImport.h"
#include "shell/frmRegion.h"
#include "shell/frmTcp.h"

namespace {

// Each link and load dialog shows its commands as words beside pictures.
TEST(DialogCommands, LinkAndLoadDialogsShowTheirCommandWords) {
  vars::ResetDialogVars();
  commDialog tnc(nullptr);
  frmImport load(nullptr);
  frmTcp server(nullptr);
  EXPECT_EQ(WordsBesidePictures(tnc.Toolbar1), QStringList({"Connect", "Cancel"}));
  EXPECT_EQ(WordsBesidePictures(load.Toolbar1), QStringList({"Load", "Cancel"}));
  EXPECT_EQ(WordsBesidePictures(server.Toolbar1), QStringList({"Connect", "Cancel"}));
}

TEST(frmRegion, EachButtonGivesItsRegionAndCloses) {
  for (const QString& key : frmRegion::ButtonKeys()) {
    frmRegion dlg;
    EXPECT_EQ(dlg.selectedRegion, 1);
    ModalAnswer answer([key](QWidget* w) {
      static_cast<frmRegion*>(w)->tbRegionButtons.value(key)->click();
    });
    dlg.exec();
    ASSERT_TRUE(answer.Answered()) << key.toStdString();
    const int expected = (key == "US" || key == "Canada") ? 1 : 2;
    EXPECT_EQ(dlg.selectedRegion, expected) << key.toStdString();
  }
}

TEST(frmRegion, ClosingWithoutAChoiceGivesNorthAmerica) {
  frmRegion dlg;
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
      width = w->width();
      static_cast<frmAbout*>(w)->cmdOK->click();
    });
    EXPECT_EQ(about.exec(), QDialog::Accepted);
    EXPECT_GE(width, about.fontMetrics().horizontalAdvance(about.windowTitle()) + 150);
    EXPECT_TRUE(answer.Answered());
  }
}

}  // namespace
