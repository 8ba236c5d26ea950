/*
 * Edits which calls are tracked from the RF, TCP and file-loading sources, as space-separated
 * lists, along with the map-shift and track-line options and a sound file for incoming reports.
 * Form_Load fills the controls from TrackedStations, the frmMain variables and AppSettings.
 * "Track", from the toolbar, the OK button or Enter, writes them all back and accepts; "Cancel"
 * rejects without writing.
 */
#include "shell/frmTrackList.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

#include "core/DialogCommands.h"
#include "core/DialogVars.h"
#include "core/FileFolders.h"
#include "core/Settings.h"
#include "core/SettingsConvert.h"
#include "stations/StationKeys.h"
#include "CaughtFailure.h"

// Rebuilds the table from scratch, so calls removed from the text are dropped. Pieces whose
// TrackedCall result is empty are skipped, and pieces that give the same call make one entry,
// keyed and valued by that call.
void FillTrackedList(const QString& text, StringTable& calls) {
  calls.RemoveAll();
  for (const QString& piece : text.split(QLatin1Char(' '))) {
    const QString call = TrackedCall(piece);
    if (!call.isEmpty() && !calls.Exists(call)) calls.Set(call, call);
  }
}

frmTrackList::frmTrackList(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("frmTrackList"));
  setWindowTitle(QStringLiteral("Track List"));
  setModal(true);
  // The default picker opens a wave-file dialog; tests replace it to answer without one.
  ChooseWaveFile = [](QWidget* parent) {
    return AskOpenFile(parent, FileKind::Wave, QStringLiteral("Open"),
                       QStringLiteral("Wave Files (*.wav)"));
  };
  Toolbar1 = AddCommandToolbar(this, {"Track", "Cancel"},
                               [this](const QString& key) { HandleCommand(key); });
  auto* layout = new QVBoxLayout(this);
  layout->setMenuBar(Toolbar1);
  // Each list gets a caption label above its box, in the order they are created here.
  auto list = [&](const char* name, const char* caption) {
    layout->addWidget(new QLabel(QLatin1String(caption), this));
    auto* box = new QLineEdit(this);
    box->setObjectName(QLatin1String(name));
    layout->addWidget(box);
    return box;
  };
  txtRfTrackList =
      list("txtRfTrackList", "List of stations to be tracked over RF link, separated by space");
  txtTcpTrackList =
      list("txtTcpTrackList", "List of stations to be tracked over TCP link, separated by space");
  txtFlTrackList = list("txtFlTrackList",
                        "List of stations to be tracked during file loading, separated by space");
  chkTrackStation = new QCheckBox(QStringLiteral("Shift map"), this);
  chkTrackStation->setObjectName(QStringLiteral("chkTrackStation"));
  chkTrackLine = new QCheckBox(QStringLiteral("Show track lines"), this);
  chkTrackLine->setObjectName(QStringLiteral("chkTrackLine"));
  layout->addWidget(chkTrackStation);
  layout->addWidget(chkTrackLine);
  auto* grid = new QGridLayout;
  cboTLSize = new QComboBox(this);
  cboTLSize->setObjectName(QStringLiteral("cboTLSize"));
  cboTLSize->addItems({"1 Point", "2 Points", "3 Points", "4 Points", "5 Points", "6 Points",
                       "9 Points", "12 Points", "14 Points"});
  cboTLStyle = new QComboBox(this);
  cboTLStyle->setObjectName(QStringLiteral("cboTLStyle"));
  cboTLStyle->addItems({"No Arrows", "Arrow at End", "Arrow at Beginning", "Arrows at Both Ends"});
  grid->addWidget(new QLabel(QStringLiteral("Track line size"), this), 0, 0);
  grid->addWidget(new QLabel(QStringLiteral("Track line style"), this), 0, 1);
  grid->addWidget(cboTLSize, 1, 0);
  grid->addWidget(cboTLStyle, 1, 1);
  layout->addLayout(grid);
  chkPlayWave = new QCheckBox(QStringLiteral("Play wave file for incoming reports"), this);
  chkPlayWave->setObjectName(QStringLiteral("chkPlayWave"));
  layout->addWidget(chkPlayWave);
  auto* wave = new QHBoxLayout;
  txtTrackWaveFile = new QLineEdit(this);
  txtTrackWaveFile->setObjectName(QStringLiteral("txtTrackWaveFile"));
  cmdBrowse = new QPushButton(QStringLiteral("Browse"), this);
  cmdBrowse->setObjectName(QStringLiteral("cmdBrowse"));
  // Off, so this button does not become the dialog's default when it takes focus.
  cmdBrowse->setAutoDefault(false);
  connect(cmdBrowse, &QPushButton::clicked, this, [this] { cmdBrowse_Click(); });
  wave->addWidget(txtTrackWaveFile, 1);
  wave->addWidget(cmdBrowse);
  layout->addLayout(wave);
  AddKeyboardButtons(this, OK, Cancel, [this] { HandleCommand(QStringLiteral("Track")); },
                     [this] { HandleCommand(QStringLiteral("Cancel")); });
  // Runs last, once every control it fills exists.
  Form_Load();
}

