/*
 * Builds the modeless filter dialog, one tab each for the RF, TCP and file sources, and the
 * main-window commands that open it or toggle a source's filter. The tabs_ table points at each
 * tab's named control members, so BuildTab, Form_Load, SaveFilters and Validate handle all three
 * tabs with one loop. Form_Load copies the stored texts and vars::frmFilter flags into the
 * controls, and Save copies them back. Save and Cancel both go through Unload, which marks the
 * dialog closing and deletes it later. FilterForm keeps the single live instance that the commands
 * reuse.
 */
#include "shell/frmFilter.h"

#include <MapControl.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "core/DialogCommands.h"
#include "core/MessageBox.h"
#include "core/Settings.h"
#include "map/MapCoordinates.h"
#include "map/MapPick.h"
#include "map/RangeCircles.h"
#include "shell/frmMain.h"
#include "stations/ReportFilter.h"
#include "CaughtFailure.h"

namespace {

// The one dialog the commands share. An instance that is already unloading but not yet deleted is
// dropped here, so the next command builds a fresh dialog instead of showing the dying one.
QPointer<frmFilter>& FilterForm() {
  static QPointer<frmFilter> form;
  if (form && form->Closing()) form = nullptr;
  return form;
}

const QString kCallHint =
    QStringLiteral("Enter call signs separated by space, wild card characters allowed");

// Each helper maps a source name to its flag in vars::frmFilter. Any name other than kSourceRF or
// kSourceTCP selects the file-source flag.
bool* FlagOn(const QString& s) {
  auto& v = vars::frmFilter;
  return s == kSourceRF ? &v.bRFFilterOn : s == kSourceTCP ? &v.bTCPFilterOn : &v.bFLFilterOn;
}
bool* FlagTracked(const QString& s) {
  auto& v = vars::frmFilter;
  return s == kSourceRF ? &v.bRFTracked : s == kSourceTCP ? &v.bTCPTracked : &v.bFLTracked;
}
bool* FlagApply(const QString& s) {
  auto& v = vars::frmFilter;
  return s == kSourceRF ? &v.bRFFilterApply : s == kSourceTCP ? &v.bTCPFilterApply
                                                              : &v.bFLFilterApply;
}

}  // namespace

frmFilter::frmFilter(frmMain& owner) : QDialog(&owner), form_(owner) {
  setObjectName(QStringLiteral("frmFilter"));
  setWindowTitle(QStringLiteral("Filter Settings"));
  setModal(false);
  // Each entry holds addresses of member pointers, so BuildTab can create the widgets straight
  // into the named members such as chkRfFilter, and later loops reach them through the table.
  tabs_[0] = {kSourceRF, &chkRfFilter, &txtRfTo, &txtRfName, &txtRfReject, &Frame1, &txtRfRange,
              &Label3, &txtRfLat, &txtRfLon, &chkRfApply, &chkRfTracked};
  tabs_[1] = {kSourceTCP, &chkTcpFilter, &txtTcpTo, &txtTcpName, &txtTcpReject, &Frame2,
              &txtTcpRange, &Label20, &txtTcpLat, &txtTcpLon, &chkTcpApply, &chkTcpTracked};
  tabs_[2] = {kSourceFL, &chkFlFilter, &txtFlTo, &txtFlName, &txtFlReject, &Frame3, &txtFlRange,
              &Label34, &txtFlLat, &txtFlLon, &chkFlApply, &chkFlTracked};

  auto* layout = new QVBoxLayout(this);
  const auto run = [this](const QString& key) { HandleCommand(key); };
  Toolbar1 = AddCommandToolbar(this, {"Save", "Cancel"}, run);
  AddCommandButton(Toolbar1, this, QStringLiteral("PinPoint"), QStringLiteral("Get Coordinates"), run);
  setMinimumWidth(std::max(minimumWidth(), Toolbar1->sizeHint().width()));
  layout->addWidget(Toolbar1);
  SSTab1 = new QTabWidget(this);
  SSTab1->setObjectName(QStringLiteral("SSTab1"));
  for (int i = 0; i < 3; ++i) BuildTab(i);
  layout->addWidget(SSTab1);

  AddKeyboardButtons(this, OK, Cancel, [this] { HandleCommand(QStringLiteral("Save")); },
                     [this] { HandleCommand(QStringLiteral("Cancel")); });

  // The number boxes check themselves when the focus moves to another
  // control of this dialog.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
    auto* box = qobject_cast<QLineEdit*>(old);
    if (!box || !now || !isAncestorOf(box) || !isAncestorOf(now)) return;
    QPointer<QLineEdit> keep = box;
    // The check is queued so it runs after the focus change has finished. keep becomes null if the
    // box is deleted before then, and the check is then skipped.
    QMetaObject::invokeMethod(
        this, [this, keep] { if (keep) Validate(keep); }, Qt::QueuedConnection);
  });

  RegisterPickTarget(QStringLiteral("Filter"), this, [this](double lat, double lon) {
    // currentIndex is -1 for a tab widget without tabs; the clamp keeps the index inside tabs_.
    const Tab& t = tabs_[std::clamp(SSTab1->currentIndex(), 0, 2)];
    (*t.lat)->setText(ShortestDecimal(lat));
    (*t.lon)->setText(ShortestDecimal(lon));
  });
  Form_Load();
}

