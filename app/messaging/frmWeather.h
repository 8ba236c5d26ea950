#pragma once
// The weather report dialog "Weather": nine weather values of its own, sent
// as a positionless weather report. Modal; the command that opened it sends
// vars::frmWeather unless bWeatherCancel.

#include "messaging/ReportDialog.h"
#include "messaging/ReportVars.h"

class frmWeather : public ReportDialog {
  Q_OBJECT
 public:
  // Its link boxes follow `links`, or the parts' links as they are now.
  frmWeather(const ReportParts& parts, const LinkFlags& links);
  explicit frmWeather(const ReportParts& parts) : frmWeather(parts, FlagsOf(parts.links)) {}

  QLineEdit *txtDir, *txtSpeed, *txtGust, *txtTemp, *txtRain1, *txtRain24, *txtRain12,
      *txtHumidity, *txtPressure;

  void Form_Load(const LinkFlags& links);

 protected:
  void HandleCommand(const QString& key) override;

 private:
  void Send();
};
