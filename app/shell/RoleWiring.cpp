/*
 * Connects the shared state's signals to the main window. The map document's file name sets the
 * title, fix changes refresh the tree and the GPS panel, link changes recaption the connect items,
 * link events send a beacon or refresh the weather nodes, and the inbox's requests go to the
 * message traffic. Each connection uses the window or the traffic as its context object, so it
 * ends when that object is destroyed.
 */
#include "shell/RoleWiring.h"

#include <QAction>

#include "links/AprsIsLink.h"
#include "links/WxLink.h"
#include "map/frmGpsPanel.h"
#include "messaging/MyStation.h"
#include "messaging/MessageTraffic.h"
#include "messaging/MessageView.h"
#include "shell/MenuRules.h"
#include "shell/frmMain.h"

namespace {

QString Caption(const QString& file) {
  // An empty name gives "Kestrova"; "a.map" gives "Kestrova - a.map".
  return file.isEmpty() ? QStringLiteral("Kestrova") : QStringLiteral("Kestrova - ") + file;
}

}  // namespace

void WireRoles(frmMain& form) {
  frmMain* f = &form;
  QObject::connect(&form.mapDoc, &MapDocumentState::fileChanged, f,
                   [f](const QString& file) { f->setWindowTitle(Caption(file)); });
  QObject::connect(&form.fix, &OwnFix::moved, f, [f] { UpdateMyPositionNodes(*f->tvStationList); });
  QObject::connect(&form.fix, &OwnFix::reported, f, [f] { f->GpsPanel().UpdateGpsData(); });
  // The connect items follow the links as they come and go.
  QObject::connect(&form.links, &LinkState::changed, f, [f] { CaptionConnectItems(*f); });
  // The links tell what the window shows or sends.
  QObject::connect(form.tcpLink.get(), &AprsIsLink::beaconDue, f, [f] { f->beaconSender->SendMyPosition(false); });
  QObject::connect(form.wxLink.get(), &WxLink::weatherRead, f, [f] { UpdateMyWeatherNodes(*f->tvStationList); });
  // The inbox asks, the traffic composes.
  QObject::connect(form.Messages, &MessageView::composeAsked, form.Traffic,
                   [t = form.Traffic] { t->ComposeAndSend(false); });
  QObject::connect(form.Messages, &MessageView::replyAsked, form.Traffic,
                   [t = form.Traffic] { t->mnuMsgReply_Click(); });
}

frmGpsPanel& frmMain::GpsPanel() {
  // The panel is created on the first call with the map control, the map document and the fix. Its
  // operator close unchecks the View menu's GPS panel item.
  if (!gpsPanel) {
    gpsPanel = new frmGpsPanel(this, *mpCtrl, mapDoc, fix);
    connect(gpsPanel, &frmGpsPanel::closedByOperator, this, [this] { UncheckViewGpsPanelMenu(); });
  }
  return *gpsPanel;
}
