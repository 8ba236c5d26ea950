// The status bar in a narrow window: the clock panels stay readable; the
// link panels give way.
#include <QLabel>
#include <QTemporaryDir>

#include "TestSupport.h"
#include "core/Settings.h"
#include "core/SettingsStore.h"
#include "shell/frmMain.h"

namespace {

// The size is saved before the window is built and loaded; the width check confirms the 6500 twips
// took effect.
TEST(StatusBar, DateAndTimeFitInANarrowWindow) {
  QTemporaryDir dir;
  qputenv("KESTROVA_HOME", (dir.path() + "/program").toUtf8());
  UseSettingsStore(std::make_unique<SettingsStore>(dir.path() + "/Kestrova.ini"));
  CurrentSettingsStore().SaveSetting("Region", "1");
  CurrentSettingsStore().SaveSetting("MainWidth", "6500");
  CurrentSettingsStore().SaveSetting("MainHeight", "6500");
  // AppSettings is emptied before the window loads so no earlier test's values remain in it.
  AppSettings.RemoveAll();
  {
    frmMain w;
    w.Form_Load();
    w.show();
    // Text in panel 4 competes for width with the clock panels checked below.
    w.sbStatusBar->SetPanelText(4, "New Message");
    QCoreApplication::processEvents();
    ASSERT_EQ(w.frameGeometry().width(), TwipsToPixels(6500));
    const QRect bar = w.sbStatusBar->rect();
    // Panels 5 to 7 must each be visible, lie wholly inside the bar and be wide enough for their
    // whole text in the label's font.
    for (int panel : {5, 6, 7}) {
      const QLabel* p = w.sbStatusBar->Panel(panel);
      const QRect r = p->geometry();
      EXPECT_TRUE(p->isVisible()) << panel;
      EXPECT_TRUE(bar.contains(r)) << panel << ": " << r.x() << "+" << r.width();
      EXPECT_GE(p->contentsRect().width(), p->fontMetrics().horizontalAdvance(p->text()))
          << panel << ": " << p->text().toStdString();
    }
  }
  // The store is cleared only after the window's scope closes, so the window is destroyed while
  // the store still exists.
  UseSettingsStore(nullptr);
}

}  // namespace