void frmFilter::BuildTab(int index) {
  const Tab& t = tabs_[index];
  const QString s = t.source;
  const QString low = s == kSourceRF ? QStringLiteral("Rf") : s == kSourceTCP ? QStringLiteral("Tcp")
                                                                              : QStringLiteral("Fl");
  // Fills %1 with the short source name, so "txt%1Range" on the RF tab becomes "txtRfRange".
  auto named = [&](QWidget* w, const QString& what) {
    w->setObjectName(what.arg(low));
    return w;
  };
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  int row = 0;
  *t.filter = new QCheckBox(QStringLiteral("Filter %1 reports").arg(s));
  grid->addWidget(named(*t.filter, QStringLiteral("chk%1Filter")), row++, 0, 1, 3);
  auto list = [&](const QString& hint, const QString& label, QLineEdit** box, const QString& name) {
    grid->addWidget(new QLabel(hint), row++, 1, 1, 2);
    grid->addWidget(new QLabel(label), row, 0);
    *box = new QLineEdit;
    grid->addWidget(named(*box, name), row++, 1, 1, 2);
  };
  list(QStringLiteral("Enter subnet names separated by space, wild card characters allowed"),
       QStringLiteral("Subnet"), t.to, QStringLiteral("txt%1To"));
  list(kCallHint, QStringLiteral("Accept"), t.name, QStringLiteral("txt%1Name"));
  list(kCallHint, QStringLiteral("Reject"), t.reject, QStringLiteral("txt%1Reject"));

  *t.frame = new QGroupBox(QStringLiteral("%1 Range Filter").arg(s));
  (*t.frame)->setObjectName(QStringLiteral("Frame%1").arg(index + 1));
  auto* fg = new QGridLayout(*t.frame);
  auto number = [&](int r, const QString& label, QLineEdit** box, const QString& name,
                    QLabel* after) {
    fg->addWidget(new QLabel(label), r, 0);
    *box = new QLineEdit;
    fg->addWidget(named(*box, name), r, 1);
    fg->addWidget(after, r, 2);
  };
  *t.unit = new QLabel(QStringLiteral("miles"));
  (*t.unit)->setObjectName(index == 0 ? QStringLiteral("Label3")
                                      : index == 1 ? QStringLiteral("Label20") : QStringLiteral("Label34"));
  number(0, QStringLiteral("Distance"), t.range, QStringLiteral("txt%1Range"), *t.unit);
  number(1, QStringLiteral("Latitude"), t.lat, QStringLiteral("txt%1Lat"),
         new QLabel(QStringLiteral("+/-dd.dddd°")));
  number(2, QStringLiteral("Longitude"), t.lon, QStringLiteral("txt%1Lon"),
         new QLabel(QStringLiteral("+/-ddd.dddd°")));
  *t.apply = new QCheckBox(QStringLiteral("Reject positionless reports"));
  fg->addWidget(named(*t.apply, QStringLiteral("chk%1Apply")), 3, 0, 1, 3);
  grid->addWidget(*t.frame, row++, 0, 1, 3);
  *t.tracked = new QCheckBox(QStringLiteral("Accept stations in %1 track list").arg(s));
  grid->addWidget(named(*t.tracked, QStringLiteral("chk%1Tracked")), row++, 0, 1, 3);
  // The stretch row below the last control keeps the controls packed at the top of the page.
  grid->setRowStretch(row, 1);
  SSTab1->addTab(page, QStringLiteral("%1 Filter").arg(s));
}

