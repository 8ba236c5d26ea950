#pragma once
// The weather-station link: an object of the outside weather-station service
// (bus/WxStation.h), opened on the port of the "Connect Wx Station" dialog.
// Each reading overwrites the own weather settings and is told by
// `weatherRead`. Sets the weather flag of the LinkState. Failures and a lost
// station are told in a message box (no status panel is the weather's).

#include <QObject>
#include <functional>
#include <memory>

#include "bus/Proxies.h"
#include "bus/WxStation.h"
#include "core/EngineLink.h"
#include "links/PortDialog.h"

class LinkState;
class QWidget;
class WxLink;

class frmWx : public PortDialog {
  Q_OBJECT
 public:
  explicit frmWx(QWidget* parent = nullptr);
  void Form_Load();
  void HandleCommand(const QString& key) override;
};

// The dialog's results; lWxBaud 0 marks a cancel.
struct frmWxVars {
  QString sWxPort;
  qint32 lWxBaud = 0;
};
namespace vars {
extern frmWxVars frmWx;
}

class WxEvents : public kbus::IWxStationEvents {
 public:
  explicit WxEvents(WxLink& link) : link_(link) {}
  void UpdateWeather(int iWindDir, double dWindSpeed, double dGust, double dTemperature,
                     double dRain1, double dRain24, double dRain12, double dHumidity,
                     double dPressure) override;
  void ConnectionError() override;

 private:
  WxLink& link_;
};

class WxLink : public QObject {
  Q_OBJECT
  LinkState& links_;
  QWidget& window_;                   // owns the dialog and the message box
  std::unique_ptr<WxEvents> events_;  // outlives wx
  QString port_;                      // the open link's port

 public:
  using Holder = EngineLink<kbus::WxStation, kbus::IWxStationEvents>;

  WxLink(LinkState& links, QWidget& window);
  ~WxLink();

  Holder wx;

  // Disconnects when linked, else shows the dialog and connects.
  void mnuConnectWx_Click();
  // Closes and releases the object (shutdown). Errors are ignored.
  void Close();
  void wx_UpdateWeather(int iWindDir, double dWindSpeed, double dGust, double dTemperature,
                        double dRain1, double dRain24, double dRain12, double dHumidity,
                        double dPressure);
  // `cause`, when given, says why (the server ended, did not answer, gave
  // up the link); the service's own event says only that the station or its
  // port failed, told with the port.
  void wx_ConnectionError(const kcommon::Cause& cause = {});

  // Shows the dialog modally; shows a message box. Tests replace them.
  std::function<void()> ShowDialog;
  std::function<void(const QString&)> ShowMessage;

 signals:
  // A reading was stored in the own weather settings.
  void weatherRead();
};
