/*
 * Builds and shows the station tree's context menus. PrepareStationPopup picks a menu by the
 * node's depth. The area below the nodes and top-level nodes get the root menu, and the My node
 * its own. Second-level nodes get a folder or my-station menu, third-level nodes a station or
 * my-range menu, deeper nodes none. Each builder rewrites the captions, visibility, enabled state
 * and check marks of frmMain's actions before returning one of the window's menus. ReleaseWatcher,
 * on the tree and its viewport, sends right-button releases and keyboard menu requests to
 * OpenPopup, which selects the node and shows the menu through a replaceable shower.
 */
#include "shell/StationPopups.h"

#include <MapControl.h>

#include <QAction>
#include <QContextMenuEvent>
#include <algorithm>
#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

#include "core/Settings.h"
#include "shell/frmMain.h"
#include "stations/ReportFilter.h"

namespace {

// Created on first use and empty by default; OpenPopup then falls back to QMenu::exec.
PopupShower& Shower() {
  static PopupShower shower;
  return shower;
}

// An empty caption keeps the action's current text, so callers that only hide an item pass none.
void Set(QAction* a, bool visible, const QString& caption = {}) {
  a->setVisible(visible);
  if (!caption.isEmpty()) a->setText(caption);
}

void Check(QAction* a, bool on) {
  // Made checkable before the mark is set, so the check shows even on actions not created
  // checkable.
  a->setCheckable(true);
  a->setChecked(on);
}

// 1 or 0 as stored; -1 for anything else.
int NameSetting(const char* key) {
  bool ok = false;
  // Example: a stored " 1 " trims to 1; "yes" or an empty value fails to parse and gives -1, which
  // matches neither the show (1) nor the hide (0) check.
  const int v = AppSettings.Item(QLatin1String(key)).trimmed().toInt(&ok);
  return ok ? v : -1;
}

QMenu* RootMenu(frmMain& f, const QString& source) {
  // Circles are counted over all sources; Hide All Range Circles is enabled when at least one
  // exists.
  int circles = 0;
  for (const auto& table : f.stores.RangeCircles()) circles += int(table.size());
  // An empty source means the general menu (no node, or the area below the nodes); otherwise it is
  // the top-level node's key.
  const bool general = source.isEmpty();
  const bool rf = source == kSourceRF, tcp = source == kSourceTCP, fl = source == kSourceFL;
  const int rfNames = NameSetting("ShowRFNames"), tcpNames = NameSetting("ShowTCPNames");
  const bool flShow = vars::frmImport.bFLShow;

  // The Connect caption follows the links: RF counts the serial and socket TNC links, TCP the
  // server link; other sources hide the item.
  if (rf)
    Set(f.mnuPopupConnect, true, f.links.bSerialConnected() || f.links.bSocketConnected()
                                     ? QStringLiteral("Disconnect TNC")
                                     : QStringLiteral("Connect TNC..."));
  else if (tcp)
    Set(f.mnuPopupConnect, true, f.links.bServerConnected() ? QStringLiteral("Disconnect APRS Server")
                                                    : QStringLiteral("Connect APRS Server..."));
  else
    Set(f.mnuPopupConnect, false);
  Set(f.mnuPopupToggleFilter, !general, QStringLiteral("Filter %1 Reports").arg(source));
  if (!general) Check(f.mnuPopupToggleFilter, ReportFilterOn(source));
  Set(f.mnuPopupEditFilter, !general, QStringLiteral("Edit %1 Filter...").arg(source));
  Set(f.mnuClearReports, !general, QStringLiteral("Delete %1 Reports").arg(source));
  Set(f.mnuClearAllReports, general);
  Set(f.mnuShowAll, general);
  Set(f.mnuHideAll, general);
  if (general) {
    // Show All is checked only when RF and TCP names are both stored as 1 and file-loaded names
    // are shown, Hide All only when all three are off; mixed or unparsable settings check neither.
    Check(f.mnuShowAll, rfNames == 1 && tcpNames == 1 && flShow);
    Check(f.mnuHideAll, rfNames == 0 && tcpNames == 0 && !flShow);
  }
  f.mnuHideAllRangeCircles->setEnabled(circles >= 1);
  Set(f.mnuShowFolderStations, !general, QStringLiteral("Show %1 Station Names").arg(source));
  Set(f.mnuHideFolderStations, !general, QStringLiteral("Hide %1 Station Names").arg(source));
  if (!general) {
    // The folder's names state: RF and TCP from settings (-1 checks neither item), file-loaded
    // stations from bFLShow.
    const int names = rf ? rfNames : tcp ? tcpNames : (flShow ? 1 : 0);
    Check(f.mnuShowFolderStations, names == 1);
    Check(f.mnuHideFolderStations, names == 0);
  }
  // Load Stations appears only on the general and file-loaded menus, and its caption turns to Stop
  // while a load runs.
  Set(f.mnuLoadStations, general || fl,
      f.FileLoading ? QStringLiteral("Stop File Loading") : QStringLiteral("Load Stations..."));
  Set(f.mnuUnloadFolder, fl);
  return f.mnuRootPopup;
}

QMenu* MyStationMenu(frmMain& f, const QString& key) {
  // The top-level My node only opens the station settings; sending is hidden.
  if (key == QLatin1String("My")) {
    f.mnuMyStationEdit->setText(QStringLiteral("Station Settings..."));
    Set(f.mnuMyStationSend, false);
    return f.mnuMyStationPopup;
  }
  auto set = [](const char* k) { return !AppSettings.Item(QLatin1String(k)).isEmpty(); };
  // Completeness is worked out again from the settings each time the menu opens; a setting counts
  // as present when its stored text is not empty.
  f.beacons.SetMyPositionComplete(set("Call") && set("Lat") && set("Lon"));
  f.beacons.SetMyWeatherComplete(set("Call") && set("WindDir") && set("WindSpeed") && set("Gust") &&
                                 set("Temperature"));
  const bool linked = f.links.bSerialConnected() || f.links.bSocketConnected() || f.links.bServerConnected();
  const bool position = key == QLatin1String("MyPosition");
  f.mnuMyStationEdit->setText(position ? QStringLiteral("Position Settings...")
                                       : QStringLiteral("Weather Settings..."));
  Set(f.mnuMyStationSend, true, position ? QStringLiteral("Send Position") : QStringLiteral("Send Weather"));
  // Example: MyPosition with Call, Lat and Lon set but no link open leaves Send Position disabled;
  // it is enabled once any link is connected.
  f.mnuMyStationSend->setEnabled(
      linked && (position ? f.beacons.MyPositionComplete() : f.beacons.MyWeatherComplete()));
  return f.mnuMyStationPopup;
}

QMenu* FolderMenu(frmMain& f, const QString& key) {
  // The source comes from the key's prefix; a key starting with neither the TCP nor the FL source
  // counts as RF.
  const QString source = key.startsWith(kSourceTCP) ? kSourceTCP
                         : key.startsWith(kSourceFL) ? kSourceFL
                                                     : kSourceRF;
  const bool unknown = key == FolderKey(source, kFolderUnknown);
  // RF folders other than Unknown get no menu, so nothing opens for them.
  if (source == kSourceRF && !unknown) return nullptr;
  // Sort is shown on TCP and file-loaded folders, the Unknown toggle only on an Unknown folder,
  // checked from that source's flag.
  Set(f.mnuTcpSort, source != kSourceRF);
  Set(f.mnuShowUnknown, unknown);
  if (unknown) {
    const frmMainVars& v = vars::frmMain;
    Check(f.mnuShowUnknown, source == kSourceRF    ? v.ShowRFUnknown
                            : source == kSourceTCP ? v.ShowTCPUnknown
                                                   : v.ShowFLUnknown);
  }
  return f.mnuTcpSortPopup;
}

QMenu* StationMenu(frmMain& f, const StationTreeItem& node) {
  // A station node sits two levels below its source node, whose key names the source.
  const QString source = node.parent().parent().Key();
  const QString shown = node.text(0);
  const QString call = shown.trimmed().toUpper();
  // An undecoded packet's node holds a packet line, not a call.
  const bool named = node.parent().Key() != FolderKey(source, kFolderUnknown);
  for (QAction* a : {f.mnuInfo, f.mnuStartTrack, f.mnuStopTrack, f.mnuShowStationTrack,
                     f.mnuHideStationTrack, f.mnuRemoveTrack})
    a->setVisible(named);
  // The track items follow whether the call is tracked; Remove Track follows whether pins or lines
  // exist for it, so a stopped track can still be removed.
  const bool tracked = TrackedStations[source].Exists(call);
  f.mnuStartTrack->setEnabled(!tracked);
  f.mnuStopTrack->setEnabled(tracked);
  f.mnuShowStationTrack->setEnabled(tracked);
  f.mnuHideStationTrack->setEnabled(tracked);
  if (tracked) {
    const bool* visible = TrackVisible[source].Find(call);
    // A tracked call with no visibility entry counts as visible: Show is checked and Hide is not.
    Check(f.mnuShowStationTrack, !visible || *visible);
    Check(f.mnuHideStationTrack, visible && !*visible);
  }
  f.mnuRemoveTrack->setEnabled(f.stores.TrackPins().value(source).contains(call) ||
                               f.stores.TrackLines().value(source).contains(call));
  // Range items are looked up by the shown text as it stands, while the track lookups use the
  // trimmed, upper-case call.
  f.mnuShowRange->setEnabled(f.stores.PhgRanges().value(source).contains(shown));
  f.mnuHideRange->setEnabled(f.stores.RangeCircles().value(source).contains(shown));
  return f.mnuStationPopup;
}

// Right-button releases over the viewport; the keyboard's context-menu key
// (Menu, Shift+F10) on the tree itself. Qt turns only the Menu key into a
// context-menu event.
class ReleaseWatcher : public QObject {
 public:
  ReleaseWatcher(frmMain& form, QObject* parent) : QObject(parent), form_(form) {}
  bool eventFilter(QObject* watched, QEvent* e) override {
    StationTreeView* tv = form_.tvStationList;
    // Releases are only watched: false is returned so the view still handles them, and the menu
    // opens on release, not on press.
    if (watched == tv->viewport() && e->type() == QEvent::MouseButtonRelease) {
      auto* m = static_cast<QMouseEvent*>(e);
      tvStationList_MouseUp(form_, m->button(), m->position().toPoint());
    } else if (watched == tv && e->type() == QEvent::ContextMenu &&
               static_cast<QContextMenuEvent*>(e)->reason() != QContextMenuEvent::Mouse) {
      tvStationList_KeyMenu(form_);  // the Menu key, sent on by the platform
      // Consumed so the tree does not act on the same request a second time.
      return true;
    } else if (watched == tv && e->type() == QEvent::KeyPress) {
      auto* k = static_cast<QKeyEvent*>(e);
      // Shift+F10 is caught as a key press because Qt does not turn it into a context-menu event;
      // other keys pass through.
      if (k->key() == Qt::Key_F10 && k->modifiers() == Qt::ShiftModifier) {
        tvStationList_KeyMenu(form_);
        return true;
      }
    }
    return false;
  }