void frmFilter::Form_Load() {
  for (const Tab& t : tabs_) {
    (*t.filter)->setChecked(*FlagOn(t.source));
    (*t.tracked)->setChecked(*FlagTracked(t.source));
    (*t.apply)->setChecked(*FlagApply(t.source));
    // The texts are kept per source, and a box is filled only when its key exists. A key never
    // stored leaves the box empty.
    const StringTable& texts = FilterTexts[t.source];
    auto fill = [&](QLineEdit* box, const char* item) {
      const QString key = FilterKey(t.source, QLatin1String(item));
      if (texts.Exists(key)) box->setText(texts.Item(key));
    };
    fill(*t.name, "Call");
    fill(*t.reject, "Reject");
    fill(*t.to, "Dest");
    fill(*t.range, "Range");
    fill(*t.lat, "Lat");
    fill(*t.lon, "Lon");
  }
}

void frmFilter::SetUnitLabels(const QString& unit) {
  for (const Tab& t : tabs_) (*t.unit)->setText(unit);
}

void frmFilter::SaveFilters() {
  for (const Tab& t : tabs_) {
    StringTable& texts = FilterTexts[t.source];
    auto store = [&](const char* item, const QString& value) {
      // A text that cannot be stored is logged and skipped; the other texts and the flags are
      // still saved.
      try {
        texts.Set(FilterKey(t.source, QLatin1String(item)), value);
      } catch (...) {
        kcommon::LogCaughtFailure("storing a filter text");
      }
    };
    // Call lists and subnet names are stored in upper case, while range, latitude and longitude
    // are stored as typed.
    store("Call", (*t.name)->text().toUpper());
    store("Reject", (*t.reject)->text().toUpper());
    store("Dest", (*t.to)->text().toUpper());
    store("Range", (*t.range)->text());
    store("Lat", (*t.lat)->text());
    store("Lon", (*t.lon)->text());
  }
  for (const Tab& t : tabs_) {
    *FlagOn(t.source) = (*t.filter)->isChecked();
    *FlagTracked(t.source) = (*t.tracked)->isChecked();
    *FlagApply(t.source) = (*t.apply)->isChecked();
  }
}

void frmFilter::HandleCommand(const QString& key) {
  // After Unload has run, every further command does nothing, so a later close or key cannot save
  // or unload a second time.
  if (closing_) return;
  if (key == QLatin1String("Save")) {
    SaveFilters();
    Unload();
  } else if (key == QLatin1String("Cancel")) {
    Unload();
  } else if (key == QLatin1String("PinPoint")) {
    EnterPickMode(*form_.mpCtrl, form_.mapDoc, this, QStringLiteral("Filter"));
  }
}

// The dialog is hidden now and deleted at the next event-loop pass; Closing() reports the state in
// between.
void frmFilter::Unload() {
  closing_ = true;
  hide();
  deleteLater();
}

