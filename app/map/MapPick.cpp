#include "map/MapPick.h"

#include <MapControl.h>

#include <QList>
#include <QPointer>
#include <QWidget>

#include "map/MapCoordinates.h"
#include "shell/frmMain.h"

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

}  // namespace

void RegisterPickTarget(const QString& word, QWidget* dialog, PickWriter write) {
  QList<Target>& targets = Targets();
  targets.removeIf([&](const Target& t) { return !t.dialog || t.dialog == dialog; });
  targets.append({word, dialog, std::move(write)});
}

void EnterPickMode(mapctl::MapControl& mpCtrl, qint32& mousePtr, QWidget* dialog,
                   const QString& word) {
  if (dialog) dialog->showMinimized();
  if (mpCtrl.mousePointer() != mapctl::kPointerCross) mousePtr = mpCtrl.mousePointer();
  mpCtrl.setMousePointer(mapctl::kPointerCross);
  PinpointTarget = word;
}

bool mpCtrl_MouseUp(frmMain& form, int, int, int x, int y) {
  mapctl::MapControl& mpCtrl = *form.mpCtrl;
  if (mpCtrl.mousePointer() != mapctl::kPointerCross) return false;
  double lat = 0, lon = 0;
  try {
    mapctl::MapDocument& map = mpCtrl.map();
    MapReference ref;
    ref.dPoleDistance = form.PoleDistance;
    ref.dHalfPoleDistance = form.HalfPoleDistance;
    ref.dPi = form.PiValue;
    LocationToLatLon(map, ref, map.xyToLocation(x, y), lat, lon);
  } catch (const std::exception&) {
    return false;  // off the globe: the next click tries again
  }
  mpCtrl.setMousePointer(form.mousePtr);
  lat = Round5(lat);
  lon = Round5(lon);
  try {
    for (const QString& word : kWords) {
      for (const Target& t : Targets()) {
        if (t.word != word || word != PinpointTarget || !t.dialog || !t.dialog->isVisible())
          continue;
        QPointer<QWidget> dialog = t.dialog;
        PickWriter write = t.write;
        if (write) write(lat, lon);
        if (dialog) dialog->showNormal();
        return true;
      }
    }
  } catch (...) {
  }
  return true;
}
