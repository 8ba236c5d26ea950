// Station-list pieces without the engine: the lines of a station file, the
// lookup address, the track list and file options dialogs.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include "UnitSupport.h"
#include "core/DialogVars.h"
#include "core/Settings.h"
#include "shell/frmImport.h"
#include "shell/frmTrackList.h"
#include "stations/CallSignLookup.h"
#include "stations/StationFileLoader.h"

#include <gtest/gtest.h>

namespace {

// Dialogs read these globals when built and write them on commit, so each test starts and ends
// with them empty.
void ResetTables() {
  for (auto* t : {&TrackedStations.RF, &TrackedStations.TCP, &TrackedStations.FL}) t->RemoveAll();
  for (auto* t : {&TrackVisible.RF, &TrackVisible.TCP, &TrackVisible.FL}) t->RemoveAll();
  AppSettings.RemoveAll();
  vars::ResetDialogVars();
}

// Lines split at CR LF or LF and are trimmed, and blank lines are dropped. A line holding a NUL is
// dropped whole, so neither half of "two" appears.
TEST(StationFileLines, EmptyNulAndBlankLinesDropSpacesTrimmed) {
  QString withNul = QStringLiteral("  A>B:one  \r\n\r\nA>B:t");
  withNul += QChar(0);
  withNul += QStringLiteral("wo\r\n   \r\nA>B:three\nA>B:four\r\n");
  EXPECT_EQ(StationFileLines(withNul), (QStringList{"A>B:one", "A>B:three", "A>B:four"}));
  EXPECT_TRUE(StationFileLines(QString()).isEmpty());
}

// The limit is counted in UTF-8 bytes: 389 fit and 390 do not. é takes two bytes, so 194 (388) fit
// and 195 (390) do not; € takes three, so 129 (387) fit and 130 (390) do not.
TEST(StationFileLines, LinesLongerThanTheEngineTakesAreNotFed) {
  struct Case {
    QString line;
    bool fits;
  } cases[] = {
      {QString(389, 'x'), true},
      {QString(390, 'x'), false},
      {QString(194, QChar(0xE9)), true},    // 388 bytes
      {QString(195, QChar(0xE9)), false},   // 390 bytes
      {QString(129, QChar(0x20AC)), true},  // 387 bytes
      {QString(130, QChar(0x20AC)), false},
  };
  for (const Case& c : cases) EXPECT_EQ(FitsEngineLine(c.line), c.fits) << c.line.size();
}

// LookupCall drops everything from the dash on. The call is percent-encoded, so a space, /, ?, #
// or & stays inside the last path piece or query value. The file and javascript bases and the
// empty one give way to the same base as the first rows.
TEST(CallSignLookup, CallBeforeTheDashPercentEncodedOnAWebAddress) {
  struct Case {
    const char* base;
    const char* text;
    const char* url;
  } cases[] = {
      {"https://aprs.fi/info/a/", "N0CALL-9", "https://aprs.fi/info/a/N0CALL"},
      {"https://aprs.fi/info/a/", "OBJ NAME", "https://aprs.fi/info/a/OBJ%20NAME"},
      {"https://aprs.fi/info/a/", "A/B?c#d&e", "https://aprs.fi/info/a/A%2FB%3Fc%23d%26e"},
      {"http://127.0.0.1:9/q?call=", "K1ABC", "http://127.0.0.1:9/q?call=K1ABC"},
      {"file:///etc/", "K1ABC", "https://aprs.fi/info/a/K1ABC"},
      {"javascript:alert(1)//", "K1ABC", "https://aprs.fi/info/a/K1ABC"},
      {"", "K1ABC", "https://aprs.fi/info/a/K1ABC"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CallSignLookupUrl(c.base, LookupCall(c.text)).toString(QUrl::FullyEncoded),
              QLatin1String(c.url))
        << c.base << " " << c.text;
}

class StationListDialogs : public testing::Test {
 protected:
  void SetUp() override { ResetTables(); }
  void TearDown() override { ResetTables(); }
};

// The dialog loads the TCP list and the size and style settings into its controls, and Cancel
// writes nothing back. Track stores each call once, upper-cased, and writes the switches and the
// browsed wave file. A reopened dialog shows the list joined with single spaces.
TEST_F(StationListDialogs, TrackListEntersEachCallOnceAndCancelChangesNothing) {
  TrackedStations.TCP.Set("OLD", "OLD");
  AppSettings.Set("TrackLineSize", "3");
  AppSettings.Set("TrackLineStyle", "2");
  AppSettings.Set("PlayTrack", "False");
  {
    frmTrackList d(nullptr);
    EXPECT_EQ(d.txtTcpTrackList->text(), "OLD");
    EXPECT_EQ(d.cboTLSize->currentIndex(), 3);
    EXPECT_EQ(d.cboTLStyle->currentIndex(), 2);
    d.txtRfTrackList->setText("k1abc  K1ABC -");
    d.txtTcpTrackList->setText("");
    d.cboTLStyle->setCurrentIndex(0);
    d.HandleCommand("Cancel");
  }
  EXPECT_EQ(TrackedStations.RF.Count(), 0);
  EXPECT_EQ(AppSettings.Item("TrackLineStyle"), "2");
  {
    frmTrackList d(nullptr);
    d.txtRfTrackList->setText(" k1abc  K1ABC n0x");
    d.txtTcpTrackList->setText("");
    d.chkTrackLine->setChecked(true);
    d.chkPlayWave->setChecked(true);
    // This replaces the file chooser, so cmdBrowse_Click gets a path without a user.
    d.ChooseWaveFile = [](QWidget*) { return QStringLiteral("/tmp/beep.wav"); };
    d.cmdBrowse_Click();
    d.HandleCommand("Track");
  }
  EXPECT_EQ(TrackedStations.RF.Keys(), (QStringList{"K1ABC", "N0X"}));
  EXPECT_EQ(TrackedStations.TCP.Count(), 0);
  EXPECT_TRUE(vars::frmMain.bShowTrackLine);
  EXPECT_EQ(AppSettings.Item("TrackLineSize"), "3");
  EXPECT_EQ(AppSettings.Item("PlayTrack"), "True");
  EXPECT_EQ(AppSettings.Item("TrackWaveFile"), "/tmp/beep.wav");
  frmTrackList again(nullptr);
  EXPECT_EQ(again.txtRfTrackList->text(), "K1ABC N0X");
}

TEST_F(StationListDialogs, FileOptionsLoadCancelAndBadDelay) {
  // A stored delay of -1 shows as "0". Load stores 250 and the Add box, and each bad delay brings
  // the message, clears the box and keeps 250. Closing with reject() leaves iFLDelay at -1 again.
  vars::frmImport.iFLDelay = -1;
  vars::frmImport.bFLShow = true;
  {
    frmImport d(nullptr);
    EXPECT_EQ(d.txtDelay->text(), "0");
    EXPECT_TRUE(d.chkShow->isChecked());
    d.txtDelay->setText("250");
    d.chkAdd->setChecked(true);
    d.HandleCommand("Load");
  }
  EXPECT_EQ(vars::frmImport.iFLDelay, 250);
  EXPECT_TRUE(vars::frmImport.bFLAdd);
  for (const char* bad : {"-5", "abc", "40000"}) {
    // MessageBoxes records the text of each box instead of showing it.
    MessageBoxes boxes;
    frmImport d(nullptr);
    d.txtDelay->setText(bad);
    d.HandleCommand("Load");
    EXPECT_EQ(boxes.Last(), "Enter a non negative number for delay!") << bad;
    EXPECT_EQ(d.txtDelay->text(), "");
    EXPECT_EQ(vars::frmImport.iFLDelay, 250);
  }
  frmImport d(nullptr);
  d.reject();  // the close box and Escape
  EXPECT_EQ(vars::frmImport.iFLDelay, -1);
}

}  // namespace
