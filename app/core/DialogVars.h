#pragma once
// Public variables of the link, filter and station-file dialogs and the
// main window's settings fields. They outlive the dialog windows: the
// settings loaders fill them at start-up, the dialogs read them when they
// open and write them when confirmed, the savers store them at exit.

#include <QString>
#include <QtGlobal>

// APRS-IS server dialog.
struct frmTcpVars {
  QString sServerAddress;
  qint32 iServerPort = 0;        // 1..65535; negative = none chosen
  QString sServerFilter;
  bool bAddTCPSymbol = false;
  bool bReconnectServer = false;
  QString sBackupServer;
  qint32 iBackupPort = 0;        // 1..65535; -1 = none
  QString sBackupFilter;
  qint16 iReconnectAttempt = 0;
  bool bAutoTCP = false;
  bool bCancel = false;          // not stored
  bool bServerBeacon = false;
  bool bBackupBeacon = false;

  bool operator==(const frmTcpVars&) const = default;
};

// TNC link dialog.
struct commDialogVars {
  bool bConnectSocket = false;   // AGW Packet Engine rather than a serial TNC
  QString sSocketAddress;
  qint32 iSocketPort = 0;        // 1..65535; 0 = none chosen
  QString sSerialPort;
  qint32 lSerialBaud = 0;        // the dialog's result, 0 = cancelled; not stored
  bool bAddRFSymbol = false;
  bool bTncGps = false;
  qint32 lLastBaudRate = 0;
  qint16 iBaudListIndex = 0;
  qint16 iSentenceIndex = 0;
  QString sGpsSentence;          // not stored
  qint16 iUpdateRateIndex = 0;
  bool bAutoConnect = false;
  bool bAutoSerialPort = false;  // automatic connection uses the serial TNC

  bool operator==(const commDialogVars&) const = default;
};

// GPS receiver dialog.
struct frmGpsVars {
  QString sGPSPort;
  qint32 lGPSBaud = 0;
  qint16 iGPSBaud = 0;           // position in the baud list
  bool bTrackGpsPosition = false;
  bool bAutoGPS = false;
  bool bConnect = false;         // the dialog was confirmed; not stored

  bool operator==(const frmGpsVars&) const = default;
};

// Filter dialog: the flags the report filters read.
struct frmFilterVars {
  bool bRFFilterOn = false;
  bool bTCPFilterOn = false;
  bool bFLFilterOn = false;
  bool bRFTracked = false;
  bool bTCPTracked = false;
  bool bFLTracked = false;
  bool bRFFilterApply = false;
  bool bTCPFilterApply = false;
  bool bFLFilterApply = false;

  bool operator==(const frmFilterVars&) const = default;
};

// Station-file dialog.
struct frmImportVars {
  qint16 iFLDelay = 0;           // milliseconds between lines; negative = cancelled
  bool bFLAdd = false;
  bool bFLShow = false;

  bool operator==(const frmImportVars&) const = default;
};

// Fields of the main window that are loaded and saved with the settings.
struct frmMainVars {
  bool bShowTrackLine = false;
  bool bTrackStationPosition = false;
  bool ShowRFUnknown = false;
  bool ShowTCPUnknown = false;
  bool ShowFLUnknown = false;

  bool operator==(const frmMainVars&) const = default;
};

namespace vars {
extern frmTcpVars frmTcp;
extern commDialogVars commDialog;
extern frmGpsVars frmGps;
extern frmFilterVars frmFilter;
extern frmImportVars frmImport;
extern frmMainVars frmMain;

// Puts every variable back to its initial value (empty, 0, False).
void ResetDialogVars();
}  // namespace vars