void frmTrackList::Form_Load() {
  const std::pair<const QString*, QLineEdit*> boxes[] = {
      {&kSourceRF, txtRfTrackList}, {&kSourceTCP, txtTcpTrackList}, {&kSourceFL, txtFlTrackList}};
  for (const auto& [source, box] : boxes) {
    QStringList calls;
    // Each stored entry is shown through TrackedCall and joined with single spaces, the same form
    // FillTrackedList reads back.
    for (const QString& call : TrackedStations[*source].Items()) calls << TrackedCall(call);
    box->setText(calls.join(QLatin1Char(' ')));
  }
  chkTrackStation->setChecked(vars::frmMain.bTrackStationPosition);
  chkTrackLine->setChecked(vars::frmMain.bShowTrackLine);
  auto select = [](QComboBox* box, const char* key) {
    if (!AppSettings.Exists(QLatin1String(key))) return;
    const int i = ToInteger(AppSettings.Item(QLatin1String(key)));
    // A missing key leaves the combo as it is; an index outside the items clears the choice, e.g.
    // a stored 12 with 9 sizes gives -1.
    box->setCurrentIndex(i >= 0 && i < box->count() ? i : -1);
  };
  // A value that fails to convert skips the settings after it inside the block, while the sound
  // file below is still shown.
  try {
    select(cboTLSize, "TrackLineSize");
    select(cboTLStyle, "TrackLineStyle");
    if (AppSettings.Exists(QStringLiteral("PlayTrack")))
      chkPlayWave->setChecked(ToBoolean(AppSettings.Item(QStringLiteral("PlayTrack"))));
  } catch (...) {
    kcommon::LogCaughtFailure("showing the stored track options");
    // a stored value that does not convert leaves its control as it is
  }
  if (AppSettings.Exists(QStringLiteral("TrackWaveFile")))
    txtTrackWaveFile->setText(AppSettings.Item(QStringLiteral("TrackWaveFile")));
}

void frmTrackList::HandleCommand(const QString& word) {
  if (word == QLatin1String("Track")) {
    try {
      // Written in this order; if one step throws, the steps before it have already taken effect
      // and the dialog still accepts.
      FillTrackedList(txtRfTrackList->text(), TrackedStations[kSourceRF]);
      FillTrackedList(txtTcpTrackList->text(), TrackedStations[kSourceTCP]);
      FillTrackedList(txtFlTrackList->text(), TrackedStations[kSourceFL]);
      vars::frmMain.bTrackStationPosition = chkTrackStation->isChecked();
      vars::frmMain.bShowTrackLine = chkTrackLine->isChecked();
      // With no choice the index -1 is stored, and Form_Load maps it back to no choice.
      AppSettings.Set(QStringLiteral("TrackLineSize"), QString::number(cboTLSize->currentIndex()));
      AppSettings.Set(QStringLiteral("TrackLineStyle"), QString::number(cboTLStyle->currentIndex()));
      // Stored as the words "True" and "False".
      AppSettings.Set(QStringLiteral("PlayTrack"),
                      chkPlayWave->isChecked() ? QStringLiteral("True") : QStringLiteral("False"));
      AppSettings.Set(QStringLiteral("TrackWaveFile"), txtTrackWaveFile->text());
    } catch (...) {
      kcommon::LogCaughtFailure("saving the track options");
      // closes without a message; what was saved stays
    }
    accept();
  } else if (word == QLatin1String("Cancel")) {
    QDialog::reject();
  }
}

void frmTrackList::cmdBrowse_Click() {
  try {
    // A cancelled picker, or none set, gives an empty path, which leaves the box unchanged.
    const QString file = ChooseWaveFile ? ChooseWaveFile(this) : QString();
    if (!file.isEmpty()) txtTrackWaveFile->setText(file);
  } catch (...) {
    kcommon::LogCaughtFailure("choosing a sound file");
  }
}

void frmTrackList::keyPressEvent(QKeyEvent* e) {
  // Both the main and the keypad Enter key run "Track"; other keys, Escape among them, go to
  // QDialog as usual.
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
    HandleCommand(QStringLiteral("Track"));
  else
    QDialog::keyPressEvent(e);
}
