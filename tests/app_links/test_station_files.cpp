// Station files replayed through the real engine on the private bus, the
// track commands on what they leave on the map, and Operator Info.
#include <MapControl.h>

#include <QAbstractButton>
#include <QAction>
#include <QFileDialog>
#include <QMenu>
#include <QTreeWidget>
#include <QLineEdit>
#include <QProgressBar>
#include <QThreadPool>
#include <QWebEngineView>

#include "LinksFixture.h"
#include "map/MapPushpins.h"
#include "shell/frmImport.h"
#include "stations/StationFileLoader.h"
#include "stations/StationKeys.h"

namespace {

using applinks::Serve;
using applinks::WaitFor;

// Builds one position report line for the call at the given latitude, with the longitude and the
// two symbol characters fixed. The degrees are always 49, so lat must lie in [49, 50) for the
// minutes to fit. For example, lat 49.02 gives 1.2 minutes, printed as "1.20" and padded to
// "01.20", so the field reads 4901.20N. Lat 49.5 gives 30.00, which needs no padding.
QByteArray Position(const char* call, double lat, const char* comment = "moving") {
  // Latitude as ddmm.mmN near 49 degrees, longitude fixed.
  const double minutes = (lat - 49.0) * 60.0;
  return QByteArray(call) + ">APRS,WIDE1-1:!49" +
         QByteArray::number(minutes, 'f', 2).rightJustified(5, '0') + "N/07201.75W>" + comment;
}

// Fixture that drives station-file loads through the main window on the private bus. Its helpers
// load through the menus and look up tree nodes and the map.
class StationFilesTest : public applinks::MainWindowOnBus {
 protected:
  void SetUp() override {
    MainWindowOnBus::SetUp();
    // Stored before each test calls Load(), so the window starts with N0TRK and K1LOW tracked on
    // the file side. The breadcrumb test depends on both.
    Store("TrackedFLStations", "N0TRK K1LOW");
  }

  // Each call overwrites the same stations.txt in the program folder and returns its full path.
  QString WriteStationFile(const QByteArray& bytes) {
    WriteProgramFile("stations.txt", bytes);
    return ProgramFile("stations.txt");
  }

  // File > Load Stations through the file dialog and the options dialog.
  void LoadThroughMenu(const QString& path, const QString& delay) {
    // The answer for the options dialog is registered inside the file-dialog answer and before
    // accept(), so it is already waiting when accepting the file dialog brings up the options
    // dialog. The delay text is the pause between lines in milliseconds, which the slow-load test
    // relies on.
    AnswerNextModal([this, path, delay](QWidget* dialog) {
      auto* files = qobject_cast<QFileDialog*>(dialog);
      ASSERT_NE(files, nullptr);
      AnswerNextModal([delay](QWidget* options) {
        auto* d = qobject_cast<frmImport*>(options);
        ASSERT_NE(d, nullptr);
        d->txtDelay->setText(delay);
        d->HandleCommand("Load");
      });
      files->selectFile(path);
      static_cast<QDialog*>(files)->accept();
    });
    // Triggering the menu opens the file dialog, which sets both queued answers off in turn.
    w->mnuImportStations->trigger();
  }

