#pragma once
// The kept entries of the position, object, status and weather dialogs.
// They outlive the dialog windows for the whole run and are never saved.

#include <QString>
#include <QtGlobal>

struct frmPositionVars {
  bool bSendRF = false;
  bool bSendTCP = false;
  QString sPositionFrom, sPositionTo, sPositionVia;
  qint16 iPositionSymbol = 0;
  double dPositionLat = 0, dPositionLon = 0;
  qint32 lPositionAlt = 0;
  qint16 iPositionPower = 0;
  qint32 lPositionHeight = 0;
  qint16 iPositionGain = 0;
  qint16 iPositionDir = 0;
  QString sPositionComment;
};

struct frmObjectVars {
  bool bSendRF = false;
  bool bSendTCP = false;
  QString sObjectName, sObjectFrom, sObjectTo, sObjectVia;
  double dObjectLat = 0, dObjectLon = 0;
  qint32 lObjectAlt = 0;
  qint16 iObjectSymbol = 0;
  qint16 iObjectState = 0;  // 0 "Active", 1 "Cancelled"
  QString sObjectComment;
};

struct frmStatusVars {
  bool bSendRF = false;
  bool bSendTCP = false;
  QString sStatusFrom, sStatusTo, sStatusVia;
  QString sStatusStatus;  // the text to send after a Send, else empty
};

struct frmWeatherVars {
  bool bSendRF = false;
  bool bSendTCP = false;
  QString sWeatherFrom, sWeatherTo, sWeatherVia;
  qint16 iWeatherDir = 0, iWeatherSpeed = 0, iWeatherGust = 0, iWeatherTemp = 0;
  qint16 iWeatherRain1 = 0, iWeatherRain24 = 0, iWeatherRain12 = 0;
  qint16 iWeatherHumidity = 0;  // 0 stands for 100 %
  qint32 iWeatherPressure = 0;  // tenths of a millibar
  bool bWeatherCancel = false;
};

namespace vars {
extern frmPositionVars frmPosition;
extern frmObjectVars frmObject;
extern frmStatusVars frmStatus;
extern frmWeatherVars frmWeather;
// Back to the values at program start.
void ResetReportVars();
}  // namespace vars
