// Map files with the prompt to save changes, style, font, toolbars and region,
// the coordinates box under the pointer and the two View Position commands.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>

#include "ListFixture.h"
#include "core/FileFolders.h"
#include "core/Settings.h"
#include "map/MapDocuments.h"
#include "map/MapPushpins.h"
#include "stations/StationKeys.h"

namespace {

class MapDocumentsTest : public ListFixture {
 protected:
  // Answers the next file dialog with the path ("" cancels it).
  static std::unique_ptr<ModalAnswer> File(const QString& path) {
    return std::make_unique<ModalAnswer>(Choose(path));
  }
  void Change() { map().addPushpin(map().location(45, -93), "Changed"); }
  QString Path(const char* name) { return dir_.path() + "/" + name; }
};

TEST_F(MapDocumentsTest, SaveNewOpenRoundTrip) {
  Pos("TCP", "K1ABC", 45.0, -93.0);
  const QString path = Path("one.ptm");
  {
    auto file = File(path);
    w().mnuFileSave->trigger();  // no current file: Save As
    EXPECT_EQ(file->Title(), "Save As");
  }
  EXPECT_TRUE(QFile::exists(path));
  EXPECT_EQ(w().mapDoc.sMainMapFile(), path);
  EXPECT_EQ(w().windowTitle(), "Kestrova - " + path);
  EXPECT_TRUE(map().saved());

  w().mnuFileNew->trigger();  // saved: no question
  EXPECT_EQ(map().pushpinCount(), 0);
  EXPECT_EQ(w().windowTitle(), "Kestrova");
  EXPECT_EQ(w().mapDoc.sMainMapFile(), "");

  {
    auto file = File(path);
    w().mnuFileOpen->trigger();
    EXPECT_EQ(file->Title(), "Open");
  }
  EXPECT_FALSE(map().findPushpin(StationPushpinName("TCP", "K1ABC")).isNull());
  EXPECT_EQ(w().windowTitle(), "Kestrova - " + path);
}

TEST_F(MapDocumentsTest, FileDialogsStartInTheFolderLastUsed) {
  // Answers the next file dialog with the path and notes where it started.
  QString startedIn;
  auto answer = [&](const QString& path) {
    return std::make_unique<ModalAnswer>([&startedIn, path](QWidget* m) {
      if (auto* d = qobject_cast<QFileDialog*>(m)) startedIn = d->directory().absolutePath();
      Choose(path)(m);
    });
  };
  // Never the working folder: home when nothing was chosen.
  {
    auto file = answer("");
    w().ChooseStationFile();
  }
  EXPECT_EQ(startedIn, QDir::homePath());

  QDir(dir_.path()).mkdir("maps");
  const QString maps = dir_.path() + "/maps";
  {
    auto file = answer(maps + "/one.ptm");
    w().mnuFileSave->trigger();
  }
  ASSERT_TRUE(QFile::exists(maps + "/one.ptm"));
  {
    auto file = answer("");
    w().mnuFileOpen->trigger();
  }
  EXPECT_EQ(startedIn, maps);
  EXPECT_NE(StartFolder(FileKind::Stations), maps);  // each kind its own folder

  // A stored file setting of the kind gives the folder; a bare name does not.
  const QString wave = QString::fromUtf8(qgetenv("KESTROVA_HOME")) + "/beep.wav";
  QDir().mkpath(QFileInfo(wave).path());
  AppSettings.Set("WaveFile", "beep.wav");
  AppSettings.Set("TrackWaveFile", wave);
  EXPECT_EQ(StartFolder(FileKind::Wave), QFileInfo(wave).path());
}

TEST_F(MapDocumentsTest, SavePromptAnswers) {
  const QString path = Path("two.ptm");
  // Cancel: map, name and caption stay.
  Change();
  {
    auto answer = Answer(QMessageBox::Cancel);
    w().mnuFileNew->trigger();
    EXPECT_EQ(answer->Text(), "Do you want to save the current map?");
  }
  EXPECT_EQ(map().pushpinCount(), 1);
  EXPECT_FALSE(map().saved());
  // Yes, then Cancel in Save As: stops, the map stays unsaved.
  {
    ModalSequence answers({Press(QMessageBox::Yes), Choose("")});
    EXPECT_FALSE(w().mapDocuments->SaveMapIfChanged());
    EXPECT_EQ(answers.Handled(), 2);
  }
  EXPECT_FALSE(map().saved());
  EXPECT_EQ(map().pushpinCount(), 1);
  // Yes, then a name: saved, and the new map follows.
  {
    ModalSequence answers({Press(QMessageBox::Yes), Choose(path)});
    w().mnuFileNew->trigger();
    EXPECT_EQ(answers.Handled(), 2);
  }
  EXPECT_TRUE(QFile::exists(path));
  EXPECT_EQ(map().pushpinCount(), 0);
  // No: marked saved and goes on.
  Change();
  {
    auto answer = Answer(QMessageBox::No);
    EXPECT_TRUE(w().mapDocuments->SaveMapIfChanged());
  }
  EXPECT_TRUE(map().saved());
}

TEST_F(MapDocumentsTest, FailuresLoseNothing) {
  // A file that is not a map never becomes the current file.
  const QString bad = Path("bad.ptm");
  QFile f(bad);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("not a map");
  f.close();
  Change();
  map().setSaved(true);
  {
    ModalSequence answers({Choose(bad), Press(QMessageBox::Ok)});
    w().mnuFileOpen->trigger();
    ASSERT_EQ(answers.Handled(), 2);
    EXPECT_EQ(answers.Texts()[1], "The map file " + bad + " could not be opened.");
  }
  EXPECT_EQ(w().mapDoc.sMainMapFile(), "");
  EXPECT_EQ(map().pushpinCount(), 1);
  // A failing save to the current file says so and stops the prompt.
  w().mapDoc.SetMainMapFile(dir_.path() + "/no/such/folder/x.ptm");
  Change();
  {
    ModalSequence answers({Press(QMessageBox::Yes), Press(QMessageBox::Ok)});
    EXPECT_FALSE(w().mapDocuments->SaveMapIfChanged());
    ASSERT_EQ(answers.Handled(), 2);
    EXPECT_TRUE(answers.Texts()[1].startsWith("The map could not be saved to "));
  }
  EXPECT_FALSE(map().saved());
}

TEST_F(MapDocumentsTest, StyleFontToolbarsAndRegion) {
  const struct {
    QAction* item;
    int style, font;
  } cases[] = {{w().mnuTerrainMap, 3, -1}, {w().mnuPoliticalMap, 4, -1}, {w().mnuFontSmallest, -1, 4},
               {w().mnuFontLarger, -1, 1}};
  for (const auto& c : cases) {
    c.item->trigger();
    if (c.style >= 0) {
      EXPECT_EQ(map().style(), c.style);
    }
    if (c.font >= 0) {
      EXPECT_EQ(map().labelFont(), c.font);
    }
    EXPECT_TRUE(c.item->isChecked());
  }
  const bool drawing = w().mpCtrl->toolbarVisible(mapctl::kToolbarDrawing);
  w().mnuDrawingToolbar->trigger();
  EXPECT_NE(w().mpCtrl->toolbarVisible(mapctl::kToolbarDrawing), drawing);
  EXPECT_EQ(w().mnuDrawingToolbar->isChecked(), !drawing);

  // Region: the same region only stores the setting; the other makes a new map.
  map().setSaved(true);
  w().mnuRegionNorthAmerica->trigger();
  EXPECT_EQ(GetSetting("Region", ""), "1");
  w().mnuRegionEurope->trigger();
  EXPECT_EQ(GetSetting("Region", ""), "2");
  EXPECT_EQ(w().mpCtrl->region(), 2);
  EXPECT_EQ(w().mapDoc.lMapRegion(), 2);
  EXPECT_TRUE(w().mnuRegionEurope->isChecked());
  EXPECT_FALSE(w().mnuRegionNorthAmerica->isChecked());
  EXPECT_NE(w().mpCtrl->toolbarVisible(mapctl::kToolbarDrawing), drawing);
}

TEST_F(MapDocumentsTest, EditMenuFollowsTheSelection) {
  emit w().mnuEdit->aboutToShow();
  EXPECT_FALSE(w().mnuEditCut->isEnabled());
  EXPECT_FALSE(w().mnuEditCopy->isEnabled());
  EXPECT_FALSE(w().mnuEditDelete->isEnabled());
  mapctl::Pushpin pin = map().addPushpin(map().location(45, -93), "P");
  pin.select();
  emit w().mnuEdit->aboutToShow();
  EXPECT_TRUE(w().mnuEditCut->isEnabled());
  EXPECT_TRUE(w().mnuEditDelete->isEnabled());
  w().mnuEditDelete->trigger();
  EXPECT_EQ(map().pushpinCount(), 0);
}

TEST_F(MapDocumentsTest, CoordinatesBoxAndViewPosition) {
  map().setView(44.25, -93.5, 2000);
  const mapctl::Location at = map().location(44.25, -93.5);
  emit w().mpCtrl->mouseMoved(0, 0, map().locationToX(at), map().locationToY(at));
  const QStringList parts = w().txtTbCoordinates->text().split(", ");
  ASSERT_EQ(parts.size(), 2);
  EXPECT_NEAR(parts[0].toDouble(), 44.25, 0.001);
  EXPECT_NEAR(parts[1].toDouble(), -93.5, 0.001);

  // A station with only a status report has no position.
  Status("RF", "N0STAT");
  Select(StationNodeKey("RFStatus", "N0STAT"));
  {
    auto answer = Answer(QMessageBox::Ok);
    w().mnuViewPosition->trigger();
    EXPECT_EQ(answer->Text(), "No position report available for station N0STAT");
  }
  // Without the pushpin option the station has none until View Position.
  vars::frmTcp.bAddTCPSymbol = false;
  Pos("TCP", "K1ABC", 45.5, -92.5);
  const QString key = StationNodeKey("TCPPositions", "K1ABC");
  ASSERT_TRUE(map().findPushpin("K1ABC(t)").isNull());
  Select(key);
  w().mnuViewPosition->trigger();
  const mapctl::Pushpin pin = map().findPushpin("K1ABC(t)");
  ASSERT_FALSE(pin.isNull());
  EXPECT_EQ(pin.nameLabel(), 1);
  EXPECT_NEAR(map().center().latitude(), 45.5, 1e-6);
  EXPECT_FALSE(StationTreeView::IsBold(w().tvStationList->Node(key)));

  // The own station.
  AppSettings.Set("Call", "N0ME");
  AppSettings.Set("Lat", "40.5");
  AppSettings.Set("Lon", "-80.25");
  w().AddMyStationNode();
  Select("MyPositionN0ME");
  w().mnuViewMyPosition->trigger();
  const mapctl::Pushpin me = map().findPushpin("N0ME");
  ASSERT_FALSE(me.isNull());
  EXPECT_EQ(me.symbol(), 111);
  EXPECT_NEAR(map().center().longitude(), -80.25, 1e-6);
}

}  // namespace