  // A load counts as finished only when the loading flag is down and the progress bar is hidden as
  // well.
  bool Loaded() { return !w->FileLoading && w->pbProgress->isHidden(); }
  // The returned item is false when no node has the key, which the absence checks use.
  StationTreeItem Node(const QString& key) { return w->tvStationList->Node(key); }
  void Select(const QString& key) { w->tvStationList->setCurrentItem(Node(key)); }
  mapctl::MapDocument& Map() { return w->mpCtrl->map(); }
};

TEST_F(StationFilesTest, TrackedStationLeavesBreadcrumbsThatTheTrackCommandsShowHideAndRemove) {
  Load();
  QByteArray file;
  // These are five fixes for the tracked station: the first four become breadcrumbs and the fifth
  // becomes the live pushpin.
  const double lats[] = {49.00, 49.01, 49.02, 49.03, 49.04};
  for (int i = 0; i < 5; ++i) {
    file += Position("N0TRK", lats[i]) + "\r\n";
    // A different station goes between each pair of N0TRK lines (K1OTH-0 to K1OTH-4, all at one
    // spot), so the tracked fixes are not back to back.
    file += Position(QByteArray("K1OTH-" + QByteArray::number(i)).constData(), 49.5) + "\r\n";
  }
  // An object report: its node is named after the object, OBJNAME, not after the sender, N0OBJ.
  file += "N0OBJ>APRS:;OBJNAME  *092345z4903.50N/07201.75W>an object\r\n";
  // This line is no packet, and the load must go on past it.
  file += "N0BAD>APRS:this is no packet\r\n";
  // There is a NUL byte inside the line; the checks below expect no N0NUL node.
  file += QByteArray("N0NUL>APRS:!4903.50N/07201.75W>nul") + '\0' + "here\r\n";
  // A 400-character comment makes an overlong line, which must leave no LONG1 node.
  file += Position("LONG1", 49.2, QByteArray(400, 'x').constData()) + "\r\n";
  // A lower-case call with leading and trailing blanks. Its two reports, matched to the tracked
  // K1LOW, give the one breadcrumb the case table expects.
  file += "   " + Position("k1low", 49.1) + "  \r\n" + Position("k1low", 49.2) + "\r\n";
  // Delay 0, so the file runs straight through.
  LoadThroughMenu(WriteStationFile(file), "0");
  ASSERT_TRUE(WaitFor([&] { return Loaded(); }));

  ASSERT_TRUE(Node("FL"));
  EXPECT_TRUE(Node(StationNodeKey("FLPositions", "OBJNAME")));
  EXPECT_TRUE(Node(StationNodeKey("FLPositions", "K1OTH-4")));
  EXPECT_FALSE(Node(StationNodeKey("FLPositions", "N0NUL")));
  EXPECT_FALSE(Node(StationNodeKey("FLPositions", "LONG1")));
  EXPECT_FALSE(w->pbProgress->isVisible());
  EXPECT_FALSE(w->txtPacket->isHidden());

  // Five fixes leave four breadcrumbs and four lines, one per step. Crumb i sits at lats[i] for i
  // from 0 to 3, named with a trailing '*'. Each line has an arrow at its end only.
  const QList<mapctl::Pushpin> crumbs = w->stores.TrackPins()["FL"].value("N0TRK");
  const QList<mapctl::Shape> lines = w->stores.TrackLines()["FL"].value("N0TRK");
  ASSERT_EQ(crumbs.size(), 4);
  ASSERT_EQ(lines.size(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(crumbs[i].name(), "N0TRK(f)*");
    EXPECT_NEAR(crumbs[i].location().latitude(), lats[i], 1e-4);
    EXPECT_TRUE(lines[i].lineFormat().endArrow);
    EXPECT_FALSE(lines[i].lineFormat().beginArrow);
  }
  // The live pushpin, named without the '*', sits at the last fix, lats[4] = 49.04.
  const mapctl::Pushpin live = Map().findPushpin("N0TRK(f)");
  ASSERT_TRUE(live);
  EXPECT_NEAR(live.location().latitude(), lats[4], 1e-4);

  struct Case {
    const char* node;
    const char* key;
    int crumbs;
  } cases[] = {{"N0TRK", "N0TRK", 4}, {"k1low", "K1LOW", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node);
    Select(StationNodeKey("FLPositions", c.node));
    ASSERT_EQ(w->stores.TrackPins()["FL"].value(c.key).size(), c.crumbs);
    // Hiding clears the visible flag, takes the label off every crumb and makes every line
    // invisible with weight 0. Showing brings back the labels and visible, end-arrowed lines.
    w->mnuHideStationTrack->trigger();
    EXPECT_FALSE(TrackVisible.FL.Item(c.key));
    for (const mapctl::Pushpin& p : w->stores.TrackPins()["FL"].value(c.key))
      EXPECT_EQ(p.nameLabel(), 0);
    for (const mapctl::Shape& l : w->stores.TrackLines()["FL"].value(c.key)) {
      EXPECT_FALSE(l.lineFormat().visible);
      EXPECT_EQ(l.lineFormat().weight, 0);
    }
    w->mnuShowStationTrack->trigger();
    EXPECT_TRUE(TrackVisible.FL.Item(c.key));
    for (const mapctl::Pushpin& p : w->stores.TrackPins()["FL"].value(c.key))
      EXPECT_EQ(p.nameLabel(), 1);
    for (const mapctl::Shape& l : w->stores.TrackLines()["FL"].value(c.key)) {
      EXPECT_TRUE(l.lineFormat().visible);
      EXPECT_TRUE(l.lineFormat().endArrow);
    }
    // The removal asks for confirmation first, so the answer is registered before the menu fires.
    // After Yes, the crumbs leave the stores and the map but the live pushpin stays, so the count
    // drops by exactly the crumb count.
    const int before = Map().pushpinCount();
    ModalAnswer* ask = AnswerNextModal([](QWidget* box) {
      qobject_cast<QMessageBox*>(box)->button(QMessageBox::Yes)->click();
    });
    w->mnuRemoveTrack->trigger();
    EXPECT_EQ(ask->Text(), QString("Are you sure you want to remove track for ") + c.key + "?");
    EXPECT_FALSE(w->stores.TrackPins()["FL"].contains(c.key));
    EXPECT_FALSE(w->stores.TrackLines()["FL"].contains(c.key));
    EXPECT_EQ(Map().pushpinCount(), before - c.crumbs);
  }
}

TEST_F(StationFilesTest, SlowLoadStopsFromTheFileMenuAndKeepsWhatItRead) {
  Load();
  QByteArray file;
  for (int i = 0; i < 40; ++i)
    file += Position(QByteArray("K2S-" + QByteArray::number(i)).constData(), 49.5) + "\r\n";
  // At 150 ms per line, forty lines take about six seconds, so the stop below lands mid-file.
  LoadThroughMenu(WriteStationFile(file), "150");
  // Seeing the second station proves the load is running and has fed more than one line.
  ASSERT_TRUE(WaitFor([&] { return bool(Node(StationNodeKey("FLPositions", "K2S-1"))); }));
  // The load command is relabelled only when the File menu is about to show, so the signal is
  // emitted before each text check.
  emit w->mnuFile->aboutToShow();
  EXPECT_EQ(w->mnuImportStations->text(), "Stop File Loa&ding");
  w->mnuImportStations->trigger();
  EXPECT_FALSE(w->FileLoading);
  EXPECT_TRUE(w->pbProgress->isHidden());
  const int kept = Node("FLPositions").childCount();
  // A stopped load leaves no sign that it is over: the time of a few of its
  // ticks (150 ms apart) for one that went on to show.
  Serve(400);
  EXPECT_EQ(Node("FLPositions").childCount(), kept);
  // Fewer than forty stations shows the stop came before the end. K2S-0 stays both in the tree and
  // in the records.
  EXPECT_LT(kept, 40);
  EXPECT_TRUE(Node(StationNodeKey("FLPositions", "K2S-0")));
  EXPECT_NE(FindStation(w->stores.Stations(), "FL", "K2S-0"), nullptr);
  emit w->mnuFile->aboutToShow();
  EXPECT_EQ(w->mnuImportStations->text(), "Loa&d Stations...");

  // Unloading while a load runs stops it and takes the root, pushpins and
  // records away.
  vars::frmImport.bFLAdd = true;
  // This goes straight to the loader and skips both dialogs. The delay is whatever
  // vars::frmImport.iFLDelay holds.
  w->LoadStationFile(WriteStationFile(file));
  ASSERT_TRUE(WaitFor([&] { return bool(Map().findPushpin("K2S-1(f)")); }));
  // The unload acts on the selected root, and its confirmation is answered Yes.
  Select("FL");
  AnswerNextModal([](QWidget* box) {
    qobject_cast<QMessageBox*>(box)->button(QMessageBox::Yes)->click();
  });
  w->mnuUnloadFolder->trigger();
  // The unload ends the running load as well: the flag goes down, the loader stops, and the root,
  // pushpins and records are gone.
  EXPECT_FALSE(w->FileLoading);
  EXPECT_FALSE(w->fileLoader->Running());
  EXPECT_FALSE(Node("FL"));
  EXPECT_FALSE(Map().findPushpin("K2S-0(f)"));
  EXPECT_FALSE(Map().findPushpin("K2S-1(f)"));
  EXPECT_EQ(FindStation(w->stores.Stations(), "FL", "K2S-0"), nullptr);
  Serve(300);  // as above
  EXPECT_FALSE(Node("FL"));

  // A second load while one runs stops the first; the root is built again.
  w->LoadStationFile(WriteStationFile(file));
  // The first load must still be running when the second starts, or the handover would go
  // untested.
  ASSERT_TRUE(w->FileLoading);
  // Only the second load runs without delay, so it finishes quickly.
  vars::frmImport.iFLDelay = 0;
  w->LoadStationFile(WriteStationFile(Position("K3ONE", 49.5) + "\r\n"));
  ASSERT_TRUE(WaitFor([&] { return Loaded(); }));
  EXPECT_TRUE(Node(StationNodeKey("FLPositions", "K3ONE")));
}

TEST_F(StationFilesTest, FastLoadDeliversEveryLineInOrderAndStopsOnCommand) {
  Load();
  QStringList got;
  // Every line the loader hands on is recorded here, so its order and count can be compared with
  // what was written.
  w->fileLoader->Events().Targets().rawData = [&got](const QString& line) { got << line; };
  // Builds n lines for the calls prefix0 to prefix(n-1) and appends each one, as text, to lines,
  // so the expected list matches the file exactly.
  auto file = [](const char* prefix, int n, QStringList& lines) {
    QByteArray bytes;
    for (int i = 0; i < n; ++i) {
      const QByteArray line =
          Position(QByteArray(prefix + QByteArray::number(i)).constData(), 49.0 + i % 50 * 0.01);
      lines << QString::fromLatin1(line);
      bytes += line + "\r\n";
    }
    return bytes;
  };
  QStringList want;
  vars::frmImport.iFLDelay = 0;
  w->LoadStationFile(WriteStationFile(file("K6F-", 3000, want)));
  // Three thousand lines get a 60-second limit. All of them must be reported as fed and delivered
  // in file order.
  ASSERT_TRUE(WaitFor([&] { return Loaded(); }, 60000));
  EXPECT_EQ(w->fileLoader->LinesFed(), 3000);
  ASSERT_EQ(got.size(), want.size());
  EXPECT_EQ(got, want);
  EXPECT_TRUE(Node(StationNodeKey("FLPositions", "K6F-2999")));

  // At delay 0 too the stop command ends the load: nothing comes after it,
  // and what came is the file's beginning, in order.
  got.clear();
  want.clear();
  // Forty thousand lines keep the load running well past the point where it is stopped, after more
  // than 200 have arrived.
  w->LoadStationFile(WriteStationFile(file("K7S-", 40000, want)));
  ASSERT_TRUE(WaitFor([&] { return got.size() > 200; }));
  ASSERT_TRUE(w->FileLoading);
  w->mnuImportStations->trigger();
  EXPECT_FALSE(w->FileLoading);
  EXPECT_FALSE(w->fileLoader->Running());
  const qsizetype stopped = got.size();
  // A stopped load leaves no sign that it is over: a while for one that went
  // on to show.
  Serve(300);
  EXPECT_EQ(got.size(), stopped);
  EXPECT_LT(got.size(), want.size());
  // What arrived must be an exact prefix of the file, with no line skipped, repeated or reordered.
  EXPECT_EQ(got, want.mid(0, got.size()));

  // Stopped before its file has been read, a load feeds none of it, also
  // when the next load has started by then.
  QStringList dropped;
  // Written to its own file so that the next load's rewrite of stations.txt cannot change what
  // this load reads. Its lines go into a list that is never compared.
  WriteProgramFile("first.txt", file("K8R-", 100, dropped));
  w->LoadStationFile(ProgramFile("first.txt"));
  ASSERT_TRUE(w->FileLoading);
  // Stopped at once, before its file has been read.
  w->mnuImportStations->trigger();
  EXPECT_FALSE(w->FileLoading);
  got.clear();
  want.clear();
  w->LoadStationFile(WriteStationFile(file("K9N-", 50, want)));
  ASSERT_TRUE(WaitFor([&] { return Loaded(); }));
  // the stopped load's file has been read and handed back by now
  ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(30000));
  ASSERT_TRUE(ktest::ServePending());
  EXPECT_EQ(got, want);
}

TEST_F(StationFilesTest, OneLineFileLoadsAndFailuresAndCancelsAreClear) {
  Load();
  std::vector<ModalAnswer*> boxes;
  // A one-line file: loaded, no message.
  vars::frmImport.iFLDelay = 0;
  // The only line has no line end after it, yet it must still be fed, exactly once.
  w->LoadStationFile(WriteStationFile(Position("K4ONE", 49.5)));
  ASSERT_TRUE(WaitFor([&] { return Loaded(); }));
  EXPECT_TRUE(Node(StationNodeKey("FLPositions", "K4ONE")));
  EXPECT_EQ(w->fileLoader->LinesFed(), 1);

  // A file that cannot be read.
  ModalAnswer* failed = AnswerNextModal([](QWidget* box) { qobject_cast<QMessageBox*>(box)->accept(); });
  // A path that does not exist: the answer registered above accepts the error box, and the loading
  // flag stays down.
  w->LoadStationFile(ProgramFile("missing.txt"));
  ASSERT_TRUE(WaitFor([&] { return failed->Answered(); }));
  EXPECT_EQ(failed->Text(), "Stations load failed!");
  EXPECT_FALSE(w->FileLoading);

  // The file dialog's close box, then the options dialog's close box.
  const QString path = WriteStationFile(Position("K5NOT", 49.5));
  // The file dialog is closed, not accepted.
  AnswerNextModal([](QWidget* dialog) { dialog->close(); });
  w->mnuImportStations->trigger();
  // This time a file is chosen but the options dialog is closed. That leaves iFLDelay at -1 and
  // loads nothing.
  AnswerNextModal([this, path](QWidget* dialog) {
    AnswerNextModal([](QWidget* options) { options->close(); });
    qobject_cast<QFileDialog*>(dialog)->selectFile(path);
    static_cast<QDialog*>(dialog)->accept();
  });
  w->mnuImportStations->trigger();
  EXPECT_EQ(vars::frmImport.iFLDelay, -1);
  // Pending events are served first, so a load that had been queued would already have shown its
  // node.
  ASSERT_TRUE(ktest::ServePending());
  EXPECT_FALSE(Node(StationNodeKey("FLPositions", "K5NOT")));
  EXPECT_FALSE(w->FileLoading);
}

TEST_F(StationFilesTest, OperatorInfoOpensTheLookupPageForTheCallWithoutItsSsid) {
  // The lookup base; a station's page is this URL with the call appended.
  Store("CallSignLookupUrl", "http://127.0.0.1:9/info/a/");
  Load();
  // Two nodes are put straight into the tree: a position station with an SSID and an unknown raw
  // line.
  w->tvStationList->SetTreeNode("RFPositions", StationNodeKey("RFPositions", "N0CALL-9"), "N0CALL-9", "");
  w->tvStationList->SetTreeNode("RFUnknown", StationNodeKey("RFUnknown", "N0X>APRS:junk"), "N0X>APRS:junk", "");
  Select(StationNodeKey("RFUnknown", "N0X>APRS:junk"));
  // On an unknown line, neither Operator Info nor Start Track does anything. The web view stays
  // hidden and no RF station becomes tracked.
  w->mnuInfo->trigger();
  EXPECT_TRUE(w->webCtrl->isHidden());
  w->mnuStartTrack->trigger();
  EXPECT_EQ(TrackedStations.RF.Count(), 0);

  Select(StationNodeKey("RFPositions", "N0CALL-9"));
  w->mnuInfo->trigger();
  // N0CALL-9 is looked up as N0CALL, because the SSID is cut off before the call is appended to
  // the base.
  EXPECT_EQ(w->webCtrl->url().toString(), "http://127.0.0.1:9/info/a/N0CALL");
  EXPECT_FALSE(w->webCtrl->isHidden());
  // The web view takes the place of the map and the message list, and both View menu checks are
  // cleared.
  EXPECT_TRUE(w->mpCtrl->isHidden());
  EXPECT_TRUE(w->lists.lvMessageList()->isHidden());
  EXPECT_FALSE(w->mnuViewMap->isChecked());
  EXPECT_FALSE(w->mnuViewMessages->isChecked());
}

}  // namespace
