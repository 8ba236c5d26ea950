/*
 * Creates the GPS and weather-station links owned by the main window and wires their connect
 * commands. It also wires the GPS panel's View item and an 8-second timer that refreshes the
 * panel.
 */
#include "shell/InstrumentLinks.h"

#include <QAction>
#include <QTimer>

#include "map/frmGpsPanel.h"
#include "links/GpsLink.h"
#include "links/WxLink.h"
#include "shell/frmMain.h"

void SetUpInstrumentLinks(frmMain& form) {
  form.gpsLink = std::make_unique<GpsLink>(form.links, form.fix, *form.gpsFix, *form.mpCtrl,
                                            *form.sbStatusBar, form);
  form.wxLink = std::make_unique<WxLink>(form.links, form);
  // The menu item and its toolbar drop-down twin share one lambda, so both run the same connect
  // command.
  auto gps = [&form] { form.gpsLink->mnuConnectGps_Click(); };
  auto wx = [&form] { form.wxLink->mnuConnectWx_Click(); };
  QObject::connect(form.mnuConnectGps, &QAction::triggered, &form, gps);
  QObject::connect(form.ConnectMenuItem(QStringLiteral("mnuTbConnectGps")), &QAction::triggered,
                   &form, gps);
  QObject::connect(form.mnuConnectWx, &QAction::triggered, &form, wx);
  QObject::connect(form.ConnectMenuItem(QStringLiteral("mnuTbConnectWx")), &QAction::triggered,
                   &form, wx);
  QObject::connect(form.mnuViewGPSPanel, &QAction::triggered, &form,
                   [&form] { form.mnuViewGPSPanel_Click(); });
  // Every 8000 ms from now on, the panel's external GPS data is refreshed whether or not the panel
  // is shown.
  form.Timer1 = new QTimer(&form);
  form.Timer1->setInterval(8000);
  QObject::connect(form.Timer1, &QTimer::timeout, &form, [&form] { form.GpsPanel().UpdateGpsDataExt(); });
  form.Timer1->start();
}

void frmMain::mnuViewGPSPanel_Click() {
  frmGpsPanel& panel = GpsPanel();
  if (panel.isVisible())
    panel.hide();
  else
    panel.ShowPanel();
  // The check mark follows the panel's actual visibility after the toggle, not the requested
  // state.
  mnuViewGPSPanel->setChecked(panel.isVisible());
}

void frmMain::UncheckViewGpsPanelMenu() { mnuViewGPSPanel->setChecked(false); }
