/*
 * Lets a dialog ask for a point on the map. EnterPickMode parks (hides) the dialog, remembers the
 * map's mouse pointer, switches it to the cross and stores the dialog's word in PinpointTarget.
 * The next mouse-up converts the click to rounded latitude and longitude, hands them to the writer
 * registered for that word and brings the parked dialogs back. While anything is parked, an
 * application-wide EscapeWatch lets Escape in the main window cancel the pick.
 */
#include "map/MapPick.h"

#include <MapControl.h>

#include <QApplication>
#include <QKeyEvent>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <utility>

#include "map/MapCoordinates.h"
#include "map/MapDocumentState.h"
#include "CaughtFailure.h"

// Holds the word of the last pick request; a pick leaves it set.
QString PinpointTarget;

namespace {

struct Target {
  QString word;
  QPointer<QWidget> dialog;
  PickWriter write;
};

// In the order the dialogs are looked at.
const QStringList kWords = {QStringLiteral("Settings"), QStringLiteral("Position"),
                            QStringLiteral("Object"), QStringLiteral("Filter"),
                            QStringLiteral("GPSPanel")};

QList<Target>& Targets() {
  static QList<Target> targets;
  return targets;
}

// Dialogs put out of the way, with where they stood. Minimising a dialog
// would take its owner (the main window, and the map with it) along on most
// window managers, so a dialog is hidden instead and shown again later.
struct Parked {
  QPointer<QWidget> dialog;
  QPoint pos;
};

QList<Parked>& ParkedDialogs() {
  static QList<Parked> parked;
  return parked;
}

// Escape in the main window ends pick mode and brings the dialogs back.
class EscapeWatch : public QObject {
 public:
  EscapeWatch(QWidget* owner) : QObject(owner), owner_(owner) {}
  QPointer<mapctl::MapControl> map;
  const MapDocumentState* doc = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Only Escape key presses aimed at a widget of the owner window count, and none count while a
    // modal dialog is up.
    if (event->type() != QEvent::KeyPress ||
        static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape || !watched->isWidgetType() ||
        QApplication::activeModalWidget() || static_cast<QWidget*>(watched)->window() != owner_)
      return false;
    // Restores the remembered pointer only if pick mode is still on.
    if (map && doc && map->mousePointer() == mapctl::kPointerCross)
      map->setMousePointer(doc->mousePtr());
    UnparkDialogs();
    return true;
  }

 private:
  QWidget* owner_;
};

QPointer<EscapeWatch>& Watch() {
  static QPointer<EscapeWatch> watch;
  return watch;
}

void StopWatching() {
  // Uses deleteLater because StopWatching can run from inside this filter's own event handling.
  if (Watch()) Watch()->deleteLater();
  Watch() = nullptr;
}

void ShowAgain(QWidget* dialog, const QPoint& pos) {
  if (dialog->isVisible()) {
    if (dialog->isMinimized()) dialog->showNormal();
  } else {
    dialog->show();
    dialog->move(pos);
  }
  dialog->raise();
  dialog->activateWindow();
}

}  // namespace

bool IsParked(const QWidget* dialog) {
  // A parked dialog is one that is both hidden and listed; a visible listed dialog is not counted.
  if (!dialog || dialog->isVisible()) return false;
  for (const Parked& p : ParkedDialogs())
    if (p.dialog == dialog) return true;
  return false;
}

void ParkDialog(QWidget* dialog) {
  if (!dialog || IsParked(dialog)) return;
  QList<Parked>& parked = ParkedDialogs();
  // Drops entries whose dialog is gone, and any earlier entry for this dialog, before adding it
  // again.
  parked.removeIf([&](const Parked& p) { return !p.dialog || p.dialog == dialog; });
  if (!dialog->isVisible()) return;
  parked.append({dialog, dialog->pos()});
  QWidget* owner = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
  dialog->hide();
  if (owner) {
    owner->raise();
    owner->activateWindow();
  }
  // The filter is created once, for the first parked dialog's owner, and is removed when the list
  // empties.
  if (!Watch() && owner) {
    Watch() = new EscapeWatch(owner);
    qApp->installEventFilter(Watch());
  }
}

bool DialogShown(const QWidget* dialog) {
  return dialog && (dialog->isVisible() || IsParked(dialog));
}

void UnparkDialog(QWidget* dialog) {
  if (!dialog) return;
  QList<Parked>& parked = ParkedDialogs();
  for (qsizetype i = 0; i < parked.size(); ++i) {
    if (parked[i].dialog != dialog) continue;
    const QPoint pos = parked[i].pos;
    parked.removeAt(i);
    ShowAgain(dialog, pos);
    if (parked.isEmpty()) StopWatching();
    return;
  }
  if (dialog->isMinimized()) dialog->showNormal();
}

void UnparkDialogs() {
  // Empties the list and stops the watch before showing anything, so the loop runs over the taken
  // copy.
  const QList<Parked> parked = std::exchange(ParkedDialogs(), {});
  StopWatching();
  for (const Parked& p : parked)
    if (p.dialog) ShowAgain(p.dialog, p.pos);
}

void RegisterPickTarget(const QString& word, QWidget* dialog, PickWriter write) {
  QList<Target>& targets = Targets();
  // A dialog keeps one registration; registering it again replaces its word and writer.
  targets.removeIf([&](const Target& t) { return !t.dialog || t.dialog == dialog; });
  targets.append({word, dialog, std::move(write)});
}

void EnterPickMode(mapctl::MapControl& mpCtrl, MapDocumentState& doc, QWidget* dialog,
                   const QString& word) {
  if (dialog) ParkDialog(dialog);
  if (Watch()) {
    Watch()->map = &mpCtrl;
    Watch()->doc = &doc;
  }
  // Keeps the earlier pointer unless it is already the cross, so a second pick request does not
  // store the cross as the pointer to restore.
  if (mpCtrl.mousePointer() != mapctl::kPointerCross) doc.SetMousePtr(mpCtrl.mousePointer());
  mpCtrl.setMousePointer(mapctl::kPointerCross);
  PinpointTarget = word;
}

bool mpCtrl_MouseUp(mapctl::MapControl& mpCtrl, const MapDocumentState& doc, int, int, int x,
                    int y) {
  if (mpCtrl.mousePointer() != mapctl::kPointerCross) return false;
  double lat = 0, lon = 0;
  try {
    mapctl::MapDocument& map = mpCtrl.map();
    LocationToLatLon(map, doc.Reference(), map.xyToLocation(x, y), lat, lon);
  } catch (const std::exception&) {
    return false;  // off the globe: the next click tries again
  }
  mpCtrl.setMousePointer(doc.mousePtr());
  lat = Round5(lat);
  lon = Round5(lon);
  try {
    bool done = false;
    for (const QString& word : kWords) {
      for (const Target& t : Targets()) {
        if (done) break;
        // Only PinpointTarget's word matches, and only if it is one of kWords; among targets with
        // that word, the first shown one in registration order gets the point.
        if (t.word != word || word != PinpointTarget || !DialogShown(t.dialog))
          continue;
        // The dialog and writer are copied out because the writer may register targets and change
        // the list.
        QPointer<QWidget> dialog = t.dialog;
        PickWriter write = t.write;
        if (write) write(lat, lon);
        if (dialog) UnparkDialog(dialog);
        done = true;
      }
    }
  } catch (...) {
    kcommon::LogCaughtFailure("taking a point picked on the map");
  }
  // Any other dialog put away meanwhile comes back too: a hidden window
  // has no way back of its own.
  UnparkDialogs();
  return true;
}
