/*
 * Wires the own station's commands into the main window. It starts a repeating beacon timer, ties
 * the menu items to frmMain handlers through OnTriggered, and forwards the map's button release.
 * Each handler chooses what to do from the current tree node, either by its key or by its depth,
 * then passes the window's tree, map control, document and stores to a free function that does the
 * work. The options dialog is created once on first use, and both Edit and View Options reuse it.
 */
#include "shell/OwnStationCommands.h"

#include <QAction>
#include <QTabWidget>
#include <QTimer>

#include "map/MapPick.h"
#include "map/RangeCircles.h"
#include "messaging/Beacons.h"
#include "messaging/MyStation.h"
#include "messaging/ReportCommands.h"
#include "shell/MenuRules.h"
#include "shell/frmMain.h"
#include "shell/frmOptions.h"

namespace {

// 15000 ms gives one tick of intervalTimer_Timer every 15 seconds.
constexpr int kBeaconTickMs = 15000;

// Source and call of the selected station node: a node with a parent and a
// grandparent; the source is the grandparent's key, the call the node's text.
bool SelectedStation(frmMain& form, QString& source, QString& call) {
  const StationTreeItem node = form.tvStationList->currentItem();
  // A top-level node or a child of one returns false and leaves `source` and `call` untouched. A
  // deeper node takes its source from its grandparent.
  if (!node || !node.parent() || !node.parent().parent()) return false;
  source = node.parent().parent().Key();
  call = node.text(0);
  return true;
}

}  // namespace

void ConnectOwnStation(frmMain& form) {
  frmMain* f = &form;
  // The timer is owned by the form and deleted with it. It starts at once, so the first tick comes
  // 15 s after wiring.
  form.intervalTimer = new QTimer(&form);
  form.intervalTimer->setObjectName(QStringLiteral("intervalTimer"));
  form.intervalTimer->setInterval(kBeaconTickMs);
  QObject::connect(form.intervalTimer, &QTimer::timeout, f, [f] { f->intervalTimer_Timer(); });
  form.intervalTimer->start();

  OnTriggered(form, form.mnuViewOptions, &frmMain::mnuViewOptions_Click);
  OnTriggered(form, form.mnuMyStationEdit, &frmMain::mnuMyStationEdit_Click);
  OnTriggered(form, form.mnuMyStationSend, &frmMain::mnuMyStationSend_Click);
  OnTriggered(form, form.mnuReportCurrentPosition, &frmMain::mnuReportCurrentPosition_Click);
  OnTriggered(form, form.mnuShowRange, &frmMain::mnuShowRange_Click);
  OnTriggered(form, form.mnuHideRange, &frmMain::mnuHideRange_Click);
  OnTriggered(form, form.mnuHideAllRangeCircles, &frmMain::mnuHideAllRangeCircles_Click);
  OnTriggered(form, form.mnuShowMyRange, &frmMain::mnuShowMyRange_Click);
  OnTriggered(form, form.mnuHideMyRange, &frmMain::mnuHideMyRange_Click);
  QObject::connect(form.mpCtrl, &mapctl::MapControl::mouseReleased, f,
                   [f](int button, int shift, int x, int y) { f->mpCtrl_MouseUp(button, shift, x, y); });
}

void frmMain::AddMyStationNode() {
  ::AddMyStationNode(*tvStationList, *mpCtrl, *sbStatusBar, beacons, mapDoc);
}

void frmMain::mnuMyStationSend_Click() {
  // Only the MyPosition and MyWeather nodes send anything. Any other key does nothing. MyPosition
  // passes true, whereas the link's beaconDue in RoleWiring passes false.
  const QString key = StationTreeView::Key(tvStationList->currentItem());
  if (key == QLatin1String("MyPosition"))
    beaconSender->SendMyPosition(true);
  else if (key == QLatin1String("MyWeather"))
    beaconSender->SendMyWeather();
}

frmOptions* frmMain::OptionsDialog() {
  // The dialog is created on the first call with the window as parent, and every later call
  // returns the same dialog.
  if (!frmOptionsForm) frmOptionsForm = new frmOptions(this);
  return frmOptionsForm;
}

void frmMain::mnuViewOptions_Click() {
  frmOptions* dialog = OptionsDialog();
  // A visible dialog is only restored to normal size. A hidden one is shown.
  if (dialog->isVisible()) {
    dialog->showNormal();
    return;
  }
  dialog->show();
}

void frmMain::mnuMyStationEdit_Click() {
  const QString key = StationTreeView::Key(tvStationList->currentItem());
  // My gives tab 0, MyPosition 1 and MyWeather 2. Any other key gives -1 and leaves the dialog on
  // the tab it last showed.
  const int tab = key == QLatin1String("My")           ? 0
                  : key == QLatin1String("MyPosition") ? 1
                  : key == QLatin1String("MyWeather")  ? 2
                                                        : -1;
  // The tab is set before the dialog is shown, so it opens on that tab.
  if (tab >= 0) OptionsDialog()->SSTab1->setCurrentIndex(tab);
  mnuViewOptions_Click();
}

void frmMain::mpCtrl_MouseUp(int button, int shift, int x, int y) {
  ::mpCtrl_MouseUp(*mpCtrl, mapDoc, button, shift, x, y);
}

void frmMain::mnuShowRange_Click() {
  QString source, call;
  // Both range commands do nothing unless a node at least two levels deep is selected.
  if (SelectedStation(*this, source, call)) ShowSignalRange(*mpCtrl, *tvStationList, stores, *this, source, call);
}

void frmMain::mnuHideRange_Click() {
  QString source, call;
  if (SelectedStation(*this, source, call)) HideSignalRange(stores, source, call);
}

void frmMain::mnuHideAllRangeCircles_Click() { HideAllRangeCircles(stores); }

void frmMain::mnuShowMyRange_Click() {
  QString source, call;
  // A deep enough node must be selected even though its source and call are not used. The map view
  // is then shown so the circle can be seen.
  if (!SelectedStation(*this, source, call)) return;
  ShowMyRangeCircle(*mpCtrl, mapDoc);
  ShowMapView();
}

void frmMain::mnuHideMyRange_Click() {
  QString source, call;
  if (SelectedStation(*this, source, call)) HideMyRange(mapDoc);
}

void SetUpReportCommands(frmMain& form) {
  frmMain* f = &form;
  // Reports() is called at each click, not once at wiring.
  QObject::connect(form.mnuSendPosition, &QAction::triggered, f, [f] { mnuSendPosition_Click(f->Reports()); });
  QObject::connect(form.mnuSendObject, &QAction::triggered, f, [f] { mnuSendObject_Click(f->Reports()); });
  QObject::connect(form.mnuSendStatus, &QAction::triggered, f, [f] { mnuSendStatus_Click(f->Reports()); });
  QObject::connect(form.mnuSendWeather, &QAction::triggered, f, [f] { mnuSendWeather_Click(f->Reports()); });
}