 private:
  frmMain& form_;
};

void OpenPopup(frmMain& form, const StationTreeItem& node, const QPoint& at) {
  StationTreeView* tv = form.tvStationList;
  // A null menu (nodes too deep, plain RF folders) opens nothing and leaves the selection
  // unchanged.
  QMenu* menu = PrepareStationPopup(form, node);
  if (!menu) return;
  // The node becomes current before the menu shows, so handlers that read currentItem() act on it;
  // a click below the nodes keeps the selection.
  if (node) tv->setCurrentItem(node);
  const QPoint global = tv->viewport()->mapToGlobal(at);
  if (Shower())
    Shower()(*menu, global);
  else
    menu->exec(global);
}

}  // namespace

QMenu* PrepareStationPopup(frmMain& form, const StationTreeItem& node) {
  if (!node) return RootMenu(form, QString());
  const StationTreeItem parent = node.parent();
  if (!parent) {
    // The top-level My node passes its own key, which MyStationMenu takes as the settings-only
    // case.
    if (node.Key() == QLatin1String("My")) return MyStationMenu(form, node.Key());
    return RootMenu(form, node.Key());
  }
  const StationTreeItem grand = parent.parent();
  if (!grand) {
    // Children of My pass their own key; MyStationMenu compares it with MyPosition, and any other
    // child gets the weather captions.
    if (parent.Key() == QLatin1String("My")) return MyStationMenu(form, node.Key());
    return FolderMenu(form, node.Key());
  }
  if (!grand.parent()) {
    if (grand.Key() == QLatin1String("My")) {
      form.mnuViewMyPosition->setEnabled(!AppSettings.Item(QStringLiteral("Lat")).isEmpty() &&
                                         !AppSettings.Item(QStringLiteral("Lon")).isEmpty());
      // Show My Range needs a positive PHG range; Hide My Range needs an existing circle.
      form.mnuShowMyRange->setEnabled(form.mapDoc.MyPhgRange() > 0);
      form.mnuHideMyRange->setEnabled(!form.mapDoc.MyRangeCircle().isNull());
      return form.mnuMyRangePopup;
    }
    return StationMenu(form, node);
  }
  // Nodes four or more levels deep get no menu.
  return nullptr;
}