// Escape and QDialog's own reject paths take the Cancel route, which unloads and deletes the
// dialog instead of only hiding it.
void frmFilter::reject() { HandleCommand(QStringLiteral("Cancel")); }

// Return and Enter save at once. Other keys go to QDialog, where Escape calls the reject override
// above.
void frmFilter::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
    HandleCommand(QStringLiteral("Save"));
  else
    QDialog::keyPressEvent(e);  // Escape rejects
}

void frmFilter::closeEvent(QCloseEvent* e) {
  // The close box cancels; the event is accepted because Unload has already hidden the dialog.
  HandleCommand(QStringLiteral("Cancel"));
  e->accept();
}

void frmFilter::Validate(QLineEdit* box) {
  const QString text = box->text().trimmed();
  // An empty box is accepted as it is.
  if (text.isEmpty()) return;
  bool ok = false;
  const double v = text.toDouble(&ok);
  QString message;
  // Each tab is tested for whether the box is its latitude, longitude or range box. "95" in a
  // latitude box is out of range, "abc" in a range box fails to parse, and a range of 0 passes.
  for (const Tab& t : tabs_) {
    if (box == *t.lat && (!ok || v < -90 || v > 90))
      message = QStringLiteral("Enter a value between -90 and 90 for latitude!");
    else if (box == *t.lon && (!ok || v < -180 || v > 180))
      message = QStringLiteral("Enter a value between -180 and 180 for longitude!");
    else if (box == *t.range && (!ok || v < 0))
      message = QStringLiteral("Enter a positive number for range!");
  }
  if (message.isEmpty()) return;
  // The message box can run events while it is open, so the box is cleared only if it still exists
  // afterwards.
  QPointer<QLineEdit> keep = box;
  ShowMessage(this, message);
  if (keep) keep->clear();
}

// ---------------------------------------------------------------- commands

void ShowFilterDialog(frmMain& form) {
  // The dialog is created on first use. The unit labels are refreshed on every call, even when the
  // dialog is already shown; a visible dialog is restored and raised rather than shown again.
  QPointer<frmFilter>& dialog = FilterForm();
  if (!dialog) dialog = new frmFilter(form);
  dialog->SetUnitLabels(MapUnitName(*form.mpCtrl));
  if (dialog->isVisible()) {
    dialog->showNormal();
    dialog->raise();
    return;
  }
  dialog->show();
}

void EditSelectedSourceFilter(frmMain& form) {
  const StationTreeItem node = form.tvStationList->currentItem();
  if (!node) return;
  // The selected node's position in kStationSources picks the tab. A key that is not a source
  // leaves the current tab as it is, and the dialog is still shown.
  const int tab = kStationSources.indexOf(node.Key());
  QPointer<frmFilter>& dialog = FilterForm();
  if (!dialog) dialog = new frmFilter(form);
  if (tab >= 0) dialog->SSTab1->setCurrentIndex(tab);
  ShowFilterDialog(form);
}

void ToggleSelectedSourceFilter(frmMain& form) {
  const StationTreeItem node = form.tvStationList->currentItem();
  if (!node) return;
  const QString source = node.Key();
  // Only a source root's key changes anything; on other nodes the command does nothing.
  if (kStationSources.contains(source)) SetReportFilterOn(source, !ReportFilterOn(source));
}

void ConnectFilterCommands(frmMain& form) {
  frmMain* f = &form;
  QObject::connect(form.mnuToolsFilter, &QAction::triggered, f, [f] { ShowFilterDialog(*f); });
  QObject::connect(form.mnuPopupEditFilter, &QAction::triggered, f,
                   [f] { EditSelectedSourceFilter(*f); });
  QObject::connect(form.mnuPopupToggleFilter, &QAction::triggered, f,
                   [f] { ToggleSelectedSourceFilter(*f); });
}
