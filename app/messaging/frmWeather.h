#pragma once
// The weather report dialog "Weather": nine weather values of its own, sent
// as a positionless weather report. Modal; the command that opened it sends
// vars::frmWeather unless bWeatherCancel.

#include "messaging/ReportDialog.h"
#include "messaging/ReportVars.h"

class frmWeather : public ReportDialog {
  Q_OBJECT
 public:
  explicit frmWeather(QWidget* owner, const LinkFlags& links = CurrentLinkFlags());

  QLineEdit *txtDir, *txtSpeed, *txtGust, *txtTemp, *txtRain1, *txtRain24, *txtRain12,
      *txtHumidity, *txtPressure;

  void Form_Load(const LinkFlags& links);

 protected:
  void HandleCommand(const QString& key) override;

 private:
  void Send();
};