void tvStationList_MouseUp(frmMain& form, Qt::MouseButton button, const QPoint& at) {
  if (button != Qt::RightButton) return;
  OpenPopup(form, form.tvStationList->itemAt(at), at);
}

void tvStationList_KeyMenu(frmMain& form) {
  StationTreeView* tv = form.tvStationList;
  const StationTreeItem node = tv->currentItem();
  // With no current node the root menu opens at the viewport's top-left corner.
  QPoint at(0, 0);
  if (node) {
    const QModelIndex index = tv->indexFromItem(node);
    tv->scrollTo(index);
    // scrollTo first brings the row into view. Example: a row with bottom 57 in a 200-pixel-high
    // viewport puts the menu at y 58, eight pixels right of the row's left edge. The clamps keep
    // the point inside the viewport when the row is cut off.
    const QRect row = tv->visualRect(index);
    // Just under the node's caption, inside the pane.
    at = QPoint(std::clamp(row.left() + 8, 0, std::max(0, tv->viewport()->width() - 1)),
                std::clamp(row.bottom() + 1, 0, std::max(0, tv->viewport()->height() - 1)));
  }
  OpenPopup(form, node, at);
}

// Replaces the shower for every later popup; an empty function brings back QMenu::exec.
void SetPopupShower(PopupShower shower) { Shower() = std::move(shower); }

namespace {
const QString kWatcherName = QStringLiteral("stationPopupWatcher");
}  // namespace

void ConnectStationPopups(frmMain& form) {
  // The watcher is the tree's child, so it goes with the tree; its object name lets
  // DisconnectStationPopups find it.
  auto* watcher = new ReleaseWatcher(form, form.tvStationList);
  watcher->setObjectName(kWatcherName);
  form.tvStationList->viewport()->installEventFilter(watcher);
  form.tvStationList->installEventFilter(watcher);
}

void DisconnectStationPopups(frmMain& form) {
  // With no tree left there is no watcher to remove.
  if (!form.tvStationList) return;
  // A deleted filter is no longer called.
  delete form.tvStationList->findChild<QObject*>(kWatcherName, Qt::FindDirectChildrenOnly);
}
